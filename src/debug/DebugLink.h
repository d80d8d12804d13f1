// The debugger link as the rest of the runtime sees it. The link itself is
// not built yet: these entry points accept their calls and do nothing.
#pragma once

void Debug_BufferOutput(const char* text);
void Debug_InitRemoteInterface();
void Debug_RestartedTarget();
void Debug_AddTag(int type, const char* format, ...);
void TickDebugger();
