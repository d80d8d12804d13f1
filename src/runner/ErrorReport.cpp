/*
 * Turns a script error into text and decides whether script code may catch it. ShowAction collects
 * the header, the position and the call stack, then either throws them as a QXQBLException or
 * hands the text straight to Error_Show. An exception that leaves script code reaches CatchTop,
 * which offers it to the unhandled-exception handler, otherwise shows it through Error_Show, and
 * then ends the process. The core reaches these functions through the reporter that
 * ErrorReport_Install sets, so that must run before errors are raised.
 */
#include "runner/ErrorReport.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/link/DebugLink.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/FrameState.h"
#include "core/GameOptions.h"
#include "core/MainThread.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/ProcessExit.h"
#include "core/RefString.h"
#include "core/ValueText.h"
#include "gfx/StandIns.h"
#include "object/ObjectModule.h"
#include "platform/PlatformModule.h"
#include "room/RoomTable.h"
#include "runner/GameLife.h"
#include "runner/Startup.h"
#include "sequence/TimeLine.h"
#include "vm/ArgumentReaders.h"
#include "vm/DebugInfo.h"
#include "vm/ErrStream.h"
#include "vm/Interpreter.h"
#include "vm/StringResult.h"
#include "vm/UnhandledHandler.h"
#include "vm/VM.h"
#include "vm/VariableTable.h"

namespace {

const char* OrEmpty(const char* text) { return text ? text : ""; }
const char* OrUnknown(const char* text) { return text ? text : "unknown"; }

// A frame without its marker ends the call stack: damaged code unbalanced the
// stack, and what lies there is not a frame (the error being reported says
// so).
const VMFrameHeader* CheckedFrame(const uint8_t* frame)
{
    const auto* header = reinterpret_cast<const VMFrameHeader*>(frame);
    return header && header->marker == kFrameMarker ? header : nullptr;
}

// Code generated for an object's event is named after the object, the event
// and the action number; the digits at the end of the name give the action.
void TakeActionNumber(const char* name, int& actionNumber)
{
    // A name ending in "_12" sets the action number to 12. Names with another prefix or with no
    // digits at the end leave the caller's number as it was.
    if (!name || strncmp(name, "qbl_Object", 10) != 0) return;
    const char* end = name + strlen(name);
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    if (digits != end) actionNumber = atoi(digits);
}

// Line of the instruction at offset and the file name of its directive.
int LineAt(const VMBuffer* record, int offset, const char* source, std::string* file)
{
    char* name = nullptr;
    // Passing null for file skips the directive's name altogether. When a name does come back it
    // is a string to be released here, and without one *file keeps its old content.
    const int line = VM::DebugLineNumber(VM::DebugInfo(record, offset), source, file ? &name : nullptr);
    if (name) {
        *file = name;
        QXStrFree(name);
    }
    return line;
}

// One line per activation and per script frame in it, innermost first.
void BuildStackLines(VMExec* exec, std::vector<std::string>& lines, int& actionNumber)
{
    for (VMExec* e = exec; e; e = e->pPrev) {
        std::string file;
        int line = -1;
        // The activation's own line uses its current position; the frames below use the position
        // each call returns to. Code without a debug record is listed with line -1.
        if (VM_DebugRecord(e)) line = LineAt(VM_DebugRecord(e), e->curPos, VM_SourceText(e), &file);
        TErrStreamConsole text;
        text.Output("%s (line %d)", file.empty() ? OrUnknown(VM_CodeName(e)) : file.c_str(), line);
        lines.push_back(text.Text());

        // Must come before pFrame is read, as the walk below relies on the frames' headers.
        VM_CompleteFrames(e);
        for (const VMFrameHeader* h = CheckedFrame(e->pFrame); h && h->buffer;) {
            TErrStreamConsole frame;
            const char* const codeName = VM_CodeNameOf(h->code);
            if (const VMBuffer* record = VM_DebugRecordOf(h->code)) {
                const char* const source = VM_SourceTextOf(h->code);
                std::string callerFile;
                const int callerLine = LineAt(record, h->returnPosition, source, &callerFile);
                // Each further frame that names an object's event overwrites the number, so the
                // outermost one decides what the header shows.
                if (!callerFile.empty()) TakeActionNumber(callerFile.c_str(), actionNumber);
                const VMDebugInfo* info = VM::DebugInfo(record, h->returnPosition);
                frame.Output("%s (line %d) - %s", callerFile.empty() ? OrUnknown(codeName) : callerFile.c_str(),
                             callerLine, VM::DebugLine(info, source));
            } else {
                frame.Output("%s", OrUnknown(codeName));
            }
            lines.push_back(frame.Text());
            h = CheckedFrame(reinterpret_cast<const uint8_t*>(CallerFrameOf(h)));
        }
    }
}

std::string HeaderText(const char* message, int actionNumber)
{
    // On the stack: an error a game catches every step should not clear 32 KB
    // of heap each time. snprintf ends the text in every case.
    std::array<char, 32767> text;
    // The event type selects the wording: 100000 is a time line, -1 a shader compilation, where an
    // odd ShaderVorP means the fragment shader, and -2 room creation code. Any other type is
    // reported as an object's event. Text beyond 32766 characters is cut off.
    switch (Current_Event_Type) {
    case 100000:
        snprintf(text.data(), text.size(), "%sERROR in action number %d\nat time step%d of time line %s:\n%s", "",
                 actionNumber, Current_Event_Number, TimeLine_Name(Current_Object), message);
        break;
    case -1: {
        const char* kind = (ShaderVorP & 1) ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                            : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        snprintf(text.data(), text.size(), "%s%s\n\n\n%s\n", kind, OrEmpty(ShaderErrorName), message);
        break;
    }
    case -2:
        snprintf(text.data(), text.size(), "%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "",
                 OrEmpty(Room_Name(g_CurrentRoomIndex)), message);
        break;
    default: {
        const char* object = Object_Name(Current_Object);
        snprintf(text.data(), text.size(), "%sERROR in action number %d\nof %s for object %s:\n%s", "", actionNumber,
                 Get_Event_Name(Current_Event_Type, Current_Event_Number), object ? object : "<undefined>", message);
        break;
    }
    }
    return text.data();
}

} // namespace

