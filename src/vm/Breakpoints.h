// Breakpoints and single-stepping as the interpreter sees them: the table of
// breakpoints patched into code words, the step state the debugger link sets,
// the polling counters, and the hooks through which the interpreter reaches
// the debugger link (which lives above it).
//
// How the debugger link drives this:
// - changing breakpoints: VM::ClearBreakpointsFromMemory(), then
//   VM::SetBreakpoint / VM::ClearBreakpoint, then VM::WriteBreakpointsToMemory()
//   (break words are in the code only between the write and the next clear);
// - a step: VM::RecordSingleStep(kind) while the game is held (or paused at
//   frame level), then leave the message loop answering 1;
// - a pause inside a long script: DoSingleStep = true;
// - the hooks: VM_SetDebuggerHooks at start-up; only the debug loop (pServer
//   set) calls them.
#pragma once

#include <cstdint>

class QXObjectBase;
struct VMExec;

namespace VM {

constexpr int kBreakpointCount = 256;
// Adding, finding and clearing use the first 255 entries only.
constexpr int kBreakpointSearchCount = 255;
// A breakpoint is this word written over an instruction word.
constexpr uint32_t kBreakpointWord = 0xFFFF0000u;
// A single-step stop is dispatched with this word; it is never written.
constexpr uint32_t kSingleStepWord = 0xFF0F0000u;
// Instructions between the debug loop's looks at the clock, and the
// microseconds that must pass since the last debugger tick before it ticks.
constexpr uint32_t kPollInstructions = 20001;
constexpr int64_t kPollMicroseconds = 500001;

struct Breakpoint {
    uint32_t savedWord = 0;                  // the instruction word the break word replaces
    uint32_t* address = nullptr;             // the code word; null for a free entry
    uint32_t conditionLength = 0;            // byte length of the break condition
    uint8_t* condition = nullptr;            // owned copy of the compiled condition, or null
};

// The table (entries in use have an address).
extern Breakpoint m_breakpoints[kBreakpointCount];

// Start-up: every entry free, InstructionCount 0.
void Init();
// Every entry free; the code is not touched (clear it from memory first).
void ResetBreakpoints();
// Shut-down: frees the conditions the table holds.
void Quit();

// Adds a breakpoint at an instruction word of a loaded code object, keeping
// a copy of the condition (null or length 0: none). Setting one twice keeps
// the first entry. False, with nothing changed, when the address is not an
// instruction word of a loaded code object or no entry is free. Nothing is
// written into the code.
bool SetBreakpoint(uint32_t* address, uint32_t conditionLength, const uint8_t* condition);
// Frees the entry with the address, if any; the code is not touched.
void ClearBreakpoint(uint32_t* address);
// Writes the break word into every entry's code word, unless the debugger is
// restarting the game.
void WriteBreakpointsToMemory();
// Writes every entry's saved word back into its code word, last entry first.
void ClearBreakpointsFromMemory();

// True when address is the first word of an instruction of a loaded code
// object (not an operand, not past the end).
bool IsInstructionWord(const void* address);

// The call nesting of exec: over it and every activation outside it, the
// sum of (call depth + 1).
int32_t DebugNesting(const VMExec* exec);

// Records where a step begins, from the running activation (pCurrentExec):
// its line, source text, self and nesting; with none running, line -1, no
// source text, no self and nesting 0. Then DebugStepType = kind (0 into,
// 1 over, 2 out).
void RecordSingleStep(int32_t kind);

} // namespace VM

// Step state (set by the debugger link).
extern int32_t DebugStepType;                  // -1 none, 0 into, 1 over, 2 out
extern int32_t SingleStepCurrentLine;          // line where the step began, -1 none
extern const char* SingleStepCurrentScript;    // source text of the code where it began
extern QXObjectBase* SingleStepSelf;           // its self
extern int32_t SingleStepRetCount;             // the nesting where it began
extern bool DoSingleStep;                      // stop before the next instruction
// Set while a debugger's watch or break condition runs (a watch answers a
// request of the link, a condition decides a stop): nothing the code
// reaches stops, steps or polls the link; breakpoints it passes run their
// instruction and go on.
extern bool DebugScriptRunning;

// Polling state: instructions run in the debug loop since the last look at
// the clock, and the time (Timing_Time µs) of the last debugger tick.
extern uint32_t InstructionCount;
extern int64_t DbgLastTickTime;
// A debugger restart is under way: break words stay out of the code.
extern bool DebuggerRestartingGame;

// What the debug loop calls of the debugger link. Any may be null.
struct DebuggerHooks {
    // The periodic tick (handles the debugger's packets).
    void (*tickDebugger)() = nullptr;
    // Holds the game at a stop until the debugger resumes (0) or steps (1).
    int (*messageLoop)() = nullptr;
    // Evaluates a compiled break condition to a number (the bytes stay the
    // table's; the hook must not keep them).
    double (*executeBreakCondition)(const uint8_t* condition, uint32_t length) = nullptr;
};
void VM_SetDebuggerHooks(const DebuggerHooks& hooks);

// The debug loop's look before each instruction: polls the debugger and
// applies the step rules. True when the instruction must stop (dispatch
// kSingleStepWord instead of its own word).
bool VM_DebugCheck(VMExec* exec, int32_t pos);

// A breakpoint or step stop reached (break word, low half 0): evaluates the
// breakpoint's condition, holds the game in the debugger's loop when it
// stops, then runs the real instruction at exec->curPos.
uint8_t* VM_BreakStop(uint8_t* sp, VMExec* exec);
