/*
 * Keeps the table of patched code words and decides when the debugger holds the game. The table
 * saves each original word, so the break words can be put into the code and taken out as a group.
 * VM_DebugCheck compares the running position with the place RecordSingleStep noted and asks for a
 * stop; VM_BreakStop then weighs the condition, holds the game and runs the real instruction.
 * Break words are out of the code while the game is held, and go back once the stopped instruction
 * has run, unless the debugger is restarting the game.
 */
#include "vm/Breakpoints.h"

#include <cstring>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "core/Timing.h"
#include "vm/Code.h"
#include "vm/DebugInfo.h"
#include "vm/Instructions.h"
#include "vm/Interpreter.h"
#include "vm/ProfileHooks.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VMError.h"

int32_t DebugStepType = -1;
int32_t SingleStepCurrentLine = -1;
const char* SingleStepCurrentScript = nullptr;
QXObjectBase* SingleStepSelf = nullptr;
int32_t SingleStepRetCount = 0;
bool DoSingleStep = false;
bool DebugScriptRunning = false;
uint32_t InstructionCount = 0;
int64_t DbgLastTickTime = 0;
bool DebuggerRestartingGame = false;

namespace {

// Starts with null hooks, so each use below tests its pointer first.
DebuggerHooks g_Hooks;

// The null address left by the reset is what marks the entry free, and no stale condition pointer
// stays behind to be freed again.
void FreeEntry(VM::Breakpoint& entry)
{
    MemoryManager::Free(entry.condition);
    entry = VM::Breakpoint{};
}

// A null address finds the first free entry, which is how SetBreakpoint picks its slot; with the
// last entry never searched, the table is full at 255 breakpoints.
VM::Breakpoint* FindEntry(const uint32_t* address)
{
    for (int i = 0; i < VM::kBreakpointSearchCount; ++i)
        if (VM::m_breakpoints[i].address == address) return &VM::m_breakpoints[i];
    return nullptr;
}

// A stop word: a breakpoint or a single-step stop (top byte 0xFF, low half 0).
bool IsStopWord(uint32_t word) { return (word >> 24) == 0xFF && (word & 0xFFFF) == 0; }

int32_t LineAt(const VMExec* exec, int32_t pos)
{
    return VM::DebugLineNumber(VM::DebugInfo(VM_DebugRecord(exec), pos), VM_SourceText(exec));
}

// Puts the break words back when the instruction run under a stop leaves by
// an exception too.
struct RewriteBreakpoints {
    ~RewriteBreakpoints() { VM::WriteBreakpointsToMemory(); }
};

} // namespace

namespace VM {

Breakpoint m_breakpoints[kBreakpointCount];

void Init()
{
    ResetBreakpoints();
    InstructionCount = 0;
}

void ResetBreakpoints()
{
    for (Breakpoint& entry : m_breakpoints) FreeEntry(entry);
}

void Quit() { ResetBreakpoints(); }

bool IsInstructionWord(const void* address)
{
    const auto* at = static_cast<const uint8_t*>(address);
    for (CCode* code = pFirstCode; code; code = code->m_pNext) {
        VMBuffer* buffer = code->m_pVM;
        if (!buffer || !buffer->m_pBuffer || at < buffer->m_pBuffer || at >= buffer->m_pBuffer + buffer->m_size) continue;
        const ptrdiff_t offset = at - buffer->m_pBuffer;
        if (offset % 4 != 0) return false;
        // The map is built on first need. It has one entry per 4-byte word, so byte offset 12 is
        // looked up at entry 3, and a negative entry marks a word that starts no instruction.
        if (!buffer->m_pOffsetMap) buffer->convertBuffer();
        return buffer->m_pOffsetMap && buffer->m_pOffsetMap[offset / 4] >= 0;
    }
    return false;
}

bool SetBreakpoint(uint32_t* address, uint32_t conditionLength, const uint8_t* condition)
{
    if (!address || !IsInstructionWord(address)) return false;
    // Found before the word is read: the code may hold the break word by now, and the word saved
    // the first time must survive.
    if (FindEntry(address)) return true;
    Breakpoint* entry = FindEntry(nullptr);
    if (!entry) return false;
    uint32_t word;
    memcpy(&word, address, 4);
    // A break word left in the code would make the stop run itself again.
    if (IsStopWord(word)) return false;
    entry->savedWord = word;
    entry->address = address;
    if (condition && conditionLength > 0) {
        entry->condition = static_cast<uint8_t*>(MemoryManager::Alloc(conditionLength, __FILE__, __LINE__, false));
        memcpy(entry->condition, condition, conditionLength);
        entry->conditionLength = conditionLength;
    }
    return true;
}

void ClearBreakpoint(uint32_t* address)
{
    if (!address) return;
    if (Breakpoint* entry = FindEntry(address)) FreeEntry(*entry);
}

void WriteBreakpointsToMemory()
{
    if (DebuggerRestartingGame) return;
    for (Breakpoint& entry : m_breakpoints)
        if (entry.address) memcpy(entry.address, &kBreakpointWord, 4);
}

void ClearBreakpointsFromMemory()
{
    // Writing a saved word over itself changes nothing, so this may run when the break words are
    // already out, as it can in VM_BreakStop.
    for (int i = kBreakpointCount - 1; i >= 0; --i)
        if (m_breakpoints[i].address) memcpy(m_breakpoints[i].address, &m_breakpoints[i].savedWord, 4);
}

int32_t DebugNesting(const VMExec* exec)
{
    int32_t nesting = 0;
    // An activation at call depth 2 started from one at depth 0 gives 3 + 1 = 4.
    for (const VMExec* e = exec; e; e = e->pPrev) nesting += e->callDepth + 1;
    return nesting;
}

void RecordSingleStep(int32_t kind)
{
    if (const VMExec* exec = pCurrentExec) {
        SingleStepCurrentLine = LineAt(exec, exec->curPos);
        SingleStepCurrentScript = VM_SourceText(exec);
        SingleStepSelf = exec->pSelf;
        SingleStepRetCount = DebugNesting(exec);
    } else {
        SingleStepCurrentLine = -1;
        // A null script matches no source text, so the next instruction checked counts as a new
        // place.
        SingleStepCurrentScript = nullptr;
        SingleStepSelf = nullptr;
        SingleStepRetCount = 0;
    }
    DebugStepType = kind;
}

} // namespace VM

