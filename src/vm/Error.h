// Script errors: raising them (QXError, VMError), warnings, the error texts
// with the running code's position and call stack, showing them, and the
// top-level handler for errors and thrown values that leave script code.
#pragma once

#include <memory>

#include "core/Console.h"
#include "core/RValue.h"

class QXObjectBase;
class CInstance;
struct VMExec;
// The texts of an error (vm/ErrorRecord.h).
struct QXErrorRecord;

// The native exception that carries a script error or a thrown script value
// through native code to a script handler or the top level.
class QXQBLException {
public:
    // A thrown value (copied as a script value).
    explicit QXQBLException(const RValue& value);
    // A script error.
    QXQBLException(QXObjectBase* self, QXObjectBase* other, const char* message, const char* longMessage,
                   const char* script, int line, const char* const* stackLines, int stackCount);
    QXQBLException(const QXQBLException& other);
    QXQBLException& operator=(const QXQBLException& other);
    ~QXQBLException();

    // The thrown value; undefined for an error (see Error()).
    RValue* GetExceptionObject() { return &m_value; }
    const RValue* GetExceptionObject() const { return &m_value; }
    // The error's texts, or null for a thrown value.
    const QXErrorRecord* Error() const { return m_error.get(); }
    // The long message of an error, else "".
    const char* what() const;

private:
    RValue m_value;
    std::shared_ptr<const QXErrorRecord> m_error;
};

// Raises a script error: with errors suppressed it only sets the code-error
// flag; otherwise it throws a QXQBLException (or shows the error while the
// variable tables are not set up, or off the main thread).
void QXError(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QXErrorC(const char* text);
// An interpreter error: sets the code-error flag; with errors suppressed it
// stops the activation and returns; otherwise raises as QXError does.
void VMError(VMExec* exec, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints "Warning! - code(line) : text", or raises the text when warnings
// are made errors.
void QXWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the error texts from the running code and throws, or shows them.
void Error_Show_Action(const char* message, bool abort, bool doNotThrow);
void Error_Show(const char* text, bool abort);
bool ShowForm(const char* text, bool canContinue);
// The top-level handler: shows the error (or runs the game's handler) and
// ends the process with its status.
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
extern bool ForceErrorOnWarning;
// The last error shown (a string value; undefined before the first).
extern RValue g_LastErrorMessage;
extern bool g_ErrorDisplayed;

// The built-ins that raise their argument's text ("$ERROR", "$FAIL",
// "ERROR", "testFailed").
void F_JSError(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
