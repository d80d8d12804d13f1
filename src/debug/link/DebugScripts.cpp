#include "debug/link/DebugScripts.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "debug/link/DebugLink.h"
#include "debug/link/DebugStateWriters.h"
#include "debug/link/DebugWire.h"
#include "object/Instance.h"
#include "vm/Code.h"
#include "vm/Breakpoints.h"
#include "vm/CodeCheck.h"
#include "vm/FunctionTable.h"
#include "vm/Interpreter.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"
#include "vm/VariableTable.h"
#include "vm/StringResult.h"
#include "vm/VmNeighbourState.h"

namespace {

constexpr const char* kUnable = "Unable to evaluate";
constexpr uint32_t kStringPushWord = 0xC0070000;
constexpr uint32_t kSlotBits = 0x07FFFFFF;

CInstance* pDummyInstance = nullptr;

// One compiled debug script, read and patched: its words (owned until a
// code object takes them), its strings, and whether it can be run.
struct DebugScript {
    uint8_t* words = nullptr;
    uint32_t length = 0;
    std::vector<std::string> strings;
    std::vector<char*> stringTable;
    bool runnable = true;

    DebugScript() = default;
    DebugScript(const DebugScript&) = delete;
    DebugScript& operator=(const DebugScript&) = delete;
    ~DebugScript() { MemoryManager::Free(words); }
};

// The 32-bit word at offset, when it lies wholly inside the words.
bool WordInside(const DebugScript& s, int64_t offset) { return offset >= 0 && offset + 4 <= int64_t(s.length); }

void PutWord(DebugScript& s, int64_t offset, uint32_t word) { std::memcpy(s.words + offset, &word, 4); }
uint32_t GetWord(const DebugScript& s, int64_t offset)
{
    uint32_t word;
    std::memcpy(&word, s.words + offset, 4);
    return word;
}

// Whether a branch, or a with-block's skip past its body, leads back to
// itself or to an earlier word. An expression compiles to forward ones only
// (a with-block's own return to its body aside, which its instances bound);
// a loop sent by a debugger could hold the game for ever.
bool BranchesBack(const DebugScript& s)
{
    for (uint32_t o = 0; o + 4 <= s.length; o += uint32_t(Instr_Length(GetWord(s, o)))) {
        const uint32_t w = GetWord(s, o);
        const int op = Instr_Opcode(w);
        if ((w >> 24) != 0xFF && ((op >= 22 && op <= 24) || op == 26) && (int32_t(w << 9) >> 9) <= 0) return true;
    }
    return false;
}

// Reads and patches a compiled script. A script whose counts run past the
// request leaves the request bad; one whose offsets fall outside its own
// words cannot be run.
void ReadScript(DebugRequest& request, DebugScript& s, bool watch)
{
    s.length = request.ReadCount(1);
    const uint8_t* bytes = request.ReadBytes(s.length);
    if (request.Bad()) return;
    // Zeros after the words: a push of a constant or a call without its
    // operand flag still reads an operand (up to 8 bytes) after its word.
    s.words = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(s.length) + 8, __FILE__, __LINE__, true));
    if (s.length) std::memcpy(s.words, bytes, s.length);

    const uint32_t variables = request.ReadCount(8);
    for (uint32_t g = 0; g < variables && !request.Bad(); ++g) {
        const std::string name = request.ReadString();
        const uint32_t k = request.ReadCount(8);
        for (uint32_t i = 0; i < k && !request.Bad(); ++i) {
            const int32_t kind = request.ReadS32();
            const uint32_t offset = request.ReadU32();
            if (request.Bad()) break;
            if (!WordInside(s, int64_t(offset) + 4)) {
                s.runnable = false;
                continue;
            }
            int slot = New_Code_Variable_Find(name.c_str(), kind);
            if (slot < 0) {
                if (watch) s.runnable = false;
                slot = int(kSlotBits);
            }
            const uint32_t word = GetWord(s, int64_t(offset) + 4);
            PutWord(s, int64_t(offset) + 4, (word & ~kSlotBits) | (uint32_t(slot) & kSlotBits));
        }
    }
    const uint32_t functions = request.ReadCount(8);
    for (uint32_t g = 0; g < functions && !request.Bad(); ++g) {
        const std::string name = request.ReadString();
        int index = -1;
        if (!Code_Function_Find(name.c_str(), &index)) index = -1;
        const uint32_t k = request.ReadCount(4);
        for (uint32_t i = 0; i < k && !request.Bad(); ++i) {
            const int64_t at = int64_t(request.ReadU32()) + (watch ? 0 : 4);
            if (request.Bad()) break;
            if (!WordInside(s, at)) {
                s.runnable = false;
                continue;
            }
            PutWord(s, at, uint32_t(index));
        }
    }
    const uint32_t strings = request.ReadCount(5);
    for (uint32_t i = 0; i < strings && !request.Bad(); ++i) s.strings.push_back(request.ReadString());
    const uint32_t pushes = request.ReadCount(4);
    for (uint32_t i = 0; i < pushes && !request.Bad(); ++i) {
        const int64_t offset = request.ReadU32();
        if (request.Bad()) break;
        if (!WordInside(s, offset - 4) || !WordInside(s, offset)) {
            s.runnable = false;
            continue;
        }
        PutWord(s, offset - 4, kStringPushWord);
    }
    if (request.Bad()) return;
    for (std::string& text : s.strings) s.stringTable.push_back(text.data());
    // Patched words are checked as the game's own code is: what the
    // debugger sends must not run unchecked.
    if (s.runnable) {
        VMCheckCalls calls;
        calls.tryHook = Function_Find("@@try_hook@@");
        calls.throwValue = Function_Find("@@throw@@");
        char why[256];
        if (s.length < 4 || (s.length & 3) != 0 || !VM_CheckCode(s.words, s.length, nullptr, 0, calls, why, sizeof why) ||
            BranchesBack(s))
            s.runnable = false;
    }
}

