/*
 * Carries errors, warnings and messages to the handlers in g_Reporter, and implements the
 * exception that holds either a thrown value or an error's texts. QXErrorC passes through QXError,
 * which formats the text and hands it to Error_Show_Action. Error_SetReporter has to come before
 * any of these: an error, warning or caught exception without its handler is printed to the
 * release console and ends the process. ShowMessage alone can do without one.
 */
#include "core/Error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "core/ErrorRecord.h"

bool fSuppressErrors = false;
bool g_CodeErrorOccurred = false;
bool g_ErrorAborted = false;
int ReturnCode = 0;
bool fNoErrorWindow = false;
bool ForceErrorOnWarning = false;
RValue g_LastErrorMessage = {{0}, 0, VALUE_UNDEFINED};
bool g_ErrorDisplayed = false;

namespace {

ErrorReporter g_Reporter = {};

const char* OrEmpty(const char* text) { return text ? text : ""; }

// An error raised before start-up installed the reporter has nowhere to go.
[[noreturn]] void NoReporter(const char* text)
{
    ReleaseConsoleOutput("ERROR!!! :: %s\n(raised before the error reporter was installed)\n", OrEmpty(text));
    abort();
}

} // namespace

void Error_SetReporter(const ErrorReporter& reporter) { g_Reporter = reporter; }

// An exception made from a value has no error record, so what() answers an empty text for it.
QXQBLException::QXQBLException(const RValue& value)
{
    SetUndefined(&m_value);
    ASSIGN_RValue(&m_value, &value);
}

QXQBLException::QXQBLException(QXObjectBase*, QXObjectBase*, const char* message, const char* longMessage,
                               const char* script, int line, const char* const* stackLines, int stackCount)
{
    // The error struct needs the struct runtime: until then the texts travel
    // as they are and the value stays undefined.
    SetUndefined(&m_value);
    auto record = std::make_shared<QXErrorRecord>();
    record->message = OrEmpty(message);
    record->longMessage = OrEmpty(longMessage);
    record->script = OrEmpty(script);
    record->line = line;
    // Null entries become empty strings, so the trace keeps its length and order.
    for (int i = 0; i < stackCount; ++i) record->stacktrace.emplace_back(OrEmpty(stackLines[i]));
    m_error = std::move(record);
}

// Copies share one error record through the shared pointer, while each holds its own m_value and
// releases it in its destructor.
QXQBLException::QXQBLException(const QXQBLException& other) : m_error(other.m_error)
{
    SetUndefined(&m_value);
    ASSIGN_RValue(&m_value, &other.m_value);
}

QXQBLException& QXQBLException::operator=(const QXQBLException& other)
{
    if (this != &other) {
        ASSIGN_RValue(&m_value, &other.m_value);
        m_error = other.m_error;
    }
    return *this;
}

QXQBLException::~QXQBLException() { RELEASE_RValue(&m_value); }

// The pointer belongs to the record and is good only while some exception still holds it.
const char* QXQBLException::what() const { return m_error ? m_error->longMessage.c_str() : ""; }

void ShowMessage(const char* text)
{
    DebugConsoleOutput("Solvane: %s\n", text);
    if (g_Reporter.messageBox) g_Reporter.messageBox(text);
}

void Error_Show_Action(const char* message, bool abort, bool doNotThrow)
{
    if (!g_Reporter.showAction) NoReporter(message);
    g_Reporter.showAction(message, abort, doNotThrow);
}

void QXError(const char* format, ...)
{
    // A suppressed error leaves only this flag behind: nothing is formatted or shown, and the flag
    // is not cleared here.
    if (fSuppressErrors) {
        g_CodeErrorOccurred = true;
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and stay terminated.
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Error_Show_Action(text, false, false);
}

// The text is the message itself: a "%" in it is not a format.
void QXErrorC(const char* text) { QXError("%s", OrEmpty(text)); }

void QXWarning(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // A warning raised to an error takes QXError's path, so fSuppressErrors can silence it too.
    if (ForceErrorOnWarning) {
        QXErrorC(text);
        return;
    }
    if (!g_Reporter.warning) NoReporter(text);
    g_Reporter.warning(text);
}

void QXCatchQBLException(const QXQBLException& e)
{
    if (!g_Reporter.catchTop) NoReporter(e.what());
    g_Reporter.catchTop(e);
    abort();  // the handler ends the process itself
}
