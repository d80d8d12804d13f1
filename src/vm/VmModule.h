// Interpreter, code and variable tables as the runner sees them: start-up and shut-down hooks.
#pragma once

#include <cstdint>

// The script table and the built-in variable table.
#include "vm/BuiltinVariables.h"
#include "vm/Script.h"
#include "vm/StandIns.h"

// Defined with their tables: FunctionTable.cpp, Code.cpp, VariableTable.cpp.
void FINALIZE_Code_Function();
void FINALIZE_Code_Main();
void FINALIZE_Code_Variable();
void VM_Quit();
