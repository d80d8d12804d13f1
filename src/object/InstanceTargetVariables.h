// Variables through instance targets, as the interpreter reaches them.
#pragma once

// Hands the interpreter its reads and writes through instance targets and
// the names of variables' owners (vm/BuiltinVariables.h); the runner calls
// it first thing at start-up.
void Object_ConnectVariableTargets();
