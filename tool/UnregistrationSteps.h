#pragma once

#include "BeanRegistration.h"

namespace skolvane {

// One of the seven pieces as "-u" shows it and "-e" names it.
struct UnregistrationStep {
    const char* line;  // the beginning of "-u"'s line
    const char* name;  // the piece, in "-e"'s comments
    HRESULT (BeanRegistration::*getField)(char*) const;
    HRESULT (BeanRegistration::*removePiece)();
};

// In the order "-u" removes them, indexed by RemovalStep.
extern const UnregistrationStep kUnregistrationSteps[kStepCount];

}  // namespace skolvane
