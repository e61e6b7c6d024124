#pragma once

#include <windows.h>

namespace skolvane {

// 1 when the class has a readable JavaClass subkey and the component
// categories manager lists it in category Control; 0 otherwise.
int IsJavaBean(const CLSID* clsid);

}  // namespace skolvane
