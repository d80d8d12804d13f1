// Script errors as far as start-up needs them: raising an error, showing it,
// and the top-level handler for errors that leave script code.
#pragma once

#include "core/Console.h"

// Raised for script errors; carries the error text until script values exist.
struct QXQBLException {
    const char* what() const { return message; }
    char message[1024];
};

void QXError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Error_Show(const char* text, bool abort);
bool ShowForm(const char* text, bool canContinue);
[[noreturn]] void QXCatchQBLException(const QXQBLException& e);

// Shows the text in the platform's blocking message box and logs it.
void ShowMessage(const char* text);

class Code_Error {
public:
    static void Create();
    static int Show();
};

extern bool fSuppressErrors;
extern bool g_CodeErrorOccurred;
extern bool g_ErrorAborted;   // an error has ended the game
extern int ReturnCode;
extern bool fNoErrorWindow;
