// Interpreter, code and variable tables as the runner sees them: start-up and shut-down hooks, still without work.
#pragma once

#include <cstdint>

void INITIALIZE_Code_Constant();
void INITIALIZE_Variable_BuiltIn();
void FINALIZE_Code_Constant();
// Defined with their tables: FunctionTable.cpp, Code.cpp, VariableTable.cpp.
void FINALIZE_Code_Function();
void FINALIZE_Code_Main();
void FINALIZE_Code_Variable();
void FINALIZE_Script_Main();
void FINALIZE_Variable_Main();
void VM_Init();
void VM_Quit();
void Variable_Global_Init();
void Script_Init();
bool Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Script_Prepare();
// Script index of a name, or -1 (no scripts are loaded yet).
int Script_Find(const char* name);
class CScript;
// The script with that id, or null. No script table is loaded yet: only
// scripts registered with Script_RegisterForTests exist.
CScript* Script_Data(int id);
// Test hook: makes script (null: none) the script with that id.
void Script_RegisterForTests(int id, CScript* script);
// Built-in variables: index of a name or -1; the name of an index, or
// "<unknown built-in variable>" outside the table (the table is empty yet).
int Variable_BuiltIn_Find(const char* name);
const char* Variable_BuiltIn_Find_Name(int index);
