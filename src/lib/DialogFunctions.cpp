// Messages, questions and text entry for game code. Every dialog is
// asynchronous: the call returns the request's id and the answer comes as
// the dialog event with a map that carries the same id. The blocking forms
// show a notice naming their asynchronous form instead.
#include <cstdio>
#include <string>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "debug/DebugCollectors.h"
#include "gfx/Window.h"
#include "lib/InteractionFunctions.h"
#include "platform/Dialogs.h"
#include "platform/PlatformModule.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// The window's caption titles the dialogs; until game code sets one, the
// runtime's own.
std::string Caption()
{
    const char* caption = GR_Window_Get_Caption();
    return caption ? caption : "Made with Solvane";
}

std::string TextOf(RValue* args, int index) { return STRING_RValueText(&args[index]); }

void F_ShowMessageASync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, InputQuery::ShowMessageASync(Caption().c_str(), TextOf(args, 0).c_str()));
    // The key or touch that led here is not seen again after the dialog.
    IO_Clear();
}

void F_ShowQuestionASync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(&result, InputQuery::QuestionAsync(Caption().c_str(), TextOf(args, 0).c_str()));
    IO_Clear();
}

void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string prompt = QXGetString(args, 0);
    SetReal(&result, InputQuery::InputAsync(Caption().c_str(), prompt.c_str(), TextOf(args, 1).c_str()));
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const std::string user = QXGetString(args, 0);
    const std::string password = QXGetString(args, 1);
    SetReal(&result, InputQuery::LoginASync(user.c_str(), password.c_str()));
}

void Deprecated(const char* name, const char* replacement)
{
    char text[256];
    snprintf(text, sizeof text, "'%s' has been deprecated on this platform.\nPlease use '%s' instead.", name,
             replacement);
    InputQuery::ShowMessageASync(Caption().c_str(), text);
    IO_Clear();
}

void F_ShowMessage(RValue&, CInstance*, CInstance*, int, RValue*) { Deprecated("show_message", "show_message_async"); }
void F_ShowQuestion(RValue&, CInstance*, CInstance*, int, RValue*)
{
    Deprecated("show_question", "show_question_async");
}
void F_GetString(RValue&, CInstance*, CInstance*, int, RValue*) { Deprecated("get_string", "get_string_async"); }
void F_GetInteger(RValue&, CInstance*, CInstance*, int, RValue*) { Deprecated("get_integer", "get_integer_async"); }

void F_ShowError(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string text = QXGetString(args, 0);
    (void)QXGetBool(args, 1);  // the abort flag changes nothing: the script ends
    if (fSuppressErrors) {
        if (g_Header.debugServicesOn) Debug_AddTag(1, "Show error");
        return;
    }
    // The text is the whole message, never a format.
    QXError("%s", text.c_str());
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*)
{
    DebugConsoleOutput("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    DebugConsoleOutput("load_info(str) not supported\n");
    SetReal(&result, 0);
}

// No file dialogs here: the name chosen is always empty.
void F_NoFileName(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    QXCreateString(&result, "");
    IO_Clear();
}

} // namespace

void AddDialogFunctions()
{
    Function_Add("show_message_async", F_ShowMessageASync, 1, true);
    Function_Add("show_question_async", F_ShowQuestionASync, 1, true);
    Function_Add("get_string_async", F_GetStringAsync, 2, true);
    Function_Add("get_integer_async", F_GetStringAsync, 2, true);
    Function_Add("get_login_async", F_GetLoginAsync, 2, true);
    Function_Add("show_message", F_ShowMessage, 1, true);
    Function_Add("show_question", F_ShowQuestion, 1, true);
    Function_Add("get_string", F_GetString, 2, true);
    Function_Add("get_integer", F_GetInteger, 2, true);
    Function_Add("show_error", F_ShowError, 2, true);
    Function_Add("show_info", F_ShowInfo, 0, true);
    Function_Add("load_info", F_LoadInfo, 1, true);
}

void AddFileDialogFunctions()
{
    Function_Add("get_open_filename", F_NoFileName, 2, true);
    Function_Add("get_save_filename", F_NoFileName, 2, true);
    Function_Add("get_open_filename_ext", F_NoFileName, 4, true);
    Function_Add("get_save_filename_ext", F_NoFileName, 4, true);
}
