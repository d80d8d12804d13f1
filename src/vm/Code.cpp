/*
 * Turns entries of the game's code chunk into code objects, numbers them in a growable table and
 * runs them. The chunk is read through a set of hooks, so these must be connected before the first
 * object is made. Each object joins a global linked list on construction and leaves it on
 * destruction, while the table separately owns the objects made through it. Running one either
 * copies a stored value or enters the interpreter, and an object without bytecode does nothing.
 */
#include "vm/Code.h"

#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/ScriptRef.h"
#include "vm/CodeSource.h"
#include "vm/Interpreter.h"
#include "vm/ProfileHooks.h"
#include "vm/StringResult.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"

CCode** ppCodeEntries = nullptr;
int32_t nCodeCurrEntry = 0;
int32_t nCodeEntries = 0;
CCode* pFirstCode = nullptr;
int32_t TotalCodeBlocks = 0;
bool fQXC = false;

namespace {
CodeSourceHooks g_codeSource;
}

// Each hook is tested before use; without readEntry, an in-range index yields an object with no
// bytecode buffer.
void CodeSource_Connect(const CodeSourceHooks& hooks) { g_codeSource = hooks; }

CCode::CCode(uint32_t index, bool flag)
{
    // The constructor bit is stripped for lookups but read again from index below: 0x80000005
    // gives m_index 5 and a constructor flag.
    m_index = int32_t(index & ~kCodeConstructorBit);
    m_value.v64 = 0;
    m_value.flags = 0;
    m_value.kind = VALUE_UNSET;
    const char* source = "";
    CodeEntryInfo entry;
    if (uint32_t(m_index) < g_CodeCount && g_codeSource.readEntry && g_codeSource.readEntry(uint32_t(m_index), entry)) {
        m_pVM = new VMBuffer();
        m_pVM->m_size = int32_t(entry.length);
        m_pVM->m_numLocalVarsUsed = entry.localCount;
        m_pVM->m_argumentWord = entry.argumentWord;
        m_pVM->m_pBuffer = entry.words;
        m_pName = entry.name;
        source = g_codeSource.hasSourceTable && g_codeSource.sourceText && g_codeSource.hasSourceTable()
                     ? g_codeSource.sourceText(uint32_t(m_index))
                     : nullptr;
        if (g_SubFunctionFormat) {
            m_startOffset = int32_t(entry.startOffset);
            m_localCount = entry.localCount;
            m_argumentCount = int32_t(entry.argumentWord & kArgumentCountMask);
        }
        m_codeFlags = uint32_t(entry.argumentWord) >> kArgumentFlagsShift;
        // A debug record starts with its word count, and the words follow: a count of 6 means 24
        // bytes from record + 4. They stay in the record, so the buffer is marked as borrowing
        // them.
        if (const uint8_t* record = g_codeSource.debugInfo ? g_codeSource.debugInfo(m_index) : nullptr) {
            uint32_t words;
            memcpy(&words, record, 4);
            m_pVMDebugInfo = new VMBuffer();
            m_pVMDebugInfo->m_size = int32_t(words * 4);
            m_pVMDebugInfo->m_pBuffer = const_cast<uint8_t*>(record + 4);
            m_pVMDebugInfo->m_borrowsWords = true;
        }
    } else if (uint32_t(m_index) < g_CodeCount) {
        // A damaged entry (already reported): nothing to run.
        source = nullptr;
    }
    // Must follow the assignment from the argument word above, which would overwrite the bit.
    if (index & kCodeConstructorBit) m_codeFlags |= kCodeIsConstructor;
    m_pSource = source;
    m_pSourceCopy = source;
    m_compiled = 1;
    m_kind = flag ? CODE_KIND_FLAGGED : CODE_KIND_NORMAL;
    m_pNext = pFirstCode;
    pFirstCode = this;
    ++TotalCodeBlocks;
}

