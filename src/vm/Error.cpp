/*
 * Reports script errors and ends the game when one is fatal. QXError formats the text and hands it
 * to Error_Show, which passes it through ShowForm and Code_Error::Show to the message box, logs it
 * and, on abort, calls Terminate. QXCatchQBLException takes the same path with abort forced, then
 * quits and exits the process. g_ErrorAborted is shared state that silences later reports once an
 * abort has begun.
 */
#include "vm/Error.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/PlatformModule.h"
#include "runner/FrameLoop.h"
#include "runner/GameOptions.h"
#include "runner/ProcessExit.h"
#include "runner/Startup.h"

bool fSuppressErrors = false;
bool g_CodeErrorOccurred = false;
bool g_ErrorAborted = false;
int ReturnCode = 0;
bool fNoErrorWindow = false;

namespace {
std::string g_ErrorDialogText;
std::string g_LastErrorMessage;
bool g_ErrorDisplayed = false;
}

void ShowMessage(const char* text)
{
    DebugConsoleOutput("Solvane: %s\n", text);
    ShowMessageSync(text);
}

void Code_Error::Create() { g_ErrorDialogText.clear(); }

int Code_Error::Show()
{
    if (!g_ErrorDialogText.empty()) {
        DebugConsoleOutput("%s", g_ErrorDialogText.c_str());
        ShowMessage(g_ErrorDialogText.c_str());
    } else {
        ShowMessage("");
    }
    return 1;
}

bool ShowForm(const char* text, bool)
{
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '\t') {
            out.append(7, ' ');
        } else if (c == '\r' || c == '\n') {
            // Either order of CR and LF counts as one break, but two equal characters count as
            // two, so "\n\n" keeps its blank line.
            char pair = (c == '\r') ? '\n' : '\r';
            if (p[1] == pair) ++p;
            out += "\r\n";
        } else {
            out += c;
        }
    }
    g_ErrorDialogText = out;
    return Code_Error::Show() != 0;
}

void Error_Show(const char* text, bool abort)
{
    if (g_ErrorAborted) return;
    abort = abort || g_GameOptions.abortOnErrors;
    if (!fNoErrorWindow) {
        if (g_GameOptions.displayErrors) {
            ShowForm(text, false);
            abort = true;
        } else {
            abort = ShowForm(text, true);
        }
    }
    IO_Clear();
    g_LastErrorMessage = text;
    if (!fSuppressErrors) ReleaseConsoleOutput("ERROR!!! :: %s\n", text);
    g_ErrorDisplayed = true;
    if (abort) {
        // Set before Terminate, so an error reported during it returns at once.
        g_ErrorAborted = true;
        g_PendingRoom = -400;
        Terminate();
    }
}

void QXError(const char* format, ...)
{
    if (fSuppressErrors) {
        // The caller carries on after this return, so the flag is what tells it of the error.
        g_CodeErrorOccurred = true;
        return;
    }
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Before the variable tables exist there is no script to throw into:
    // the error is shown directly.
    std::string longMessage = std::string(text) + "\n";
    Error_Show(longMessage.c_str(), false);
}

void QXCatchQBLException(const QXQBLException& e)
{
    std::string text = std::string(92, '#') + "\n" + e.message + std::string(92, '#') + "\n";
    Error_Show(text.c_str(), true);
    ReturnCode = 1;
    // A script exception out of Quit is swallowed so that the process exit below is still reached.
    try {
        Quit();
    } catch (const QXQBLException&) {
    }
    Runner_ExitProcess(ReturnCode);
}
