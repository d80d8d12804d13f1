// Running code objects: activations, the two interpreter loops, the value
// stack's blocks and their growth, script frames (calls and returns) and the
// locals objects of calls.
#pragma once

#include <cstdint>

struct RValue;
struct VMExec;
class CCode;
class CScript;
class QXObjectBase;
class VMBuffer;

namespace VM {

// Runs code with self and other, arguments (copied raw: the caller keeps
// them) and an optional locals object (then borrowed). The returned value
// moves into result; result is left untouched when the code returns nothing.
// flags and the arguments object are accepted and not used. Answers 1.
int Exec(CCode* code, QXObjectBase* self, QXObjectBase* other, RValue* result, QXObjectBase* locals, int argc,
         RValue* args, int flags, QXObjectBase* argumentsObject);
// The loops over a filled activation (VM::Exec fills it).
void ExecRelease(VMExec* exec, RValue* result);
void ExecDebug(VMExec* exec, RValue* result, bool freeLocals);

} // namespace VM

// The running code's name, debug record (null without one) and source
// text: those of its code object.
const char* VM_CodeName(const VMExec* exec);
VMBuffer* VM_DebugRecord(const VMExec* exec);
const char* VM_SourceText(const VMExec* exec);
// The same of a code object (a frame header's caller), null for none.
const char* VM_CodeNameOf(const CCode* code);
VMBuffer* VM_DebugRecordOf(const CCode* code);
const char* VM_SourceTextOf(const CCode* code);

// A new locals object with n variables (class "Locals"), or null for n <= 0.
QXObjectBase* QXAllocLocalStackNew(int n);
// The number of locals a call of the code needs.
int VM_LocalCount(const CCode* code);

// Script frames. DoCallScript switches the activation to the script's code
// with the argc arguments at sp (argument 0 lowest) and answers the new
// frame's stack pointer; PerformReturn leaves the running frame and answers
// the caller's stack pointer from before it pushed the arguments.
uint8_t* DoCallScript(CScript* script, int argc, uint8_t* sp, VMExec* exec, QXObjectBase* locals);
uint8_t* PerformReturn(VMExec* exec);
// Writes the header field that calls the release loop made leave to be
// derived (the caller's return position, from the record it resumes at)
// into every script frame of exec; whatever reads whole frame headers
// (error reports, call-stack texts, the debugger) calls it first. A
// header's caller names its code (`code`): names, lines and source text are
// that code's.
void VM_CompleteFrames(VMExec* exec);

// Grows the activation's value stack until at least `room` bytes lie below
// sp; answers sp in the new block. Items keep their distance from the end.
uint8_t* VM_GrowStack(VMExec* exec, uint8_t* sp, int room);

// The minimum room below the stack pointer before each instruction.
constexpr int kStackGrowThreshold = 1024;
