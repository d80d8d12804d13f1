/*
 * Prints debug messages for game code and controls the debug overlay. A message is either one
 * value turned into text or a template filled from further values; both end in
 * QXQBL_show_debug_message, which prints through Print and adds a debug tag when the debug
 * services are on. The overlay functions draw nothing themselves: they set the flags and settings
 * that GraphicsPerf holds, and these stay in force between calls. AddDebugFunctions registers all
 * of this, together with debug_event and the call stack function.
 */
#include "lib/DebugFunctions.h"
#include "lib/MiscFamilies.h"
#include "vm/FunctionTable.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RunSwitches.h"
#include "core/ValueText.h"
#include "debug/GraphicsPerf.h"
#include "debug/DebugCollectors.h"
#include "lib/StringTemplates.h"
#include "vm/ArgumentReaders.h"
#include "vm/CallStack.h"

namespace {

// The console formats each call into 1024 bytes: a text with its line end
// fits when it is 1022 bytes or shorter; longer ones go out in 1023-byte
// pieces without line ends, cut without regard to character boundaries.
constexpr size_t kWhole = 1022;
constexpr size_t kPiece = 1023;

void Print(const char* text)
{
    const size_t length = strlen(text);
    if (length <= kWhole) {
        DebugConsoleOutput("%s\n", text);
        return;
    }
    char piece[kPiece + 1];
    size_t at = 0;
    // With 2500 bytes, two pieces of 1023 go out and the remaining 454 follow with the line end.
    // If nothing remains, the last call prints just the line end.
    while (length - at > kWhole) {
        const size_t n = length - at < kPiece ? length - at : kPiece;
        memcpy(piece, text + at, n);
        piece[n] = '\0';
        // Passed through "%s" so that percent signs in a message are printed as they are.
        DebugConsoleOutput("%s", piece);
        at += n;
    }
    DebugConsoleOutput("%s\n", text + at);
}

} // namespace

// Strings are taken as they stand, and other kinds are turned into text by STRING_RValue. The text
// is copied into a std::string, so the conversion buffer can be freed before printing.
void QXQBL_show_debug_message(const RValue* value)
{
    std::string text;
    if (value->kind == VALUE_STRING) {
        const RefString* record = value->pRefString;
        // A string value without a record or without text prints as an empty line.
        text = (record && record->m_thing) ? record->m_thing : "";
    } else {
        int capacity = 256;
        char* start = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
        char* cursor = start;
        // All three variables are passed by address and may be changed by the call. The text is
        // therefore read from start afterwards, and start is what gets freed.
        STRING_RValue(&cursor, &start, &capacity, value);
        text = start;
        MemoryManager::Free(start);
    }
    Print(text.c_str());
    if (g_Header.debugServicesOn) Debug_AddTag(1, "%s", text.c_str());
}

namespace {

// Fills the template with the texts and prints the result.
void ShowFilled(const char* templateText, const std::vector<const char*>& texts)
{
    // Made undefined first, so that the release below has a valid value to work on even when the
    // expansion fails. In that case nothing is printed.
    RValue filled;
    SetUndefined(&filled);
    if (StringExpandPlaceholders(filled, templateText, texts.data(), int(texts.size()), true))
        QXQBL_show_debug_message(&filled);
    RELEASE_RValue(&filled);
}

// An argument passed as undefined counts as left out, so game code can skip one and still give a
// later one.
bool Given(int argc, RValue* args, int index) { return argc > index && args[index].Kind() != VALUE_UNDEFINED; }

} // namespace

void F_ShowDebugMessage(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    if (argc < 1) return;
    // A string followed by values is a template: "{0}", "{1}", ... take the
    // values' texts, and "{{" and "}}" stand for single braces.
    if (argc >= 2 && args[0].kind == VALUE_STRING) {
        // Shifted by one against the arguments: args[1] fills "{0}" and args[2] fills "{1}".
        std::vector<const char*> texts(size_t(argc - 1));
        for (int i = 1; i < argc; ++i) texts[size_t(i - 1)] = QXGetString(args, i);
        ShowFilled(QXGetString(args, 0), texts);
        return;
    }
    // Reached with a single argument, or when the first of several is not a string; further values
    // are then ignored.
    switch (args[0].Kind()) {
    case VALUE_STRING:
    case VALUE_REAL:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        QXQBL_show_debug_message(&args[0]);
        return;
    default:
        // Kinds without a text form: the string reader reports them.
        QXGetString(args, 0);
        return;
    }
}