CCode::~CCode()
{
    if (!m_unlinked) {
        // Walks the links rather than the objects, so removing the head needs no special case.
        for (CCode** link = &pFirstCode; *link; link = &(*link)->m_pNext) {
            if (*link == this) {
                *link = m_pNext;
                --TotalCodeBlocks;
                break;
            }
        }
    }
    delete m_pVM;
    delete m_pVMDebugInfo;
    RELEASE_RValue(&m_value);
}

int Code_CreateEntry(uint32_t index, bool flag)
{
    if (nCodeCurrEntry >= nCodeEntries) {
        // The first allocation has room for the whole code chunk; later ones grow by half, rounded
        // up: 5 slots become 8.
        int32_t capacity = nCodeEntries == 0 ? int32_t(g_CodeCount) : (nCodeEntries * 3 + 1) / 2;
        // A game without code entries still gets entries made at run time.
        if (capacity <= nCodeEntries) capacity = nCodeEntries + 1;
        CCode** table = static_cast<CCode**>(
            MemoryManager::ReAlloc(ppCodeEntries, sizeof(CCode*) * uint64_t(capacity), __FILE__, __LINE__, false));
        // The old table and its capacity are still in place here, so entries made earlier stay
        // valid.
        if (!table) return 0;
        memset(table + nCodeEntries, 0, sizeof(CCode*) * size_t(capacity - nCodeEntries));
        ppCodeEntries = table;
        nCodeEntries = capacity;
    }
    CCode* code = nullptr;
    const bool make = index != 0xFFFFFFFFu && (g_CompiledToBytecode || fQXC);
    if (make) code = new CCode(index, flag);
    // A null entry still takes a number, so callers of Code_GetEntry must expect null for numbers
    // within range too.
    ppCodeEntries[nCodeCurrEntry] = code;
    return nCodeCurrEntry++;
}

CCode* Code_GetEntry(int entry)
{
    // Bounded by the entries handed out, not by the table's capacity.
    if (entry < 0 || entry >= nCodeCurrEntry) return nullptr;
    return ppCodeEntries[entry];
}

bool ExecuteIt(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags)
{
    // Cleared before each run, so a flag left by an earlier run is not taken for this one's.
    g_CodeErrorOccurred = false;
    if (code->m_kind == CODE_KIND_CONSTANT) {
        ASSIGN_RValue(result, &code->m_value);
        return true;
    }
    // The running call's arguments pass through: event code run from inside
    // a script sees that script's arguments.
    if (code->m_pVM && code->m_pVM->m_size > 0) {
        ProfileScope profiled(kProfileCode, code->m_index);
        VM::Exec(code, reinterpret_cast<QXObjectBase*>(self), reinterpret_cast<QXObjectBase*>(other), result, nullptr,
                 ArgumentCount, pCurrentArgs, flags, nullptr);
    }
    return true;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags)
{
    return ExecuteIt(self, other, code, result, flags);
}

bool Code_Execute_Special(CInstance* self, CInstance* other, CCode* code, RValue* result, int flags)
{
    return ExecuteIt(self, other, code, result, flags);
}

void F_QBL_Method_toString(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    std::string text = "function";
    // A method's handlers run with the method object as self.
    const CScriptRef* method = reinterpret_cast<const CScriptRef*>(self);
    if (method && method->m_name) {
        text += ' ';
        text += method->m_name;
    }
    QXCreateString(&result, text.c_str());
}

void FINALIZE_Code_Main()
{
    // Null entries are harmless to delete, and each destructor takes its object off the global
    // list.
    for (int32_t i = 0; i < nCodeCurrEntry; ++i) delete ppCodeEntries[i];
    MemoryManager::Free(ppCodeEntries);
    ppCodeEntries = nullptr;
    nCodeCurrEntry = 0;
    // With zero capacity, the next entry sizes the table from g_CodeCount again.
    nCodeEntries = 0;
}
