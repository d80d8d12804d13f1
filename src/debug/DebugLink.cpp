/*
 * Gives each debugger link call an empty body without effect.
 */
#include "debug/DebugLink.h"

void Debug_BufferOutput(const char*) {}
void Debug_InitRemoteInterface() {}
void Debug_RestartedTarget() {}
void Debug_AddTag(int, const char*, ...) {}
void TickDebugger() {}