// Like the template form of show_debug_message, but the values come from an array: its element 0
// fills "{0}". A wrong argument raises an error and prints nothing.
void F_ShowDebugMessageExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        QXError("show_debug_message_ext :: argument 0 is not a string");
        return;
    }
    if (argc < 2 || args[1].Kind() != VALUE_ARRAY || !args[1].pRefArray) {
        QXError("show_debug_message_ext :: argument 1 is not an array");
        return;
    }
    RefDynamicArrayOfRValue* array = args[1].pRefArray;
    std::vector<const char*> texts(size_t(array->m_length));
    for (int32_t i = 0; i < array->m_length; ++i) texts[size_t(i)] = QXGetString(array->m_pItems, i);
    ShowFilled(QXGetString(args, 0), texts);
}

// Looks at the bit for the whole overlay only. Windows that keep their own bits while it is closed
// do not count as open.
void F_IsDebugOverlayOpen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBool(&result, (GraphicsPerf::ms_DisplayFlags & kOverlayWhole) != 0);
}

void F_ShowDebugOverlay(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    const unsigned opened = kOverlayWhole | kOverlayFrameRate;
    if (QXGetBool(args, 0)) {
        GraphicsPerf::ms_DisplayFlags |= opened;
        // The overlay opens minimised unless argument 1 is given as false, which clears the frame
        // rate window's bit again below.
        GraphicsPerf::ms_MinimisedFlags |= opened;
    } else {
        // The windows keep their own bits, so opening again restores them.
        GraphicsPerf::ms_DisplayFlags &= ~kOverlayWhole;
    }
    if (Given(argc, args, 1)) {
        if (QXGetBool(args, 1)) GraphicsPerf::ms_MinimisedFlags |= opened;
        else GraphicsPerf::ms_MinimisedFlags &= ~kOverlayFrameRate;
    }
    if (Given(argc, args, 2)) {
        const double scale = QXGetReal(args, 2);
        // Limited to 0.5 to 4. The comparisons are arranged so that NaN fails both and ends at
        // 0.5; the alpha below ends at 0 in the same way.
        GraphicsPerf::ms_frameScale = scale >= 4.0 ? 4.0f : scale > 0.5 ? float(scale) : 0.5f;
    }
    if (Given(argc, args, 3)) {
        const double alpha = QXGetReal(args, 3);
        GraphicsPerf::ms_debugAlpha = alpha >= 1.0 ? 1.0f : alpha > 0.0 ? float(alpha) : 0.0f;
    }
    // Unlike scale and alpha, which keep their last setting when left out, the two gamepad
    // settings return to true and -1 on each such call.
    GraphicsPerf::ms_debugGamepadEnable = Given(argc, args, 4) ? QXGetBool(args, 4) : true;
    GraphicsPerf::ms_debugGamepadIndex = Given(argc, args, 5) ? QXGetInt32(args, 5) : -1;
}

// Opening the log also opens the overlay that contains it. Closing it clears both bits, so
// is_debug_overlay_open then gives false, while the frame rate bit keeps its state.
void F_ShowDebugLog(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetUndefined(&result);
    const unsigned log = kOverlayWhole | kOverlayLog;
    if (QXGetBool(args, 0)) GraphicsPerf::ms_DisplayFlags |= log;
    else GraphicsPerf::ms_DisplayFlags &= ~log;
}

// The functions registered with -1 are those that accept a varying number of arguments and look at
// argc themselves.
void AddDebugFunctions()
{
    Function_Add("show_debug_message", F_ShowDebugMessage, -1, true);
    Function_Add("show_debug_message_ext", F_ShowDebugMessageExt, 2, true);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, -1, true);
    Function_Add("is_debug_overlay_open", F_IsDebugOverlayOpen, 0, true);
    Function_Add("show_debug_log", F_ShowDebugLog, 1, true);
    Function_Add("debug_event", F_DebugEvent, -1, true);
    Function_Add("debug_get_callstack", F_VMGetCallStack, 0, true);
}
