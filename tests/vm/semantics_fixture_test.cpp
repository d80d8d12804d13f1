// The snippet runner of SemanticsFixture.h, and a check of its transcripts.
#include "SemanticsFixture.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "InterpreterFixture.h"
#include "core/Array.h"
#include "core/NumberParse.h"
#include "core/ObjectBase.h"
#include "gamedata/asm/Assembler.h"
#include "gamedata/asm/Disassembler.h"
#include "gamedata/description/Description.h"
#include "object/Instance.h"
#include "room/InstanceCommands.h"
#include "vm/StringResult.h"
#include "vm/VariableTable.h"

namespace semantics {

namespace {

std::string Number(double d)
{
    char text[64];
    // Without a precision, to_chars writes the shortest text that reads back as the same double,
    // so two different values never look alike in a transcript. It adds no terminator, so r.ptr
    // marks the end.
    const auto r = std::to_chars(text, text + sizeof text, d);
    return std::string(text, r.ptr);
}

// Puts the kind before the value, so that int32 7 and real 7 differ in a transcript. A null string
// body reads as empty text and a null array as length -1, so a damaged value is reported without a
// crash.
std::string Describe(const RValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: return "real " + Number(v.val);
    case VALUE_BOOL: return "bool " + Number(v.val);
    case VALUE_INT32: return "int32 " + std::to_string(v.v32);
    case VALUE_INT64: return "int64 " + std::to_string(v.v64);
    case VALUE_STRING:
        return std::string("string \"") + (v.pRefString && v.pRefString->m_thing ? v.pRefString->m_thing : "") + "\"";
    case VALUE_ARRAY: return "array of " + std::to_string(v.pRefArray ? Array_GetLength(v.pRefArray) : -1);
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_NULL: return "null";
    case VALUE_UNSET: return "unset";
    case VALUE_PTR: return "ptr " + std::to_string(v.v64);
    case VALUE_OBJECT: return "struct";
    case VALUE_REF: {
        char text[48];
        // The high half is printed in hexadecimal and the low half as a signed int32:
        // 0x0000000500000007 becomes "ref 0x5 7".
        snprintf(text, sizeof text, "ref 0x%X %d", unsigned(uint64_t(v.v64) >> 32), int32_t(uint32_t(v.v64)));
        return text;
    }
    default: return "kind " + std::to_string(v.Kind());
    }
}

// The arguments every case gets (see SemanticsFixture.h).
std::vector<RValue> MakeArguments()
{
    // The cases address these slots by number as arg.0 to arg.8, so changing the order or a value
    // changes what many expected lines mean. A fresh set is built for each case, which keeps one
    // case's writes from the next.
    std::vector<RValue> args(9);
    SetInt32(&args[0], 7);
    SetInt64(&args[1], 5);
    SetBool(&args[2], true);
    args[3].pRefArray = ARRAY_RefAlloc();
    args[3].flags = 0;
    args[3].kind = VALUE_ARRAY;
    for (int i = 0; i < 3; ++i) {
        RValue item;
        SetReal(&item, 10.0 * (i + 1));
        SET_RValue_Array(&args[3], &item, nullptr, i);
    }
    SetUndefined(&args[4]);
    QXSetInstance(&args[5]);
    RValue pointee;
    // The slot holds the bare object pointer and pointee ends with this function, so
    // ReleaseArguments has to free the object through args[6].
    args[6].ptr = QXSetInstance(&pointee);
    args[6].flags = 0;
    args[6].kind = VALUE_PTR;
    args[7].v64 = 0;
    args[7].flags = 0;
    args[7].kind = VALUE_NULL;
    SetRef(&args[8], 0x1000005, 100000);
    return args;
}

// The two objects are freed through their slots first, and only then does the loop release the
// values themselves.
void ReleaseArguments(std::vector<RValue>& args)
{
    QXObjectBase::Free(args[5].pObj, false);
    QXObjectBase::Free(static_cast<QXObjectBase*>(args[6].ptr), false);
    for (RValue& a : args) RELEASE_RValue(&a);
}

// Debug-console text split into lines.
struct Capture {
    std::vector<std::string>* lines = nullptr;
    // Holds text after the last line break, since one line may arrive in several calls. Adding
    // "a\nb\nc" yields the lines a and b and keeps c here until more text or Flush comes.
    std::string pending;
    void Add(const char* text)
    {
        pending += text;
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            lines->push_back(pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    }
    void Flush()
    {
        if (!pending.empty()) lines->push_back(pending);
        pending.clear();
    }
};
// pOutputFunc is a plain function pointer, so the lambda set in RunCase cannot capture anything
// and reaches the running case's Capture through this global.
Capture* g_capture = nullptr;

// Used in the failure message of Check, so code that does not assemble gives the error text in
// place of a listing and does not throw.
std::string Listing(const std::string& code)
{
    try {
        return solvane::gamedata::assembly::Listing(solvane::gamedata::assembly::AssembleText(code).words);
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string Entry(const std::string& name, const std::string& statements, const std::string& code)
{
    return "  entry \"" + name + "\" {\n    " + statements + "\n    asm {\n" + code + "\n    }\n  }\n";
}

// The expected line with each "{name}" replaced by the slot of that
// variable, and "{builtins}" by the number of built-in variables.
std::string WithSlots(std::string line)
{
    // Each round replaces one pair of braces with digits, so the loop ends; a brace that is never
    // closed stops it and stays in the line. If x has slot 3, "a {x} b" becomes "a 3 b".
    for (size_t open; (open = line.find('{')) != std::string::npos;) {
        const size_t close = line.find('}', open);
        if (close == std::string::npos) break;
        const std::string name = line.substr(open + 1, close - open - 1);
        const int value =
            name == "builtins" ? Variable_BuiltIn_Count() : Code_Variable_Find_Slot_From_Name(nullptr, name.c_str());
        line.replace(open, close - open + 1, std::to_string(value));
    }
    return line;
}

std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    return all;
}

// One case's run: its transcript.
std::vector<std::string> RunCase(int entry, const Setting& setting)
{
    const Selves selves = setting.selves;
    std::vector<std::string> transcript;
    Capture capture;
    capture.lines = &transcript;
    g_capture = &capture;
    void (*savedOutput)(const char*) = pOutputFunc;
    pOutputFunc = [](const char* text) { g_capture->Add(text); };

    QXObjectBase* self = nullptr;
    QXObjectBase* other = nullptr;
    RValue holders[2];
    if (selves == Selves::Global) {
        self = other = pGlobal;
    } else if (selves == Selves::Structs) {
        self = QXSetInstance(&holders[0]);
        other = QXSetInstance(&holders[1]);
    } else if (selves == Selves::Instance) {
        CInstance* instance = Command_Create_Depth(0, 10.0f, 20.0f, 0, nullptr, nullptr);
        if (instance && setting.prepareSelf) setting.prepareSelf(instance);
        self = instance;
        other = pGlobal;
    }
    std::vector<RValue> args = MakeArguments();
    auto code = std::make_unique<CCode>(uint32_t(entry), false);
    RValue result;
    result.v64 = 0;
    result.flags = 0;
    // Unset marks that the code returned nothing. Starting from undefined would make that look the
    // same as a returned undefined.
    result.kind = VALUE_UNSET;
    std::string error;
    try {
        VM::Exec(code.get(), self, other, &result, nullptr, int(args.size()), args.data(), 0, nullptr);
    } catch (const QXQBLException& e) {
        // Error() is null when the script threw a value of its own; that value is then described
        // in place of a message.
        error = e.Error() ? e.Error()->message : "thrown " + Describe(*e.GetExceptionObject());
    } catch (const std::exception& e) {
        error = std::string("native exception: ") + e.what();
    } catch (...) {
        error = "native exception";
    }
    // An unfinished last line must go into the transcript before the result or error line, which
    // come after all printed text.
    capture.Flush();
    pOutputFunc = savedOutput;
    g_capture = nullptr;
    if (error.empty() && result.Kind() != VALUE_UNSET) transcript.push_back("= " + Describe(result));
    if (!error.empty()) transcript.push_back("! " + error);
    // The result goes first, since it may refer to an array or object among the arguments, which
    // are released next.
    RELEASE_RValue(&result);
    ReleaseArguments(args);
    if (selves == Selves::Structs) {
        QXObjectBase::Free(self, false);
        QXObjectBase::Free(other, false);
    }
    return transcript;
}

} // namespace

// Packs all cases into one game and runs them in turn inside its first frame, so globals that one
// case sets are visible to the next. The before and after hooks run once around the whole list,
// not around each case.
void Check(const std::vector<Case>& cases, const Setting& setting)
{
    // A variable chunk always: without one the variable tables are not set
    // up and errors are shown instead of raised.
    std::string text = "header { version 17" + (setting.header.empty() ? "" : "; " + setting.header) + " }\nvariables { global \"semantics_unused\" }\ncode {\n";
    // The order of entries is relied on below: case i is code entry i, and the scripts follow, so
    // with 12 cases script 0 is entry 12.
    for (size_t i = 0; i < cases.size(); ++i) text += Entry("case_" + std::to_string(i), cases[i].entry, cases[i].code);
    for (const ScriptEntry& s : setting.scripts) text += Entry(s.name, s.entry, s.code);
    text += "}\n" + setting.chunks + "\n";
    const solvane::gamedata::PackResult packed = solvane::gamedata::PackDescription(text, "semantics");
    if (!packed.ok()) {
        ADD_FAILURE() << "the cases do not pack: " << packed.error << "\n" << text;
        return;
    }

    std::vector<std::vector<std::string>> transcripts, expected;
    vmtest::RunOnScriptThread([&] {
        const bool savedNoWindow = fNoErrorWindow;
        const bool savedStrict = g_StrictNumberParsing;
        solvane::harness::RunOptions options;
        options.frames = 1;
        options.afterTick = [&](int64_t) {
            // The cases run on the first tick only; a later call finds transcripts filled and
            // leaves.
            if (!transcripts.empty()) return;
            fNoErrorWindow = true;
            std::vector<std::unique_ptr<CScript>> scripts;
            for (size_t i = 0; i < setting.scripts.size(); ++i) {
                scripts.push_back(std::make_unique<CScript>());
                scripts.back()->m_pCode = new CCode(uint32_t(cases.size() + i), false);
                scripts.back()->m_pName = scripts.back()->m_pCode->m_pName;
                Script_RegisterForTests(int(i), scripts.back().get());
            }
            if (setting.before) setting.before();
            for (size_t i = 0; i < cases.size(); ++i) {
                transcripts.push_back(RunCase(int(i), setting));
                expected.emplace_back();
                // Slots are looked up here, while the game's variable tables exist, and not after
                // the run.
                for (const std::string& line : cases[i].expect) expected.back().push_back(WithSlots(line));
            }
            if (setting.after) setting.after();
            for (size_t i = 0; i < scripts.size(); ++i) {
                // The script is unregistered before its code is deleted, so the table never points
                // at freed code. The code needs its own delete because scripts owns only the
                // CScript objects.
                Script_RegisterForTests(int(i), nullptr);
                delete scripts[i]->m_pCode;
            }
        };
        const solvane::harness::RunResult run = solvane::harness::RunGameBytes(packed.bytes, options);
        // Catches a game that stopped before or during the cases; the loop below goes over
        // transcripts and would otherwise pass with nothing compared.
        if (transcripts.size() != cases.size()) ADD_FAILURE() << "the game did not run the cases:\n" << run.log;
        fNoErrorWindow = savedNoWindow;
        // The options chunk of a game sets it; the next game may have none.
        g_StrictNumberParsing = savedStrict;
    });
    for (size_t i = 0; i < transcripts.size(); ++i)
        EXPECT_EQ(transcripts[i], expected[i])
            << cases[i].name << "\nprinted:\n" << Joined(transcripts[i]) << "code:\n" << Listing(cases[i].code);
}

} // namespace semantics

namespace {

TEST(SemanticsFixture, TranscriptShowsPrintedLinesTheResultAndTheError)
{
    // Checks the runner itself, as the other tests trust its format: printed lines first, then "=
    // " with the result or "! " with the error, and an empty transcript for code that neither
    // prints nor returns. The last case fixes how the standard arguments print, such as the array
    // as 10, 20, 30.
    semantics::Check({
        {"prints, then returns", R"(
            push.s "hello"
            conv.s.v
            call show_debug_message, 1
            popnull.v
            push.v arg.0
            ret.v)",
         {"hello", "= int32 7"}},
        {"returns nothing", "pushi 1\npopnull.i", {}},
        {"raises after printing", R"(
            push.v arg.1
            call show_debug_message, 1
            popnull.v
            push.s "stop"
            conv.s.v
            call "$ERROR", 1)",
         {"5", "! stop"}},
        {"the standard arguments", R"(
            push.v arg.2; call show_debug_message, 1; popnull.v
            push.v arg.3; call show_debug_message, 1; popnull.v
            push.v arg.4; call show_debug_message, 1; popnull.v
            push.v arg.7; ret.v)",
         {"1", "[ 10,20,30 ]", "undefined", "= null"}},
    });
}

} // namespace