namespace {
std::string g_ErrorDialogText;
}

void Code_Error::Create() { g_ErrorDialogText.clear(); }

int Code_Error::Show()
{
    // The box only: Error_Show logs the text once, as "ERROR!!! :: ", and
    // a copy here (and ShowMessage's "Solvane: " line) printed it thrice.
    ShowMessageSync(g_ErrorDialogText.c_str());
    // The constant makes ShowForm return true, which Error_Show takes as a request to abort.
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
            // A "\r\n" or "\n\r" pair counts as one line end, so the second character is skipped;
            // "\n\n" is not a pair and stays two line ends. Looking at p[1] is within bounds
            // because the terminator follows the last character.
            char pair = (c == '\r') ? '\n' : '\r';
            if (p[1] == pair) ++p;
            out += "\r\n";
        } else {
            out += c;
        }
    }
    g_ErrorDialogText = out;
    // A connected debugger sees the error while the game is held here.
    Debug_HoldAtError(text);
    return Code_Error::Show() != 0;
}

void Error_Show(const char* text, bool abort)
{
    // After an aborting error, later ones are dropped: no second box appears and the stored last
    // message stays that of the first.
    if (g_ErrorAborted) return;
    abort = abort || g_GameOptions.abortOnErrors;
    // Without the window, only the caller's flag or the abortOnErrors option can end the game;
    // otherwise the error is stored and logged and the function returns.
    if (!fNoErrorWindow) {
        if (g_GameOptions.displayErrors) {
            ShowForm(text, false);
            abort = true;
        } else {
            abort = ShowForm(text, true);
        }
    }
    IO_Clear();
    QXCreateString(&g_LastErrorMessage, text);
    if (!fSuppressErrors) ReleaseConsoleOutput("ERROR!!! :: %s\n", text);
    g_ErrorDisplayed = true;
    if (abort) {
        // Set before Terminate, so that an error raised while the game is being ended returns at
        // the top instead of starting the same work again.
        g_ErrorAborted = true;
        g_PendingRoom = ROOM_ABORTGAME;
        Terminate();
    }
}

