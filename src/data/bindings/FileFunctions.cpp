#include "data/bindings/JsonFunctions.h"
#include "vm/FunctionRegistrars.h"

// Registers this family's script functions (only the JSON ones so far).
void InitFileFunctions() { AddJsonFunctions(); }
