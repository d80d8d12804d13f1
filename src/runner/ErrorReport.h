// Showing script errors: the texts of an error at the running code (its
// header, position and call stack), the error form, warnings, and the
// top-level handler for errors and thrown values that leave script code.
#pragma once

// Installs these as the core's error reporter (start-up does, first).
void ErrorReport_Install();

void Error_Show(const char* text, bool abort);
bool ShowForm(const char* text, bool canContinue);

class Code_Error {
public:
    static void Create();
    static int Show();
};
