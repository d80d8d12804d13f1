/*
 * Keeps the table of the game's scripts and runs them by index. Script_Load fills parallel lists
 * of scripts, ownership flags and names from the chunk, and Script_Prepare then gives the scripts
 * their code and runs the global-initialisation list. Lookups go by name, by slot or by code
 * index, the last through a table built on demand. Script_Perform takes indices from 100000 up as
 * scripts and lower ones as built-in functions. Whatever changes the script table must also drop
 * the code-index table and the remembered call targets, since both may refer to replaced scripts.
 */
#include "vm/Script.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/HashMap.h"
#include "core/ObjectBase.h"
#include "core/RefString.h"
#include "vm/BuiltinCall.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/PreparedOps.h"
#include "vm/VM.h"
#include "vm/VMBuffer.h"

// Scripts by index (null for an empty slot); Script_Data reads it inline.
std::vector<CScript*> g_Scripts;

namespace {

constexpr const char* kMissingName = "Missing Func";
constexpr const char* kScriptPrefix = "qbl_Script_";
constexpr size_t kScriptPrefixLength = 11;

// The copy includes the terminator and is freed with delete[]. The text must not be null, so
// callers substitute "" or test first.
char* CopyName(const char* text)
{
    const size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

using NameMap = CHashMap<const char*, int, 3, CHashMapPolicy<const char*>>;
using CodeIndexMap = CHashMap<int, CScript*, 3, CHashMapPolicy<int>>;

// The table (beside g_Scripts): whether the table
// owns each script (test registrations are borrowed), their names (owned
// copies, "Missing Func" for an empty slot) and name -> index, keyed by
// those copies.
std::vector<bool> g_Borrowed;
std::vector<char*> Script_Main_names;
std::unique_ptr<NameMap> g_NameMap;
std::unique_ptr<CodeIndexMap> pHashScriptIndex;

// Code objects of the global-initialisation list, in running order.
std::vector<CCode*> ppGlobalScripts;

// Null until a failure is recorded; Script_ErrorText answers "" until then.
RefString* g_pScriptErrorText = nullptr;

// Creates the map on first use. Script_Find tests g_NameMap itself, so a lookup on an empty table
// creates nothing.
NameMap& Names()
{
    if (!g_NameMap) g_NameMap = std::make_unique<NameMap>();
    return *g_NameMap;
}

// The map's key is the pointer held in Script_Main_names, so that copy must outlive the entry. For
// a repeated name the entry keeps the earlier script's copy as its key while its value moves to
// the later index.
void MapName(int index)
{
    const char* name = Script_Main_names[size_t(index)];
    if (int* existing = Names().Find(name))
        *existing = index;  // a repeated name maps to the later script
    else
        Names().Insert(name, index);
}

void ClearNames()
{
    // The map goes first, because its keys point at the strings deleted next.
    if (g_NameMap) g_NameMap->Reset();
    for (char* name : Script_Main_names) delete[] name;
    Script_Main_names.clear();
}

void DeleteScripts()
{
    for (size_t i = 0; i < g_Scripts.size(); ++i)
        if (!g_Borrowed[i]) delete g_Scripts[i];
    // Swapping with an empty vector gives up the storage as well as the elements; Script_Init
    // takes a non-zero capacity as a sign of a table left over.
    std::vector<CScript*>().swap(g_Scripts);
    std::vector<bool>().swap(g_Borrowed);
    pHashScriptIndex.reset();
    ForgetScriptCallTargets();
}

// The old string is released before the new one is created, so the text must not point into the
// current error string. Script_Perform therefore builds its message in a local buffer.
void SetErrorText(const char* text)
{
    if (g_pScriptErrorText) RefString_Release(g_pScriptErrorText);
    g_pScriptErrorText = RefString_Create(text);
}

// Slot of an index given with or without the 100000 offset.
int SlotOf(int index) { return index >= kScriptCallIndexBase ? index - kScriptCallIndexBase : index; }

// The running call's arguments for the scope's life.
class RunningArguments {
public:
    // The members take the outer call's values before the body overwrites them. Nested calls thus
    // unwind in order, and the destructor restores the outer arguments on each way out, early
    // returns included.
    RunningArguments(RValue* args, int argc) : m_args(pCurrentArgs), m_count(ArgumentCount)
    {
        pCurrentArgs = args;
        ArgumentCount = argc;
    }
    ~RunningArguments()
    {
        pCurrentArgs = m_args;
        ArgumentCount = m_count;
    }
    RunningArguments(const RunningArguments&) = delete;
    RunningArguments& operator=(const RunningArguments&) = delete;

private:
    RValue* m_args;
    int32_t m_count;
};

} // namespace

CScript::~CScript()
{
    // Code is deleted only if Compile created it here. The source text is an owned copy, while
    // m_pName points at the game data's string and is left alone.
    if (m_ownsCode) delete m_pCode;
    delete[] m_pSourceText;
}

// A record is two 32-bit words: the name's offset, then a word that is a code index when the game
// holds bytecode. The memcpy calls read them without needing alignment.
void CScript::LoadFromChunk(const uint8_t* record, const uint8_t*)
{
    uint32_t nameOffset, codeWord;
    std::memcpy(&nameOffset, record, 4);
    std::memcpy(&codeWord, record + 4, 4);
    m_pName = GameData_String(nameOffset);
    m_compileIndex = int32_t(codeWord);
    if (!g_CompiledToBytecode) {
        // Without code the word is the offset of the script's source text.
        const char* text = GameData_String(codeWord);
        if (text) m_pSourceText = CopyName(text);
    }
}

// Fails only when the game holds no bytecode. Calling it again replaces the code, deleting the old
// object if this script owned it.
bool CScript::Compile()
{
    if (!g_CompiledToBytecode) return false;
    // Calls may have entered the code this replaces.
    if (m_pCode) ForgetScriptCallTargets();
    if (m_ownsCode) delete m_pCode;
    m_pCode = new CCode(uint32_t(m_compileIndex), false);
    m_ownsCode = true;
    return true;
}

void Script_Init()
{
    if (g_Scripts.capacity() > 0)
        DebugConsoleOutput("Script_Init called with Script_Main_number %d\n", Script_Number());
    ClearNames();
    DeleteScripts();
}

// Expects a count followed by that many 32-bit record offsets, where 0 marks an empty slot. A
// chunk shorter than 4 bytes succeeds and leaves the present table as it was.
bool Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base)
{
    if (length < 4) return true;
    uint32_t count;
    std::memcpy(&count, data, 4);
    // The count is cut to the offsets that fit: with a length of 14, (14 - 4) / 4 gives 2, so a
    // claimed 5 becomes 2. Dividing the length instead of multiplying the count avoids overflow.
    if (count > (length - 4) / 4) {
        DebugConsoleOutput("Script chunk claims %u scripts but holds only %u bytes\n", count, length);
        count = (length - 4) / 4;
    }
    DeleteScripts();
    ClearNames();
    g_Scripts.assign(count, nullptr);
    g_Borrowed.assign(count, false);
    for (uint32_t j = 0; j < count; ++j) {
        uint32_t offset;
        std::memcpy(&offset, data + 4 + 4ull * j, 4);
        // Eight bytes are what LoadFromChunk reads from a record. A record outside the file
        // becomes an empty slot, so later scripts keep their indices.
        if (offset != 0 && !GameData_Contains(offset, 8)) {
            DebugConsoleOutput("Script %u: record at %u lies outside the game file\n", j, offset);
            offset = 0;
        }
        if (offset == 0) {
            Script_Main_names.push_back(CopyName(kMissingName));
            continue;
        }
        auto* script = new CScript();
        script->LoadFromChunk(base + offset, base);
        g_Scripts[j] = script;
        // Names and scripts share one index, so each pass must push exactly one name, for empty
        // slots too.
        if (Script_Main_names.size() != j) QXError("Script_Main_names mismatch");
        Script_Main_names.push_back(CopyName(script->m_pName ? script->m_pName : ""));
        // A script without a name holds "" in the list but is not entered in the map.
        if (script->m_pName) MapName(int(j));
    }
    return true;
}