namespace {

void ShowAction(const char* message, bool abort, bool doNotThrow)
{
    message = OrEmpty(message);
    VMExec* exec = pCurrentExec;
    // The index counts from 0 and the message from 1. This is the fallback when no code name on
    // the stack carries a number.
    int actionNumber = Current_Action_Index + 1;
    int line = -1;
    std::string file;
    std::vector<std::string> stack;
    if (exec) {
        if (VM_DebugRecord(exec)) {
            line = LineAt(VM_DebugRecord(exec), exec->curPos, VM_SourceText(exec), &file);
            TakeActionNumber(file.c_str(), actionNumber);
        }
        // Has to run before HeaderText, since it may still change actionNumber.
        BuildStackLines(exec, stack, actionNumber);
    }

    const std::string header = HeaderText(message, actionNumber);
    std::string longMessage = header + "\n";
    if (exec) {
        TErrStreamConsole at;
        if (VM_DebugRecord(exec)) {
            const VMDebugInfo* info = VM::DebugInfo(VM_DebugRecord(exec), exec->curPos);
            at.Output(" at %s (line %d) - %s\n", file.empty() ? OrUnknown(VM_CodeName(exec)) : file.c_str(), line,
                      VM::DebugLine(info, VM_SourceText(exec)));
        } else {
            at.Output("at %s\n", OrUnknown(VM_CodeName(exec)));
        }
        longMessage += at.Text();
    }

    // These errors cannot be thrown to script code: the caller forbade it, the variable lookup is
    // not set up, or another thread is running. They are shown at once, and unlike a throw this
    // returns to the caller.
    if (doNotThrow || !instanceVarLookup || !IsMainThread()) {
        Error_Show(longMessage.c_str(), abort);
        return;
    }
    std::vector<const char*> lines;
    lines.reserve(stack.size());
    // The pointers refer to the strings in stack, which must not change before the exception is
    // built.
    for (const std::string& s : stack) lines.push_back(s.c_str());
    const char* script = !file.empty() ? file.c_str() : OrUnknown(exec ? VM_CodeName(exec) : nullptr);
    // With no code running, the global object stands in for both self and other, and the script
    // name falls back to "unknown" with line -1.
    throw QXQBLException(exec ? exec->pSelf : pGlobal, exec ? exec->pOther : pGlobal, message, longMessage.c_str(),
                         script, line, lines.data(), int(lines.size()));
}

// "Warning! - code(line) : text" at the running code.
void Warning(const char* text)
{
    // Outside running code the output reads "<unknown>(0)". A warning is only printed and
    // execution goes on.
    const char* name = "<unknown>";
    int line = 0;
    if (VMExec* exec = pCurrentExec) {
        name = OrUnknown(VM_CodeName(exec));
        line = LineAt(VM_DebugRecord(exec), exec->curPos, VM_SourceText(exec), nullptr);
    }
    ReleaseConsoleOutput("Warning! - %s(%d) : %s\n", name, line, text);
}

// What the top level shows for a value nobody handled: an error framed by
// "#" lines with its call stack, any other value as its text.
void ReportUncaught(const QXQBLException& e)
{
    std::string text;
    if (const QXErrorRecord* error = e.Error()) {
        const std::string rule = std::string(92, '#') + "\n";
        // The long message built by ShowAction ends in a newline, so the closing rule starts on a
        // line of its own.
        text = rule + error->longMessage + rule;
        for (const std::string& line : error->stacktrace) text += line + "\n";
    } else {
        int capacity = 0;
        char* start = nullptr;
        char* cursor = nullptr;
        STRING_RValue(&cursor, &start, &capacity, e.GetExceptionObject());
        text = std::string(OrEmpty(start)) + "\n";
        // STRING_RValue leaves its text in a buffer that is released here, after the copy into
        // text.
        MemoryManager::Free(start);
    }
    Error_Show(text.c_str(), true);
}

void CatchTop(const QXQBLException& e)
{
    // An exit status of 1 stands unless the handler sets another; the same value goes into
    // ReturnCode and to the process exit.
    int status = 1;
    if (!UnhandledHandler_Call(e, status)) ReportUncaught(e);
    ReturnCode = status;
    // Quit can itself raise a script error. It is swallowed so that the process exit below is
    // still reached.
    try {
        Quit();
    } catch (const QXQBLException&) {
    }
    Runner_ExitProcess(status);
}

} // namespace

void ErrorReport_Install()
{
    ErrorReporter reporter;
    reporter.showAction = ShowAction;
    reporter.warning = Warning;
    reporter.catchTop = CatchTop;
    reporter.messageBox = ShowMessageSync;
    Error_SetReporter(reporter);
}
