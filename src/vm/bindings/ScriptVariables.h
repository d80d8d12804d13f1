// The interpreter's built-ins: the running call's arguments, the constants
// and the last error.
#pragma once

// Fills their slots of the built-in variable table.
void InitScriptVariables();
