// Script errors raised: the native exception that carries an error or a
// thrown value, raising errors and warnings, and the error flags. Building
// an error's texts from the running code and showing them happen above the
// core, behind the reporter that start-up installs.
#pragma once

#include <memory>

#include "core/Console.h"
#include "core/RValue.h"

class QXObjectBase;
// The texts of an error (core/ErrorRecord.h).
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
// Prints "Warning! - code(line) : text", or raises the text when warnings
// are made errors.
void QXWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Builds the error texts from the running code and throws, or shows them.
void Error_Show_Action(const char* message, bool abort, bool doNotThrow);
// The top-level handler: shows the error (or runs the game's handler) and
// ends the process with its status.
[[noreturn]] void QXCatchQBLException(const QXQBLException& e);

// Shows the text in the platform's blocking message box and logs it.
void ShowMessage(const char* text);

// What raising needs from the layers above: the runner installs it at
// start-up, before any code runs.
struct ErrorReporter {
    // Builds the texts of an error at the running code and throws or shows them.
    void (*showAction)(const char* message, bool abort, bool doNotThrow);
    // Prints a warning at the running code's position.
    void (*warning)(const char* text);
    // The top-level handler; never returns.
    void (*catchTop)(const QXQBLException& e);
    // The platform's blocking message box.
    void (*messageBox)(const char* text);
};
void Error_SetReporter(const ErrorReporter& reporter);

extern bool fSuppressErrors;
extern bool g_CodeErrorOccurred;
extern bool g_ErrorAborted;   // an error has ended the game
extern int ReturnCode;
extern bool fNoErrorWindow;
extern bool ForceErrorOnWarning;
// The last error shown (a string value; undefined before the first).
extern RValue g_LastErrorMessage;
extern bool g_ErrorDisplayed;