struct SavedSwitches {
    bool suppress = fSuppressErrors;
    bool noWindow = fNoErrorWindow;
    bool lenient = fDebugLenientLookups;
    bool failed = g_CodeErrorOccurred;
    int32_t step = DebugStepType;
    bool stepNext = DoSingleStep;
    bool running = DebugScriptRunning;
    VMExec* exec = pCurrentExec;
    char** strings = ppDebugPatchStrings;
    int32_t stringCount = nDebugPatchStrings;
    ~SavedSwitches()
    {
        fSuppressErrors = suppress;
        fNoErrorWindow = noWindow;
        fDebugLenientLookups = lenient;
        g_CodeErrorOccurred = failed;
        DebugStepType = step;
        DoSingleStep = stepNext;
        DebugScriptRunning = running;
        pCurrentExec = exec;
        ppDebugPatchStrings = strings;
        nDebugPatchStrings = stringCount;
    }
};

// Runs a patched script in the context of the suspended script; false when
// it raised an error.
bool ExecuteDebugScript(DebugScript& s, RValue* result)
{
    result->kind = VALUE_UNSET;
    if (!pDummyInstance) {
        pDummyInstance = new CInstance(0, 0, 0, 0, false);
        // Kept to the end of the run. Membership alone is not enough: the
        // container is of the oldest generation, and unless the barrier
        // records that it now holds a young object, a young collection frees
        // the instance while the container still lists it.
        AddGlobalObject(reinterpret_cast<QXObjectBase*>(pDummyInstance));
    }
    SavedSwitches saved;
    fSuppressErrors = true;
    fNoErrorWindow = true;
    fDebugLenientLookups = true;
    g_CodeErrorOccurred = false;
    // No stepping inside: a step or pause ordered for the held script waits
    // for it, and the script's breakpoints do not stop.
    DebugStepType = -1;
    DoSingleStep = false;
    DebugScriptRunning = true;
    ppDebugPatchStrings = s.stringTable.empty() ? nullptr : s.stringTable.data();
    nDebugPatchStrings = int32_t(s.stringTable.size());

    VMExec* frame = saved.exec;
    QXObjectBase* self = frame ? frame->pSelf : reinterpret_cast<QXObjectBase*>(pDummyInstance);
    QXObjectBase* other = frame ? frame->pOther : reinterpret_cast<QXObjectBase*>(pDummyInstance);
    QXObjectBase* locals = frame ? frame->pLocals : nullptr;

    CCode code(kCodeConstructorBit - 1, false);
    code.m_pName = "watch";
    code.m_pVM = new VMBuffer();
    code.m_pVM->m_size = int32_t(s.length);
    code.m_pVM->m_pBuffer = s.words;
    s.words = nullptr;  // the code's buffer frees them
    RValue value;
    SetUndefined(&value);
    try {
        VM::Exec(&code, self, other, &value, locals, frame ? ArgumentCount : 0, frame ? pCurrentArgs : nullptr, 0,
                 nullptr);
    } catch (...) {
        g_CodeErrorOccurred = true;
    }
    const bool failed = g_CodeErrorOccurred;
    if (failed) {
        RELEASE_RValue(&value);
        return false;
    }
    *result = value;
    return true;
}

void SetUnable(RValue* value)
{
    SetUndefined(value);
    QXCreateString(value, kUnable);
}

} // namespace

void Debug_GetWatches(DebugRequest& request, DebugReply& reply)
{
    // Each watch takes at least its id, text length, code length and four counts.
    const uint32_t n = request.ReadCount(28);
    reply.WriteU32(n);
    for (uint32_t i = 0; i < n && !request.Bad(); ++i) {
        const uint32_t id = request.ReadU32();
        request.ReadString();
        DebugScript script;
        ReadScript(request, script, true);
        if (request.Bad()) return;
        RValue value;
        SetUndefined(&value);
        if (!script.runnable || !ExecuteDebugScript(script, &value)) {
            RELEASE_RValue(&value);
            SetUnable(&value);
        }
        reply.WriteU32(id);
        VM::WriteRValueToBuffer(&value, reply);
        RELEASE_RValue(&value);
    }
}

bool Debug_ExecuteBreakCondition(const uint8_t* bytes, uint32_t length, RValue* result)
{
    SetUndefined(result);
    DebugRequest request(bytes, length);
    request.ReadString();
    DebugScript script;
    ReadScript(request, script, false);
    if (request.Bad() || !script.runnable) return false;
    return ExecuteDebugScript(script, result);
}

void DebugScripts_Reset()
{
    // The collector frees it once it is no longer held.
    if (pDummyInstance) RemoveGlobalObject(reinterpret_cast<QXObjectBase*>(pDummyInstance));
    pDummyInstance = nullptr;
}