void VM_SetDebuggerHooks(const DebuggerHooks& hooks) { g_Hooks = hooks; }

bool VM_DebugCheck(VMExec* exec, int32_t pos)
{
    if (DebugScriptRunning) return false;
    // The clock is read once per kPollInstructions instructions, to keep the cost of this
    // per-instruction check low.
    if (g_GameRunning && ++InstructionCount >= VM::kPollInstructions) {
        InstructionCount = 0;
        if (Timing_Time() - DbgLastTickTime >= VM::kPollMicroseconds && g_Hooks.tickDebugger) g_Hooks.tickDebugger();
    }
    if (DebugStepType >= 0) {
        // Code without a source text never ends a step; the step stays pending until code with one
        // runs.
        if (const char* source = VM_SourceText(exec)) {
            const int32_t line = LineAt(exec, pos);
            // The text is compared by pointer, and self counts too: the same line run by another
            // instance is a new place.
            const bool sameLine =
                source == SingleStepCurrentScript && line == SingleStepCurrentLine && exec->pSelf == SingleStepSelf;
            if (!sameLine) {
                // For a step begun at nesting 3, a callee at 4 is not within and runs through,
                // while 3 or less is.
                const bool within = VM::DebugNesting(exec) <= SingleStepRetCount;
                switch (DebugStepType) {
                case 0:
                    DoSingleStep = true;
                    break;
                case 1:
                    // Keeps a stop that was already requested, which a plain assignment of within
                    // would cancel.
                    DoSingleStep = DoSingleStep || within;
                    break;
                case 2:
                    // Reaching another line of the same code with the same self is not yet out,
                    // even at the right nesting.
                    if (within && (source != SingleStepCurrentScript || exec->pSelf != SingleStepSelf))
                        DoSingleStep = true;
                    break;
                default:
                    break;
                }
            }
        }
    }
    if (!DoSingleStep) return false;
    // The stop uses up both the request and the step, so going on stepping needs a new
    // RecordSingleStep.
    DoSingleStep = false;
    DebugStepType = -1;
    return true;
}

namespace {

// Runs the instruction a break word stands for.
uint8_t* RunInstead(uint8_t* sp, VMExec* exec, const uint32_t* at, uint32_t word)
{
    // Set before the handler runs, so a change the handler makes to the position stands.
    exec->pos = exec->curPos + Instr_Length(word);
    pCurrentExec = exec;
    // The low five bits of the top byte choose the handler, and its operands begin right after the
    // 4-byte word.
    sp = instructions[(word >> 24) & 31](word, sp, reinterpret_cast<const uint8_t*>(at) + 4, exec);
    // The handler may have run other code that left a different activation current.
    pCurrentExec = exec;
    return sp;
}

} // namespace

uint8_t* VM_BreakStop(uint8_t* sp, VMExec* exec)
{
    auto* at = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(exec->pCode) + exec->curPos);
    // Null for a single-step stop, where the word in the code is already the real instruction.
    const VM::Breakpoint* entry = FindEntry(at);
    // A debugger's watch or condition passing a breakpoint runs the saved
    // instruction and leaves the break words as the link has them: while
    // the game is held they are out of the code, and must stay so.
    if (DebugScriptRunning && entry && !IsStopWord(entry->savedWord)) return RunInstead(sp, exec, at, entry->savedWord);
    bool stop = !DebugScriptRunning;
    if (stop && entry && entry->condition && g_Hooks.executeBreakCondition) {
        // The flag is cleared before the condition to see its own errors, and after it so that
        // they don't pass for errors of the game. A condition that fails stops the game; otherwise
        // 1 stops, while 0.5 and NaN go on.
        g_CodeErrorOccurred = false;
        const double value = g_Hooks.executeBreakCondition(entry->condition, entry->conditionLength);
        const bool failed = g_CodeErrorOccurred;
        g_CodeErrorOccurred = false;
        if (!failed && !(value > 0.5)) stop = false;
    }
    if (stop) Profiler_PauseForDebugger();
    VM::ClearBreakpointsFromMemory();
    if (stop && pServer && g_Hooks.messageLoop) {
        pCurrentExec = exec;
        g_Hooks.messageLoop();
        // The link may have changed the breakpoints while the game was held,
        // writing the break words again.
        VM::ClearBreakpointsFromMemory();
    }
    // Declared after the last clear and before the instruction runs, so its destructor puts the
    // break words back on each way out from here.
    RewriteBreakpoints rewrite;
    const uint32_t word = StackRead<uint32_t>(reinterpret_cast<const uint8_t*>(at));
    // Running a stop word would lead back into this function, so it is reported instead.
    if (IsStopWord(word)) [[unlikely]] {
        VMError(exec, "Invalid breakpoint at %d", exec->curPos);
        return sp;
    }
    return RunInstead(sp, exec, at, word);
}
