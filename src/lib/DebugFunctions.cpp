#include "lib/DebugFunctions.h"
#include "lib/MiscFamilies.h"
#include "vm/FunctionTable.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/GameFile.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "debug/StandIns.h"
#include "lib/StringTemplates.h"
#include "vm/ArgumentReaders.h"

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
    // A string followed by values is a template: "{0}", "{1}", ... take the
    // values' texts, and "{{" and "}}" stand for single braces.
    if (argc >= 2 && args[0].kind == VALUE_STRING) {
        std::vector<const char*> texts(size_t(argc - 1));
        for (int i = 1; i < argc; ++i) texts[size_t(i - 1)] = QXGetString(args, i);
        RValue filled;
        SetUndefined(&filled);
        if (StringExpandPlaceholders(filled, QXGetString(args, 0), texts.data(), argc - 1, true))
            QXQBL_show_debug_message(&filled);
        RELEASE_RValue(&filled);
        return;
    }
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
