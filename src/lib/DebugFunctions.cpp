#include "lib/DebugFunctions.h"
#include "lib/MiscFamilies.h"
#include "vm/FunctionTable.h"

#include <cstring>
#include <string>

#include "core/ArgumentReaders.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "debug/DebugLink.h"
#include "runner/GameData.h"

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
    while (length - at > kWhole) {
        const size_t n = length - at < kPiece ? length - at : kPiece;
        memcpy(piece, text + at, n);
        piece[n] = '\0';
        DebugConsoleOutput("%s", piece);
        at += n;
    }
    DebugConsoleOutput("%s\n", text + at);
}

} // namespace

void QXQBL_show_debug_message(const RValue* value)
{
    std::string text;
    if (value->kind == VALUE_STRING) {
        const RefString* record = value->pRefString;
        text = (record && record->m_thing) ? record->m_thing : "";
    } else {
        int capacity = 256;
        char* start = static_cast<char*>(MemoryManager::Alloc(uint64_t(capacity), __FILE__, __LINE__, true));
        char* cursor = start;
        STRING_RValue(&cursor, &start, &capacity, value);
        text = start;
        MemoryManager::Free(start);
    }
    Print(text.c_str());
    if (g_Header.debugServicesOn) Debug_AddTag(1, "%s", text.c_str());
}

void F_ShowDebugMessage(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    if (argc < 1) return;
    // The template form (a string with further arguments) comes with string
    // placeholders; until then the first argument is printed.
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

void AddDebugFunctions() { Function_Add("show_debug_message", F_ShowDebugMessage, -1, true); }
