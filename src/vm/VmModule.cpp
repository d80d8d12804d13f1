#include "vm/VmModule.h"

#include "vm/DebugInfo.h"

#include <cstddef>
#include <vector>

void INITIALIZE_Code_Constant() {}
void INITIALIZE_Variable_BuiltIn() {}
void FINALIZE_Code_Constant() {}
void FINALIZE_Script_Main() {}
void FINALIZE_Variable_Main() {}
void VM_Init() {}
// Line tables are keyed by the address of source texts that go with the game.
void VM_Quit() { VM_FreeSourceLineTables(); }
void Variable_Global_Init() {}
void Script_Init() {}
bool Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Script_Prepare() { return true; }
int Script_Find(const char*) { return -1; }
int Variable_BuiltIn_Find(const char*) { return -1; }
const char* Variable_BuiltIn_Find_Name(int) { return "<unknown built-in variable>"; }

namespace {
std::vector<CScript*> g_TestScripts;
}

CScript* Script_Data(int id)
{
    return (id >= 0 && size_t(id) < g_TestScripts.size()) ? g_TestScripts[size_t(id)] : nullptr;
}

void Script_RegisterForTests(int id, CScript* script)
{
    if (id < 0) return;
    if (size_t(id) >= g_TestScripts.size()) g_TestScripts.resize(size_t(id) + 1, nullptr);
    g_TestScripts[size_t(id)] = script;
}
