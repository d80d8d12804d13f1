// Stand-ins for the core services not built yet: asset names are not known
// to the value code.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

// The name of asset index of an asset type (0..13), or null. The asset
// tables do not set it yet: while it is null asset references print their
// index.
using ResourceNameHook = const char* (*)(int32_t index, int32_t assetType);
extern ResourceNameHook g_ResourceGetNameHook;

StandInTable CoreStandIns();
