// Scripts: named pieces of game code, called as call index 100000 + script
// index. The script table comes from the game data's script chunk; each
// script names a code entry and gets its code object when the game is
// prepared, which also runs the global-initialisation code once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CCode;
class CInstance;
class QXObjectBase;
struct RValue;
struct RefDynamicArrayOfRValue;

class CScript {
public:
    CScript() = default;
    // Deletes the code object that Compile made.
    virtual ~CScript();
    CScript(const CScript&) = delete;
    CScript& operator=(const CScript&) = delete;

    // Fills the script from its 8-byte record: the name's offset and the
    // code word (its code index, or in a file without code a text offset).
    void LoadFromChunk(const uint8_t* record, const uint8_t* base);
    // Makes the code object for the code index; false when the game has no
    // code chunk.
    bool Compile();
    CCode* GetCode() const { return m_pCode; }

    CCode* m_pCode = nullptr;
    const void* m_pNative = nullptr;       // natively compiled code: never set
    QXObjectBase* m_pStatic = nullptr;     // the script's statics, made on first use
    int32_t m_compileIndex = 0;            // code index; bit 31 is passed on to the code object
    const char* m_pName = nullptr;         // inside the game data
    int32_t m_unused = 0;

private:
    char* m_pSourceText = nullptr;         // copied text of a file without code
    bool m_ownsCode = false;
};

// Start of a load: forgets the previous table.
void Script_Init();
// Reads the script chunk; always true.
bool Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Compiles every script, then runs the global-initialisation list once;
// false (after reporting) when a script does not compile.
bool Script_Prepare();
// Called by Script_Prepare before the global initialisation code: the
// debugger link's wait for a debugger's breakpoint list (null: none).
extern void (*Script_WaitForDebugger)();

// Script index of a name, or -1.
int Script_Find(const char* name);
// 100000 + the index of the last script named "qbl_Script_" + name or
// name, or -1.
int Script_Find_Id(const char* name);
// The script table; every call looks its callee up here.
extern std::vector<CScript*> g_Scripts;
// The script at an index, or null (outside the table or an empty slot).
inline CScript* Script_Data(int index)
{
    return uint32_t(index) < uint32_t(g_Scripts.size()) ? g_Scripts[size_t(index)] : nullptr;
}
int Script_Number();
// Whether the index, with or without the 100000 offset, names a script.
bool Script_Exists(int index);
// The script's name without a leading "qbl_Script_"; "<undefined>" for an
// index (with or without the offset) that names no script.
const char* Script_Id_Name(int index);
// A script reference's index: below 100000 a built-in function, from it a
// script. Whether it names one, its name, and the index of a name (the
// game's scripts first, then the built-ins; -1 when none): the asset
// table of scripts.
bool Script_AssetExists(int32_t index);
const char* Script_AssetName(int32_t index);
int32_t Script_AssetFind(const char* name);
// Appends 100000 + i for every slot of the table, empty ones included.
void Script_List(std::vector<int32_t>& list);
// The script whose code object has that code index, or null.
CScript* Script_FindCompileIndex(int codeIndex);
// The script whose natively compiled function that is: none here.
CScript* Script_FindCallQXC(const void* function);

// Runs a script (call index from 100000) or a built-in function (below it)
// with the arguments as the running call's arguments. False for an index
// that names nothing and for a script that failed (see Script_ErrorText).
bool Script_Perform(int index, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);
bool Script_Perform(int index, CInstance* self, CInstance* other, int argc, RValue* result,
                    RefDynamicArrayOfRValue* args);
// The text of the last script failure; "" when there is none.
const char* Script_ErrorText();

void Script_Free();
void FINALIZE_Script_Main();

// Test hook: makes script (null: none) the script at that index. The table
// does not take ownership.
void Script_RegisterForTests(int index, CScript* script);
