// Stand-in for the host of natively compiled script code, which nothing
// installs.
#pragma once

#include "core/StandInTable.h"

// Installed only by a host of natively compiled script code. Called with
// code 1 and the address of the new epsilon when a script changes it, so
// native comparisons use the same tolerance.
using SetNativeVariableHook = void (*)(int code, void* address);
extern SetNativeVariableHook g_pSetLLVMVar;

StandInTable LibStandIns();
