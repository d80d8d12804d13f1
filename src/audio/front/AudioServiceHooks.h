// The runtime's services as the audio library's hook tables: memory from the
// memory manager, files through the platform's stdio, the log to warnings
// and the debug console, the runtime's mutexes and threads. The library
// calls them from its own threads too; each uses only thread-safe services.
#pragma once

#include "audio/lib/Hooks.h"

const qxal::AllocatorFns* Audio_GetAllocatorFunctions();
const qxal::FsFns* Audio_GetFilesystemFunctions();
const qxal::LogFns* Audio_GetLogFunctions();
const qxal::MutexFns* Audio_GetMutexFunctions();
const qxal::ThreadFns* Audio_GetThreadFunctions();