void (*Script_WaitForDebugger)() = nullptr;

bool Script_Prepare()
{
    for (CScript* script : g_Scripts) {
        if (!script || script->Compile()) continue;
        QXError("COMPILATION ERROR in Script: %s\n%s", script->m_pName ? script->m_pName : "", Script_ErrorText());
        return false;
    }
    // The hook runs once the scripts have their code and before any global code executes.
    if (Script_WaitForDebugger) Script_WaitForDebugger();
    // Once per game start, before the first room; code that ends the game
    // stops the list.
    for (uint32_t i = 0; i < g_GlobalInitCount && g_PendingRoom != ROOM_ENDGAME; ++i) {
        uint32_t index;
        std::memcpy(&index, g_pGlobalInitCodes + i, 4);
        CCode* code = new CCode(index, false);
        // Stored before it runs and kept afterwards; Script_Free deletes these objects.
        ppGlobalScripts.push_back(code);
        RValue result;
        SetUndefined(&result);
        CInstance* global = reinterpret_cast<CInstance*>(pGlobal);
        Code_Execute(global, global, code, &result, 0);
        RELEASE_RValue(&result);
    }
    return true;
}

// Answers the bare slot, without the 100000 offset that Script_Find_Id adds, and matches the
// stored name exactly, prefix included.
int Script_Find(const char* name)
{
    if (!name || !g_NameMap) return -1;
    const int* index = g_NameMap->Find(name);
    return index ? *index : -1;
}

