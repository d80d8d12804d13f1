/*
 * Runs a typed console line against the script runtime and answers with text. SplitCommandLine
 * cuts the line into tokens that point into the caller's buffer, so that buffer has to outlive
 * them. ExecuteCommand looks the first token up as a function or script, then as a built-in
 * variable; RunCall turns the remaining tokens into values with ParseArgument and makes the call,
 * and a raised script error becomes printed text. BuildCandidates stands apart: it only reads the
 * name tables to offer completions.
 */
#include "debug/overlay/ConsoleCommands.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <unordered_set>

#include "core/Array.h"
#include "core/AssetKinds.h"
#include "core/Error.h"
#include "core/ErrorRecord.h"
#include "core/GameFile.h"
#include "core/NumberParse.h"
#include "core/ObjectBase.h"
#include "core/ProcessExit.h"
#include "core/RValue.h"
#include "core/TextBuffer.h"
#include "core/VariableSlots.h"
#include "vm/BuiltinCall.h"
#include "vm/BuiltinVariables.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"
#include "vm/StringResult.h"

namespace {

std::string ValueText(const RValue* value)
{
    StringBuffer buffer;
    StringBuffer_AppendRValue(&buffer, value);
    std::string text = buffer.text ? std::string(buffer.text, size_t(buffer.length)) : std::string();
    FreeTextBuffer(&buffer);
    return text;
}

// The error's message and stack lines as the console shows them.
std::string ErrorText(const QXQBLException& e)
{
    std::string text = "ERROR : ";
    if (const QXErrorRecord* record = e.Error()) {
        text += record->message;
        text += "\n";
        for (const std::string& line : record->stacktrace) text += line + "\n";
        return text;
    }
    // A thrown value: a struct's "message" and "stacktrace" when they are
    // texts, anything else shows nothing.
    const RValue* thrown = e.GetExceptionObject();
    // The null test matters because the member lookups below go straight into the object.
    if ((thrown->kind & KIND_MASK) != VALUE_OBJECT || !thrown->pObj) return text + "\n";
    QXObjectBase* object = thrown->pObj;
    const int messageSlot = Code_Variable_Find_Slot_From_Name(object, "message");
    RValue message;
    // A negative slot means the struct has no such member, so the read is tried only from slot 0
    // up.
    if (messageSlot >= 0 && Variable_GetValue_Direct(object, messageSlot, ARRAY_INDEX_NO_INDEX, &message, false, false) &&
        (message.kind & KIND_MASK) == VALUE_STRING)
        text += ValueText(&message);
    RELEASE_RValue(&message);
    text += "\n";
    const int stackSlot = Code_Variable_Find_Slot_From_Name(object, "stacktrace");
    RValue stack;
    if (stackSlot >= 0 && Variable_GetValue_Direct(object, stackSlot, ARRAY_INDEX_NO_INDEX, &stack, false, false) &&
        (stack.kind & KIND_MASK) == VALUE_ARRAY && stack.pRefArray) {
        // An entry that is not text still adds its line end, so the printed line count matches the
        // array's length.
        for (int32_t i = 0; i < stack.pRefArray->m_length; ++i) {
            const RValue& line = stack.pRefArray->m_pItems[i];
            if ((line.kind & KIND_MASK) == VALUE_STRING) text += ValueText(&line);
            text += "\n";
        }
    }
    RELEASE_RValue(&stack);
    return text;
}

// Calls through script_execute, so built-in functions and scripts share one path. The index takes
// the place of the command name: the tokens foo, 3 and "a b" become the arguments index, 3 and a
// b, with argc 3. There must be at least one token, because args[0] is written unconditionally.
std::string RunCall(int callIndex, const std::vector<char*>& tokens)
{
    const int scriptExecute = Function_Find("script_execute");
    if (scriptExecute < 0 || scriptExecute >= g_FunctionCount) return "ERROR : unhandled exception\n";
    const RFunction& f = g_pFunctions[scriptExecute];
    const int argc = int(tokens.size());
    std::vector<RValue> args(tokens.size());
    for (RValue& a : args) SetUndefined(&a);
    SetReal(&args[0], double(callIndex));
    for (size_t i = 1; i < tokens.size(); ++i) ParseArgument(tokens[i], &args[i]);
    RValue result;
    SetUndefined(&result);
    std::string output;
    // The global object stands in as both self and other, as a console command runs from no
    // instance.
    auto* global = reinterpret_cast<CInstance*>(pGlobal);
    try {
        RunBuiltin(f.f_routine, f.f_argnumb, result, global, global, argc, args.data());
        output = ValueText(&result) + "\n";
    } catch (const QXQBLException& e) {
        output = ErrorText(e) + "\n";
    } catch (const RunnerProcessExit&) {
        // A command that ends the game ends it: the unwinding goes on.
        for (RValue& a : args) RELEASE_RValue(&a);
        // Released here as well because the rethrow skips the releases at the end. This handler
        // also has to stay ahead of the catch-all, which would otherwise turn a game exit into an
        // error text.
        RELEASE_RValue(&result);
        throw;
    } catch (...) {
        output = "ERROR : unhandled exception\n";
    }
    for (RValue& a : args) RELEASE_RValue(&a);
    RELEASE_RValue(&result);
    return output;
}

// A null name matches nothing, while an empty word matches any name that is not null.
bool Contains(const char* name, const char* word) { return name && std::strstr(name, word) != nullptr; }

bool PlainText(const char* text)
{
    for (const char* p = text; *p; ++p)
        if (*p == ' ' || *p == '\r' || *p == '\n' || *p == '@') return false;
    return true;
}

} // namespace

