// The script calls running now, as game code reads them: one text per call,
// innermost first, each the code's name and the line it is at.
#pragma once

struct RValue;
class CInstance;

// debug_get_callstack([maximum]): an array of at most maximum (default 100)
// entry texts, "name:line" or the bare name for code without debug
// information, followed by the number 0 (always at least one 0).
void F_VMGetCallStack(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// The running calls as one text for native code's messages: a line
// "name:line\n" per call, innermost first (line -1 for code without debug
// information); "allocated_outside_vm:-1" when no script runs. The caller
// frees it with MemoryManager::Free.
char* vmGetCallStack();