// Accepts a name with or without the prefix: if slot 5 holds "qbl_Script_foo", both "foo" and the
// full name give 100005. Searching from the end lets the later of two equal names win, as in
// MapName.
int Script_Find_Id(const char* name)
{
    if (!name) return -1;
    char prefixed[1024];
    std::snprintf(prefixed, sizeof prefixed, "%s%s", kScriptPrefix, name);
    for (int i = int(Script_Main_names.size()) - 1; i >= 0; --i) {
        const char* entry = Script_Main_names[size_t(i)];
        if (std::strcmp(entry, prefixed) == 0 || std::strcmp(entry, name) == 0) return kScriptCallIndexBase + i;
    }
    return -1;
}

int Script_Number() { return int(g_Scripts.size()); }

bool Script_Exists(int index) { return Script_Data(SlotOf(index)) != nullptr; }

// The answer points into the table's own copy, past the prefix if there is one. The caller must
// not free it or keep it after the names are cleared.
const char* Script_Id_Name(int index)
{
    const int slot = SlotOf(index);
    if (!Script_Data(slot)) return "<undefined>";
    const char* name = Script_Main_names[size_t(slot)];
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

// Unlike Script_Exists, a low index here means a built-in function: 5 is function 5, not script
// slot 5.
bool Script_AssetExists(int32_t index)
{
    if (index >= kScriptCallIndexBase) return Script_Exists(index);
    return index >= 0 && index < g_FunctionCount;
}

const char* Script_AssetName(int32_t index)
{
    if (index >= kScriptCallIndexBase) return Script_Id_Name(index);
    return index >= 0 && index < g_FunctionCount ? g_pFunctions[index].f_name : nullptr;
}

int32_t Script_AssetFind(const char* name)
{
    const int32_t script = Script_Find_Id(name);
    if (script >= 0) return script;
    // The interpreter's own "@@" helpers are no assets.
    return name && std::strncmp(name, "@@", 2) != 0 ? Function_Find(name) : -1;
}

// Appends without clearing the list, and includes empty slots.
void Script_List(std::vector<int32_t>& list)
{
    for (int i = 0; i < Script_Number(); ++i) list.push_back(kScriptCallIndexBase + i);
}

CScript* Script_FindCompileIndex(int codeIndex)
{
    if (!pHashScriptIndex) pHashScriptIndex = std::make_unique<CodeIndexMap>();
    if (CScript** known = pHashScriptIndex->Find(codeIndex)) return *known;
    CScript* found = nullptr;
    for (CScript* script : g_Scripts) {
        if (script && script->GetCode() && script->GetCode()->m_index == codeIndex) {
            found = script;
            break;
        }
    }
    // A miss is stored as null too, so asking again does not walk the scripts. This is why a
    // change to the table must discard the whole map.
    pHashScriptIndex->Insert(codeIndex, found);
    return found;
}

CScript* Script_FindCallQXC(const void*) { return nullptr; }

// Answers false for an empty script slot, a function index out of range or a script that fails. A
// script without code counts as success and leaves the result untouched.
bool Script_Perform(int index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args)
{
    RunningArguments running(args, argc);
    if (index >= kScriptCallIndexBase) {
        CScript* script = Script_Data(index - kScriptCallIndexBase);
        if (!script) return false;
        CCode* code = script->GetCode();
        if (!code || !code->m_pVM || code->m_pVM->m_size == 0) return true;
        if (Code_Execute_Special(self, other, code, result, self ? 1 : 0)) return true;
        char text[1024];
        // Puts the script's name in front of the error text already recorded; anything beyond the
        // buffer is cut off.
        std::snprintf(text, sizeof text, "In script %s:\n%s", script->m_pName ? script->m_pName : "",
                      Script_ErrorText());
        SetErrorText(text);
        return false;
    }
    if (index < 0 || index >= g_FunctionCount) return false;
    RFunction* function = &g_pFunctions[index];
    CurrentFunction current(function);
    RunBuiltin(function->f_routine, function->f_argnumb, *result, self, other, argc, args);
    return true;
}

bool Script_Perform(int index, CInstance* self, CInstance* other, int argc, RValue* result,
                    RefDynamicArrayOfRValue* args)
{
    // A null array passes null arguments, and argc goes on unchecked against the array.
    return Script_Perform(index, self, other, argc, result, args ? args->m_pItems : nullptr);
}

const char* Script_ErrorText()
{
    return g_pScriptErrorText && g_pScriptErrorText->m_thing ? g_pScriptErrorText->m_thing : "";
}

void Script_Free()
{
    DebugConsoleOutput("Script_Free called with %d and global %d\n", Script_Number(), int(ppGlobalScripts.size()));
    DeleteScripts();
    ClearNames();
    for (CCode* code : ppGlobalScripts) delete code;
    std::vector<CCode*>().swap(ppGlobalScripts);
    g_NameMap.reset();
}

void FINALIZE_Script_Main() { Script_Free(); }

// Places a borrowed script in a slot, growing the table if needed; null empties the slot again. An
// owned script already there is deleted.
void Script_RegisterForTests(int index, CScript* script)
{
    if (index < 0) return;
    const size_t slot = size_t(index);
    if (slot >= g_Scripts.size()) {
        if (!script) return;
        g_Scripts.resize(slot + 1, nullptr);
        g_Borrowed.resize(slot + 1, false);
        while (Script_Main_names.size() <= slot) Script_Main_names.push_back(CopyName(kMissingName));
    }
    if (!g_Borrowed[slot]) delete g_Scripts[slot];
    g_Scripts[slot] = script;
    g_Borrowed[slot] = script != nullptr;
    pHashScriptIndex.reset();
    ForgetScriptCallTargets();
    // The name map is keyed by the names themselves: rebuild it.
    if (g_NameMap) g_NameMap->Reset();
    // The map must be empty by now, as this string may be one of its keys.
    delete[] Script_Main_names[slot];
    Script_Main_names[slot] = CopyName(script && script->m_pName ? script->m_pName : kMissingName);
    // Rising order keeps the rule that a repeated name maps to the later script.
    for (size_t i = 0; i < g_Scripts.size(); ++i)
        if (g_Scripts[i] && g_Scripts[i]->m_pName) MapName(int(i));
    // Drop empty slots at the end, so the table is as it was before the test.
    while (!g_Scripts.empty() && !g_Scripts.back()) {
        g_Scripts.pop_back();
        g_Borrowed.pop_back();
        delete[] Script_Main_names.back();
        Script_Main_names.pop_back();
    }
    // Frees the capacity too, so Script_Init does not report a leftover table.
    if (g_Scripts.empty()) std::vector<CScript*>().swap(g_Scripts);
}
