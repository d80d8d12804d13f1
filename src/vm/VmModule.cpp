#include "vm/VmModule.h"

void INITIALIZE_Code_Constant() {}
void INITIALIZE_Variable_BuiltIn() {}
void FINALIZE_Code_Constant() {}
void FINALIZE_Script_Main() {}
void FINALIZE_Variable_Main() {}
void VM_Init() {}
void VM_Quit() {}
void Variable_Global_Init() {}
void Script_Init() {}
bool Script_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Script_Prepare() { return true; }
int Script_Find(const char*) { return -1; }
int Variable_BuiltIn_Find(const char*) { return -1; }
const char* Variable_BuiltIn_Find_Name(int) { return "<unknown built-in variable>"; }
