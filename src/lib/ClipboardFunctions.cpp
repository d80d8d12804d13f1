// The clipboard's text (the platform's clipboard, platform/PlatformDevice).
#include <string>

#include "core/RValue.h"
#include "lib/MiscFamilies.h"
#include "platform/PlatformDevice.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

void F_ClipboardHasText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, Platform_ClipboardHasText());
}

void F_ClipboardSetText(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // A null from the reader is swapped for an empty string, so the platform call gets a
    // terminated text either way.
    const char* text = QXGetString(args, 0);
    Platform_SetClipboardText(text ? text : "");
    SetReal(&result, 0);
}

// No text on the clipboard leaves the result as it was.
void F_ClipboardGetText(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The result is written only when the platform call reports success. An empty text that was
    // read successfully still becomes a string, and so differs from no text.
    std::string text;
    if (Platform_GetClipboardText(text)) QXCreateString(&result, text.c_str());
}

} // namespace

void AddClipboardFunctions()
{
    Function_Add("clipboard_has_text", F_ClipboardHasText, 0, true);
    // The setter reads args[0] without checking a count.
    Function_Add("clipboard_set_text", F_ClipboardSetText, 1, true);
    Function_Add("clipboard_get_text", F_ClipboardGetText, 0, true);
}
