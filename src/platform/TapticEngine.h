// The game's haptics class, reached through extension functions: impact,
// selection and notification feedback played as rumble pulses on the
// platform back end (none present: it reports level 0 and plays nothing).
#pragma once

#include "platform/ExtensionClassAbi.h"

const SolvaneExtensionClass* TapticEngineClass();
