// Watches and break conditions: expressions the debugger compiles into the
// runtime's bytecode and sends with the references only the runtime can
// resolve (variables, functions, strings) listed by name. They are patched,
// checked as game code is, and run in the context of the suspended script
// (or of a spare instance) with script errors turned into "Unable to
// evaluate".
#pragma once

#include <cstdint>

#include "core/RValue.h"

class DebugReply;
class DebugRequest;

// Command 10: u32 n, then n × (u32 id, text, compiled script); answers
// u32 n and n × (u32 id, value).
void Debug_GetWatches(DebugRequest& request, DebugReply& reply);

// Runs one break condition (text, compiled script) held in bytes; false
// when it could not be run or raised an error (the breakpoint then stops),
// else its value in result.
bool Debug_ExecuteBreakCondition(const uint8_t* bytes, uint32_t length, RValue* result);

// The spare instance goes at the end of a run.
void DebugScripts_Reset();
