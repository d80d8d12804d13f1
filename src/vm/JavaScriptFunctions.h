// The runtime's internal script functions that compiled code calls by name
// ("$PRINT", "@@typeof@@", "@@delete@@" and the error raisers). The struct
// runtime adds its own ("@@NewQBLObject@@", "@@new@@", try and throw ...).
#pragma once

// Registers them; the OS-and-device registrar (InitTamloFunctions) calls it
// last.
void InitJavaScriptFunctions();
