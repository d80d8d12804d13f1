// The platform back end without devices: no window, no gamepads; messages
// are only logged (by the caller), so nothing blocks.
#pragma once

#include "platform/PlatformDevice.h"

const PlatformBackend* HeadlessPlatformBackend();
