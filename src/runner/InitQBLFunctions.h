// The registration of every family of built-in script functions, in the
// fixed order that numbers the function table.
#pragma once

// Registers every family, always all of them and in this order.
void InitQBLFunctions();