std::vector<char*> SplitCommandLine(char* text)
{
    std::vector<char*> tokens;
    if (!text) return tokens;
    char* p = text;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
        // Trailing whitespace ends the scan here instead of adding an empty token.
        if (!*p) break;
        tokens.push_back(p);
        bool quoted = false;
        // A quote left open runs its token to the end of the text. The cast keeps bytes from 0x80
        // up from reaching isspace as negative numbers, which is undefined.
        while (*p && (quoted || !std::isspace(static_cast<unsigned char>(*p)))) {
            if (*p == '"') quoted = !quoted;
            ++p;
        }
        // Overwrites the whitespace and steps past it. At the end of the text the existing
        // terminator serves, and not stepping keeps p inside the buffer.
        if (*p) *p++ = '\0';
    }
    return tokens;
}

// The first matching reading wins, so the order of the tests is part of the behaviour. Quotes
// force text: "12" in quotes stays a string, while a bare 12 becomes a number unless an asset has
// that name.
void ParseArgument(const char* token, RValue* out)
{
    SetUndefined(out);
    if (!token) return;
    const size_t length = std::strlen(token);
    if (token[0] == '"') {
        // Without its first and last characters (a lone quote gives "").
        const std::string inner = length >= 2 ? std::string(token + 1, length - 2) : std::string();
        QXSetString(out, inner.c_str());
        return;
    }
    if (std::strcmp(token, "global") == 0) {
        if (pGlobal) SetObject(out, pGlobal);
        return;
    }
    int32_t kind = 0;
    const int32_t asset = ResourceGetTypeIndex(token, &kind);
    if (asset >= 0) {
        SetReal(out, double(asset));
        return;
    }
    if (std::strcmp(token, "true") == 0 || std::strcmp(token, "false") == 0) {
        // The token is one of the two words by now, so its first letter decides.
        SetBool(out, token[0] == 't');
        return;
    }
    double number = 0;
    if (tryParseDouble(token, number)) {
        SetReal(out, number);
        return;
    }
    QXSetString(out, token);
}

// Functions and scripts are tried before built-in variables. For a variable the tokens after the
// name are ignored, so this path reads and never assigns.
std::string ExecuteCommand(const std::vector<char*>& tokens)
{
    if (tokens.empty()) return std::string();
    const char* name = tokens[0];
    int callIndex = -1;
    if (!Code_Function_Find(name, &callIndex)) callIndex = Script_Find_Id(name);
    if (callIndex < 0) {
        const int slot = Variable_BuiltIn_Find(name);
        // The slot counts only if it is in range and carries exactly the typed name.
        if (slot < 0 || slot >= Variable_BuiltIn_Count() || std::strcmp(Variable_BuiltIn_Find_Name(slot), name) != 0)
            return std::string("ERROR : unknown command \"") + name + "\"\n";
        RValue value;
        SetUndefined(&value);
        std::string text;
        try {
            // An instance's built-in read on the global struct would read a
            // struct as an instance: those are read with no instance.
            Variable_BuiltIn_Get(slot, slot >= nStartGlobalVariables ? pGlobal : nullptr, 0, &value);
            text = ValueText(&value) + "\n";
        } catch (const QXQBLException& e) {
            text = ErrorText(e) + "\n";
        }
        RELEASE_RValue(&value);
        return text;
    }
    return RunCall(callIndex, tokens);
}

void BuildCandidates(const char* word, std::vector<const char*>& out)
{
    out.clear();
    if (!word) return;
    for (int i = 0; i < g_FunctionCount; ++i) {
        const char* name = g_pFunctions[i].f_name;
        // Skips names with "@" as first or second character. Testing name[0] first keeps an empty
        // name from being read past its terminator.
        if (!name || name[0] == '@' || (name[0] && name[1] == '@')) continue;
        if (Contains(name, word)) out.push_back(name);
    }
    for (int i = 0; i < Variable_BuiltIn_Count(); ++i) {
        const char* name = builtin_variables[i].name;
        if (Contains(name, word)) out.push_back(name);
    }
    for (const int32_t index : Asset_List(ASSET_OBJECT)) {
        const char* name = ResourceGetName(index, ASSET_OBJECT);
        if (Contains(name, word)) out.push_back(name);
    }
    // Compares by content, not by pointer, so a string-table text equal to a name already listed
    // is not offered twice.
    std::unordered_set<std::string_view> listed(out.begin(), out.end());
    for (uint32_t i = 0; g_pStringOffsets && i < g_StringCount; ++i) {
        uint32_t offset;
        std::memcpy(&offset, g_pStringOffsets + i, sizeof offset);
        // The offset leads to four bytes that come before the text, hence the range check on them
        // and the + 4 below.
        if (offset == 0 || !GameData_Contains(offset, 4)) continue;
        const char* text = GameData_String(offset + 4);
        if (!text || !Contains(text, word) || !PlainText(text)) continue;
        if (listed.insert(text).second) out.push_back(text);
    }
    const size_t wordLength = std::strlen(word);
    // For the word "draw", draw_text comes before the longer draw_sprite, and my_draw follows both
    // because it only contains the word.
    std::stable_sort(out.begin(), out.end(), [&](const char* a, const char* b) {
        const bool aStarts = std::strncmp(a, word, wordLength) == 0, bStarts = std::strncmp(b, word, wordLength) == 0;
        if (aStarts != bStarts) return aStarts;
        const size_t la = std::strlen(a), lb = std::strlen(b);
        if (la != lb) return la < lb;
        return std::strcmp(a, b) < 0;
    });
}
