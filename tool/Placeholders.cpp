// Temporary: the operations that later work fills in. Write nothing.
#include "BeanDetection.h"
#include "Operations.h"

namespace skolvane {

int IsJavaBean(const CLSID*) { return 0; }
void PrintAllBeans(OutputStream&) {}
void PrintBeanInfo(OutputStream&, const CLSID*) {}
void UnregisterBean(OutputStream&, const CLSID*) {}

}  // namespace skolvane
