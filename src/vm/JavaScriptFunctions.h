// The runtime's internal script functions that compiled code calls by name:
// struct literals, `new`, `delete`, `typeof`, `instanceof`, try and throw,
// statics, accessor properties, "$PRINT" and the error raisers.
#pragma once

// Registers them; the OS-and-device registrar (InitTamloFunctions) calls it
// last.
void InitJavaScriptFunctions();
