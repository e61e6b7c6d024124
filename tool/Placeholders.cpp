// Temporary: the operations that later work fills in. Write nothing.
#include "BeanDetection.h"
#include "Operations.h"

namespace skolvane {

void PrintAllBeans(OutputStream&) {}
void PrintBeanInfo(OutputStream&, const CLSID*) {}

}  // namespace skolvane
