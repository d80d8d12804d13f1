// Every instruction handler of the interpreter, with the VMHandler signature
// of VM.h: (instruction word, stack pointer, operand address, activation) →
// new stack pointer. The table `instructions` maps handler indexes 0-31 to
// them; the fused handlers are only entered from the prepared form.
#pragma once

#include <cstdint>

#include "vm/VM.h"

#define SOLVANE_VM_HANDLER(name) uint8_t* name(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* exec)

// Push and pop (VarInstructions.cpp).
SOLVANE_VM_HANDLER(DoPush);
SOLVANE_VM_HANDLER(DoPushLocal);
SOLVANE_VM_HANDLER(DoPushGlobal);
SOLVANE_VM_HANDLER(DoPushBuiltin);
SOLVANE_VM_HANDLER(DoPushImmediate);
SOLVANE_VM_HANDLER(DoPop);
SOLVANE_VM_HANDLER(DoPopLocalVariable);  // fused DoPop: local variable, t1 = t2 = variable

// Stack shuffles.
SOLVANE_VM_HANDLER(DoDup);
SOLVANE_VM_HANDLER(DoPopNull);

// Conversions and comparison (ConvInstructions.cpp).
SOLVANE_VM_HANDLER(DoConv);
SOLVANE_VM_HANDLER(DoConvIntToVariable);  // fused DoConv: integer to variable
SOLVANE_VM_HANDLER(DoSet);

// Arithmetic and logic (MathInstructions.cpp).
SOLVANE_VM_HANDLER(DoMul);
SOLVANE_VM_HANDLER(DoDiv);
SOLVANE_VM_HANDLER(DoRem);
SOLVANE_VM_HANDLER(DoMod);
SOLVANE_VM_HANDLER(DoAdd);
SOLVANE_VM_HANDLER(DoSub);
SOLVANE_VM_HANDLER(DoAnd);
SOLVANE_VM_HANDLER(DoOr);
SOLVANE_VM_HANDLER(DoXor);
SOLVANE_VM_HANDLER(DoNeg);
SOLVANE_VM_HANDLER(DoNot);
SOLVANE_VM_HANDLER(DoShl);
SOLVANE_VM_HANDLER(DoShr);

// Branches (Interpreter.cpp).
SOLVANE_VM_HANDLER(DoBranch);
SOLVANE_VM_HANDLER(DoBranchTrue);
SOLVANE_VM_HANDLER(DoBranchFalse);

// Calls and returns (Calls.cpp).
SOLVANE_VM_HANDLER(DoCall);
SOLVANE_VM_HANDLER(DoCallLibrary);  // fused DoCall: a built-in function
SOLVANE_VM_HANDLER(DoCallQBL);      // fused DoCall: a script
SOLVANE_VM_HANDLER(DoRet);
SOLVANE_VM_HANDLER(DoExit);

// With-blocks.
SOLVANE_VM_HANDLER(DoPushEnv);
SOLVANE_VM_HANDLER(DoPopEnv);

// Break words (bits 24-31 all set): breakpoints and utility words.
SOLVANE_VM_HANDLER(DoBreak);

// Handler indexes 0-31 (the general handlers; 31 is DoPopNull like 30).
extern const VMHandler instructions[32];
