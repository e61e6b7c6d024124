#pragma once

#include <windows.h>
#include <comcat.h>

#include "ComPtr.h"

namespace skolvane {

// 1 when the class has a readable JavaClass subkey and the component
// categories manager lists it in category Control; 0 otherwise.
int IsJavaBean(const CLSID* clsid);

// A fresh component categories manager, created, run and asked for
// ICatInformation into *info. Returns the first failing HRESULT.
HRESULT OpenCategoryInformation(ComPtr<ICatInformation>* info);

}  // namespace skolvane
