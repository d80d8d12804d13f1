// The prepared form of code words: one handler per instruction, in order,
// so the release loop does one indexed load per instruction, and a map from
// word to instruction index for jumps, calls and returns. Code objects that
// share words (functions defined inside one script) share one form.
#include <cstring>

#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "vm/Instructions.h"
#include "vm/PreparedOps.h"
#include "vm/VMBuffer.h"

// Indexed by opcode, so the order is fixed: HandlerFor's cases 5, 7 and 25 are the DoPop, DoConv
// and DoCall entries here.
const VMHandler instructions[32] = {
    DoPush, DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,  DoDup,         DoConv,
    DoMul,  DoDiv,       DoRem,        DoMod,         DoAdd,           DoSub,  DoAnd,         DoOr,
    DoXor,  DoNeg,       DoNot,        DoShl,         DoShr,           DoSet,  DoBranch,      DoBranchTrue,
    DoBranchFalse, DoCall, DoPushEnv, DoPopEnv,      DoRet,           DoExit, DoPopNull,     DoPopNull,
};

namespace {

using PreparedCodeMap = CHashMap<const void*, VMBuffer*, 3>;
// Code-word address → the buffer that prepared it (and owns the form).
PreparedCodeMap* preparedCodeLookup = nullptr;

// Made on first use. freeBuffer and ForgetScriptCallTargets test the pointer instead, so they
// never create the map.
PreparedCodeMap& Cache()
{
    if (!preparedCodeLookup) preparedCodeLookup = new PreparedCodeMap(8);
    return *preparedCodeLookup;
}

// Buffers without words all run the same empty form.
VMHandler g_EmptyHandlers[1] = {nullptr};
int32_t g_EmptyOffsetMap[1] = {0};
// Just an end record, so a walk over the records stops at once.
PreparedOp g_EmptyOps[1] = {{kOpEnd, kOpEnd, 0, 0, 0, 0, 0, {0}}};


// Picks a narrower handler where the word's bits allow it, else the opcode's table entry.
VMHandler HandlerFor(const uint8_t* words, int32_t offset, int32_t length)
{
    const uint32_t w = CodeWordAt(words, offset);
    // Must come before the opcode is used, since a break word would otherwise be looked up as an
    // ordinary instruction.
    if ((w >> 24) == 0xFF) return DoBreak;
    const int op = Instr_Opcode(w);
    switch (op) {
    case 5:
        // The low half 0xFFF9 is -7 as a signed number, the kind of a local.
        if ((w & 0x40FFFFFFu) == 0x4055FFF9u) return DoPopLocalVariable;
        break;
    case 7:
        if ((w & 0x00FF0F00u) == 0x00520000u) return DoConvIntToVariable;
        break;
    case 25:
        // The function index is the next word, read only if it lies inside the code. Index 99999
        // gives DoCallLibrary, 100000 DoCallQBL, and 499999 stays with DoCall.
        if (Instr_Type1(w) == 2 && (w & kInstrOperandFlag) && offset + 8 <= length) {
            const int32_t index = int32_t(CodeWordAt(words, offset + 4));
            if (index < 100000) return DoCallLibrary;
            if (index <= 500000 && index != 499999) return DoCallQBL;
        }
        break;
    default:
        break;
    }
    return instructions[op];
}

} // namespace

void VMBuffer::convertBuffer()
{
    if (m_pHandlers) return;
    if (!m_pBuffer || m_size <= 0) {
        m_pHandlers = g_EmptyHandlers;
        m_pOffsetMap = g_EmptyOffsetMap;
        m_pOps = g_EmptyOps;
        return;
    }
    PreparedCodeMap& cache = Cache();
    // Another buffer has prepared these words: borrow its arrays. The map still names that buffer
    // as owner, so this one won't free them.
    if (VMBuffer** owner = cache.Find(m_pBuffer)) {
        m_pHandlers = (*owner)->m_pHandlers;
        m_pOffsetMap = (*owner)->m_pOffsetMap;
        m_pOps = (*owner)->m_pOps;
        return;
    }
    cache.Insert(m_pBuffer, this);

    const int32_t length = m_size;
    int32_t count = 0;
    // Counts first to size the arrays; the filling loop below must step in exactly the same way.
    for (int32_t o = 0; o + 4 <= length; o += Instr_Length(CodeWordAt(m_pBuffer, o))) ++count;

    auto* handlers = static_cast<VMHandler*>(
        MemoryManager::Alloc(sizeof(VMHandler) * (uint64_t(count) + 1), __FILE__, __LINE__, true));
    const int32_t mapWords = length / 4;
    auto* map = static_cast<int32_t*>(MemoryManager::Alloc(4 * uint64_t(mapWords) + 4, __FILE__, __LINE__, true));
    // Words that start no instruction keep -1, so a jump onto an operand can be told apart. An
    // 8-byte instruction followed by a 4-byte one gives 0, -1, 1.
    for (int32_t i = 0; i < mapWords; ++i) map[i] = -1;

    int32_t i = 0;
    for (int32_t o = 0; o + 4 <= length; o += Instr_Length(CodeWordAt(m_pBuffer, o)), ++i) {
        map[o / 4] = i;
        handlers[i] = HandlerFor(m_pBuffer, o, length);
    }
    m_pHandlers = handlers;
    m_pOffsetMap = map;
    // Without it the release loop runs every instruction by its handler.
    m_pOps = PrepareOps(m_pBuffer, length, count, map, handlers);
}

// Looks up the owner by m_pBuffer, so it must run while that still holds the address convertBuffer
// saw. Borrowers and empty buffers only drop their pointers, after which convertBuffer can prepare
// again.
void VMBuffer::freeBuffer()
{
    if (m_pHandlers && m_pHandlers != g_EmptyHandlers && preparedCodeLookup) {
        VMBuffer** owner = preparedCodeLookup->Find(m_pBuffer);
        if (owner && *owner == this) {
            MemoryManager::Free(m_pHandlers);
            MemoryManager::Free(m_pOffsetMap);
            FreePreparedOps(m_pOps);
            preparedCodeLookup->Remove(m_pBuffer);
        }
    }
    m_pHandlers = nullptr;
    m_pOffsetMap = nullptr;
    m_pOps = nullptr;
}

void ForgetScriptCallTargets()
{
    if (!preparedCodeLookup) return;
    // Visiting owners is enough, as borrowers point at the same records.
    for (auto& element : *preparedCodeLookup) {
        PreparedOp* ops = element.v ? element.v->m_pOps : nullptr;
        if (!ops) continue;
        for (PreparedOp* op = ops; op->code != kOpEnd; ++op)
            if (op->code == kOpCallScript) {
                // Zero marks the callee as unknown; t1 describes that callee, so it is cleared
                // with it.
                op->k = 0;
                op->t1 = 0;
            }
    }
}
