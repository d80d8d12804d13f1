// Stand-ins for the parts of the platform layer not built yet: they accept
// their calls and do no work (no platform extension class exists).
#pragma once

#include <cstdint>
#include <string>

#include "core/StandInTable.h"

// Calls a method of a platform extension class; none exists here, so the
// call is logged and both results keep their preset values.
void CallExtensionFunction(const char* className, const char* externalName, int argc, const char* const* texts,
                           const double* numbers, const int32_t* argTypes, double& number, std::string& text,
                           bool& gaveText);


StandInTable PlatformStandIns();
