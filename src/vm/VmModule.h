// Interpreter, code and variable tables as the runner sees them: start-up and shut-down hooks.
#pragma once

#include <cstdint>

#include "core/VariableSlots.h"  // FINALIZE_Code_Variable: the variable names
// The script table and the built-in variable table.
#include "vm/Breakpoints.h"  // VM::Init: the breakpoint table
#include "vm/BuiltinVariables.h"
#include "vm/Script.h"
#include "vm/StandIns.h"

// Defined with their tables: FunctionTable.cpp, Code.cpp.
void FINALIZE_Code_Function();
void FINALIZE_Code_Main();
void VM_Quit();
