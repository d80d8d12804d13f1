// Whether a typed reference still names something; handle_parse and the
// JSON decoder share it. Assets are read from their tables
// (core/AssetKinds.h).
#pragma once

#include <cstdint>

// True when the reference (type, index) names something that exists; an
// instance id counts once it has been given out.
bool ValidateHandle(uint32_t type, int32_t index);

// Lets the JSON conversions check references; the runner calls it at
// start-up.
void InstallHandleServices();
