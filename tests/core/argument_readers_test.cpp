// Argument readers: conversions, wrap-around, and the exact texts of their
// misuse reports, read from a fake argument array while a fake built-in runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ScriptErrorLog.h"
#include "ValueFixture.h"
#include "core/Error.h"
#include "core/ScriptRef.h"
#include "core/ValueHooks.h"
#include "vm/ArgumentReaders.h"
#include "vm/Code.h"
#include "vm/FunctionTable.h"
#include "vm/Script.h"
#include "vm/StringResult.h"
#include "vm/VM.h"
#include "vm/VmModule.h"

namespace {

// Type ids that go into the references under test. The expected messages print kBuffer as "buffer"
// and kDsMap as "ds_map", so changing an id here also means changing the texts in the tables
// below.
constexpr uint32_t kBuffer = 0x8000001;
constexpr uint32_t kDsMap = 0x2000002;
constexpr uint32_t kScript = 0x1000005;
constexpr int32_t kInstanceId = 100042;

// Nine significant digits are enough to tell a float from the double it came from: 0.1f prints as
// 0.100000001, while 0.1 prints as 0.1. The "float rounds" row depends on that difference.
std::string Text(double d)
{
    char text[64];
    snprintf(text, sizeof text, "%.9g", d);
    return text;
}

// The result of one reader call, printed.
using Reader = std::function<std::string(RValue* args, int index)>;

// Named objects at namespace scope, because the rows of the conversion table hold references to
// them. Each wrapper turns its reader's result into text, so that readers with different return
// types fit one table.
const Reader AsInt32 = [](RValue* a, int i) { return std::to_string(QXGetInt32(a, i)); };
const Reader AsUint32 = [](RValue* a, int i) { return std::to_string(QXGetUint32(a, i)); };
const Reader AsInt64 = [](RValue* a, int i) { return std::to_string(QXGetInt64(a, i)); };
const Reader AsReal = [](RValue* a, int i) { return Text(QXGetReal(a, i)); };
const Reader AsFloat = [](RValue* a, int i) { return Text(QXGetFloat(a, i)); };
const Reader AsBool = [](RValue* a, int i) { return std::string(QXGetBool(a, i) ? "true" : "false"); };
const Reader AsPtr = [](RValue* a, int i) { return std::string(QXGetPtr(a, i) ? "pointer" : "null"); };
const Reader AsPtrOrInt = [](RValue* a, int i) { return std::to_string(QXGetPtrOrInt(a, i)); };
// The std::string is built straight from the returned characters, so this wrapper needs a non-null
// result even when the reader refuses the value. The refusal row accordingly expects an empty
// string.
const Reader AsString = [](RValue* a, int i) { return std::string(QXGetString(a, i)); };
// The last argument decides what happens to an immutable array: with false it is answered like any
// other, with true it is refused with a report. The two rows for the immutable array differ in
// this flag alone.
const Reader AsArray = [](RValue* a, int i) { return std::string(QXGetArray(a, i, false) ? "array" : "null"); };
const Reader AsArrayMutable = [](RValue* a, int i) { return std::string(QXGetArray(a, i, true) ? "array" : "null"); };
const Reader AsStruct = [](RValue* a, int i) { return std::string(QXGetStruct(a, i) ? "object" : "null"); };

// The empty body is enough because the tests use just the address: it fills the fake built-in's
// entry, and the method test compares m_builtIn with it.
void NoRoutine(RValue&, CInstance*, CInstance*, int, RValue*) {}

class ArgumentReaders : public ValueFixture {
protected:
    void SetUp() override
    {
        // Both globals are saved before they are replaced, so that TearDown can put back what was
        // there. With pFunction set to the probe, the reports begin with "probe".
        m_savedFunction = pFunction;
        pFunction = &m_probe;
        m_savedHook = g_InstanceIdHook;
        // Answers the same id for whatever object it is given, so a row that converts an instance
        // to a number expects 100042 without a real instance behind it.
        g_InstanceIdHook = [](const QXObjectBase*) { return kInstanceId; };
    }
    void TearDown() override
    {
        // The pointer to m_probe is withdrawn here, before the fixture and its member are
        // destroyed. This also undoes the null pointer that one test stores in pFunction.
        pFunction = m_savedFunction;
        g_InstanceIdHook = m_savedHook;
        ValueFixture::TearDown();
    }

    // Reads the value as the third argument (1-based position 3, 0-based 2)
    // and answers the result and the errors reported.
    std::pair<std::string, std::vector<std::string>> Read(const Reader& reader, RValue value)
    {
        // The log has to exist before the reader runs, since it collects the reports made during
        // the call. A fresh one per read keeps the messages of one row out of the next.
        ScriptErrorLog log;
        // The first two arguments are undefined, so a reader that looked at the wrong position
        // would give a different result or report. Index 2 is what the messages call "argument 3".
        RValue args[3] = {Undefined(), Undefined(), value};
        // The result is stored first because the log may be emptied only after the reader has run;
        // taking the errors earlier would miss its report.
        std::string result = reader(args, 2);
        return {result, log.Take()};
    }

    static QXObjectBase* NewObject(int kind) { return QXObjectBase::Alloc(0, VALUE_UNSET, kind); }

    // A member rather than a local, so that it lives as long as pFunction points to it. Its name
    // is the first word of the expected messages.
    RFunction m_probe{"probe", NoRoutine, -1};

private:
    RFunction* m_savedFunction = nullptr;
    InstanceIdHook m_savedHook = nullptr;
};

// Each row passes one value to one reader and checks two things: the printed result and the
// complete list of reports. A refused value must therefore give the reader's fallback as well as
// the exact text, and an accepted one must stay silent.
TEST_F(ArgumentReaders, ConvertOrReportWithTheExactText)
{
    // Builds the common refusal text. For example, type("string", "Number (QXGR)") gives "probe
    // argument 3 incorrect type (string) expecting a Number (QXGR)".
    auto type = [](const char* kind, const char* expecting) {
        return std::string("probe argument 3 incorrect type (") + kind + ") expecting a " + expecting;
    };
    RValue immutable = Arr({Num(1)});
    // The flag is set after Arr has filled the record, because element writes to an immutable
    // array are refused.
    immutable.pRefArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
    // A value of the object kind that holds no object. It reads as false, and the struct reader
    // refuses it although the message still calls it a struct.
    RValue nullObject = Object(nullptr);
    RValue instance = Object(NewObject(OBJECT_KIND_INSTANCE));
    RValue unset = OfKind(VALUE_UNSET);
    RValue null = OfKind(VALUE_NULL);
    // Just its address is used, as a pointer that is certainly not null.
    int target = 0;

    struct Case {
        const char* name;
        const Reader& reader;
        RValue value;
        // For a refused value this is the fallback, which depends on the reader: 0 for the numeric
        // ones, "false", "null" or an empty string for others, and -1 for QXGetPtrOrInt.
        std::string result;
        std::string error;  // empty: none
    };
    // Worked numbers: 4294967301 is 2^32 + 5, and its low 32 bits are 5. 1e300 first stops at the
    // largest int64, whose low 32 bits are all ones, hence -1. "0xFFFFFFFFF" is 36 one bits,
    // 68719476735 as int64 and -1 as int32. The unsigned reader clamps instead: 5e9 stops at
    // 4294967295, and -5e9 stops at -2^31, whose bits read as 2147483648. Strings are judged by
    // how they start: "12abc" begins with a digit and is accepted but converts to NaN, while " 42"
    // is refused with a report.
    const Case cases[] = {
        // QXGetInt32: numbers go through 64 bits, so large values wrap.
        {"int32 wraps 2^32 + 5", AsInt32, Num(4294967301.0), "5", ""},
        {"int32 truncates toward zero", AsInt32, Num(-1.9), "-1", ""},
        {"int32 of NaN", AsInt32, Num(NAN), "0", ""},
        {"int32 of 1e300 saturates to 64 bits first", AsInt32, Num(1e300), "-1", ""},
        {"int32 of bool", AsInt32, Bool(true), "1", ""},
        {"int32 of digit-led string", AsInt32, Str("42"), "42", ""},
        {"int32 of string with trailing space", AsInt32, Str("7 "), "7", ""},
        {"int32 of hexadecimal string", AsInt32, Str("0x1F"), "31", ""},
        {"int32 of 36-bit hexadecimal wraps", AsInt32, Str("0xFFFFFFFFF"), "-1", ""},
        {"int32 of trailing garbage is NaN", AsInt32, Str("12abc"), "0", ""},
        {"int32 refuses a leading space", AsInt32, Str(" 42"), "0", type("string", "Number (QXGI32)")},
        {"int32 refuses a sign", AsInt32, Str("-42"), "0", type("string", "Number (QXGI32)")},
        {"int32 refuses a string without record", AsInt32, NoRecordString(), "0", type("string", "Number (QXGI32)")},
        {"int32 of int64 takes the low bits", AsInt32, I64(0x100000005), "5", ""},
        {"int32 of a reference", AsInt32, Ref(kBuffer, 3), "3", ""},
        {"int32 of an instance is its id", AsInt32, instance, std::to_string(kInstanceId), ""},
        {"int32 refuses undefined", AsInt32, Undefined(), "0", type("undefined", "Number (QXGI32)")},
        {"int32 refuses a struct", AsInt32, Struct(), "0", type("struct", "Number (QXGI32)")},
        {"int32 names the unset kind unknown", AsInt32, unset, "0", type("unknown", "Number (QXGI32)")},
        // QXGetUint32 saturates numbers instead.
        {"uint32 of -1", AsUint32, Num(-1.0), "4294967295", ""},
        {"uint32 of 5e9", AsUint32, Num(5e9), "4294967295", ""},
        {"uint32 of -5e9", AsUint32, Num(-5e9), "2147483648", ""},
        {"uint32 of string", AsUint32, Str("3000000000"), "3000000000", ""},
        {"uint32 of int32 -1", AsUint32, I32(-1), "4294967295", ""},
        {"uint32 refuses an array", AsUint32, Arr({}), "0", type("array", "Number (QXGU32)")},
        // QXGetInt64.
        {"int64 saturates", AsInt64, Num(1e19), "9223372036854775807", ""},
        {"int64 of 36-bit hexadecimal", AsInt64, Str("0xFFFFFFFFF"), "68719476735", ""},
        {"int64 sign-extends int32", AsInt64, I32(-5), "-5", ""},
        {"int64 sign-extends references", AsInt64, Ref(kBuffer, -2), "-2", ""},
        {"int64 of int64", AsInt64, I64(INT64_MIN), "-9223372036854775808", ""},
        {"int64 refuses letters", AsInt64, Str("abc"), "0", type("string", "Number")},
        // QXGetReal.
        {"real of string", AsReal, Str("2.5"), "2.5", ""},
        {"real of trailing garbage", AsReal, Str("12abc"), "nan", ""},
        {"real of int32", AsReal, I32(-3), "-3", ""},
        {"real of int64", AsReal, I64(1) , "1", ""},
        {"real refuses a sign", AsReal, Str("-4.5"), "0", type("string", "Number (QXGR)")},
        {"real refuses an instance", AsReal, instance, "0", type("struct", "Number (QXGR)")},
        // QXGetFloat also takes "-" and a digit.
        {"float of negative text", AsFloat, Str("-4.5"), "-4.5", ""},
        {"float of a lone minus", AsFloat, Str("-"), "0", type("string", "Number (QXGF)")},
        {"float rounds", AsFloat, Num(0.1), Text(double(0.1f)), ""},
        {"float of an instance", AsFloat, instance, std::to_string(kInstanceId), ""},
        {"float refuses vec3", AsFloat, OfKind(VALUE_VEC3), "0", type("vec3", "Number (QXGF)")},
        // QXGetBool.
        {"bool above a half", AsBool, Num(0.6), "true", ""},
        {"bool at a half", AsBool, Num(0.5), "false", ""},
        {"bool of undefined", AsBool, Undefined(), "false", ""},
        {"bool of negative int32", AsBool, I32(-1), "false", ""},
        {"bool of reference 1", AsBool, Ref(kBuffer, 1), "true", ""},
        {"bool of a pointer", AsBool, Ptr(&target), "true", ""},
        {"bool of a null struct", AsBool, nullObject, "false", ""},
        {"bool refuses strings", AsBool, Str("true"), "false", type("string", "Boolean (QXGB)")},
        // QXGetPtr, QXGetPtrOrInt.
        {"ptr of a pointer", AsPtr, Ptr(&target), "pointer", ""},
        {"ptr refuses a number", AsPtr, Num(1), "null", type("number", "Pointer")},
        {"ptr or int truncates", AsPtrOrInt, Num(-2.7), "-2", ""},
        {"ptr or int sign-extends", AsPtrOrInt, I32(-1), "-1", ""},
        {"ptr or int refuses strings", AsPtrOrInt, Str("1"), "-1", type("string", "Number or Pointer")},
        // QXGetString.
        {"string of a string", AsString, Str("x"), "x", ""},
        {"string without record", AsString, NoRecordString(), "", ""},
        {"string of 3", AsString, Num(3), "3", ""},
        {"string of undefined", AsString, Undefined(), "undefined", ""},
        {"string refuses null", AsString, null, "", type("null", "String (QXGS)")},
        // QXGetArray: " :: " messages print the 0-based index.
        {"array of an array", AsArray, Arr({Num(1)}), "array", ""},
        {"array refuses a number", AsArray, Num(1), "null", "probe :: argument 2 is not an array"},
        {"immutable array when allowed", AsArray, immutable, "array", ""},
        {"immutable array when refused", AsArrayMutable, immutable, "null",
         "probe :: argument 2 cannot be an immutable array"},
        // QXGetStruct.
        {"struct of a struct", AsStruct, Struct(), "object", ""},
        {"struct refuses an instance", AsStruct, instance, "null", "probe argument 3 cannot be an instance"},
        {"struct refuses a null object", AsStruct, nullObject, "null",
         "probe argument 3 incorrect type (struct) needs to be a struct"},
        {"struct refuses a number", AsStruct, Num(1), "null",
         "probe argument 3 incorrect type (number) needs to be a struct"},
    };
    for (const Case& c : cases) {
        auto [result, errors] = Read(c.reader, c.value);
        EXPECT_EQ(result, c.result) << c.name;
        // The whole list is compared, not just its first entry, so a second report or an
        // unexpected one fails the row too.
        const std::vector<std::string> expected = c.error.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{c.error};
        EXPECT_EQ(errors, expected) << c.name;
    }
}

TEST_F(ArgumentReaders, OutsideABuiltInTheFunctionIsUnknown)
{
    // Just the name in the message changes; position, kind and expected type are still reported.
    // TearDown restores the pointer.
    pFunction = nullptr;
    EXPECT_EQ(Read(AsInt32, Undefined()).second,
              std::vector<std::string>{"Unknown Function argument 3 incorrect type (undefined) expecting a Number (QXGI32)"});
    EXPECT_STREQ(GetFunctionName(nullptr), "Unknown Function");
}

TEST_F(ArgumentReaders, KindNames)
{
    RValue method = Undefined();
    // Turns the value into a method in place. The name "method" sets it apart from an ordinary
    // struct, which the refusal messages call "struct".
    QXSetScriptRef(&method);
    RValue unset = OfKind(VALUE_UNSET);
    EXPECT_STREQ(KindName(&method), "method");
    EXPECT_STREQ(KindName(&unset), "unknown");
    RValue iterator = OfKind(VALUE_ITERATOR);
    EXPECT_STREQ(KindName(&iterator), "iterator");
}

// A validator with an easily predicted answer: 4 passes and 3 is refused. Comparing with zero also
// works for negative odd numbers, whose remainder is -1.
bool EvenIndex(int32_t index) { return index % 2 == 0; }

// Two kinds of failure are told apart. A value of the wrong type gives -1, and the quiet flag
// silences its report. An index that fails the range, table or validator check is still returned
// unchanged, and its report is dropped by the noCheck flag.
TEST_F(ArgumentReaders, TypedReferences)
{
    void* live = this;
    // A null entry marks an unused index: 0, 2 and 3 are in use, 1 is empty. That is why index 1
    // is reported although it lies below the count of 4.
    void* const table[4] = {live, nullptr, live, live};
    RValue method = Undefined();
    QXSetScriptRef(&method);
    struct Case {
        const char* name;
        RValue value;
        // The third flag picks the overload under test: true calls the one that takes EvenIndex,
        // false the one that takes a count and a table.
        bool quiet, noCheck, validator;
        int32_t result;
        std::string error;
    };
    const std::string wrong = "probe argument 3 incorrect type (";
    // The "letters" row is quiet and still expects a report: a string is passed on to the 32-bit
    // integer reader, which refuses "abc" with its own text and its own fallback 0 instead of -1.
    // Validator reports end after the requested index, as there is no count to print as the
    // maximum.
    const Case cases[] = {
        {"own type", Ref(kBuffer, 2), false, false, false, 2, ""},
        {"other type", Ref(kDsMap, 2), false, false, false, -1, wrong + "ds_map) expecting a buffer"},
        {"other type, quiet", Ref(kDsMap, 2), true, false, false, -1, ""},
        {"undefined", Undefined(), false, false, false, -1, wrong + "undefined) expecting a buffer"},
        {"undefined, quiet", Undefined(), true, false, false, -1, ""},
        {"struct", Struct(), false, false, false, -1, wrong + "struct) expecting a buffer"},
        {"method", method, false, false, false, -1, wrong + "method) expecting a buffer"},
        {"plain number is an index", Num(2), false, false, false, 2, ""},
        {"empty table entry", Num(1), false, false, false, 1,
         "probe argument 3 invalid reference to (buffer) - requested 1 max is 4"},
        {"beyond the table", Ref(kBuffer, 7), false, false, false, 7,
         "probe argument 3 invalid reference to (buffer) - requested 7 max is 4"},
        {"negative", Num(-1), false, false, false, -1,
         "probe argument 3 invalid reference to (buffer) - requested -1 max is 4"},
        {"beyond the table, unchecked", Num(7), false, true, false, 7, ""},
        {"letters go to the integer reader", Str("abc"), true, false, false, 0,
         wrong + "string) expecting a Number (QXGI32)"},
        {"validator passes", Num(4), false, false, true, 4, ""},
        {"validator refuses", Ref(kBuffer, 3), false, false, true, 3,
         "probe argument 3 invalid reference to (buffer) - requested 3"},
        {"validator refuses, unchecked", Num(3), false, true, true, 3, ""},
    };
    for (const Case& c : cases) {
        ScriptErrorLog log;
        RValue args[3] = {Undefined(), Undefined(), c.value};
        // Both overloads take noCheck before quiet, the reverse of the order in Case. Swapping
        // them would compile, since both are bool.
        const int32_t result = c.validator ? QXGetRef(args, 2, kBuffer, EvenIndex, c.noCheck, c.quiet)
                                           : QXGetRef(args, 2, kBuffer, 4, table, c.noCheck, c.quiet);
        EXPECT_EQ(result, c.result) << c.name;
        const std::vector<std::string> expected = c.error.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{c.error};
        EXPECT_EQ(log.Take(), expected) << c.name;
    }
    // Without a table only the range counts; without a validator anything
    // passes; tables of typed pointers are read alike.
    RValue args[1] = {Num(1)};
    // Index 1 was refused above because its table entry was null. With no table there is no entry
    // to look at, and 1 is below 4.
    EXPECT_EQ(QXGetRef(args, 0, kBuffer, 4, nullptr, false, false), 1);
    int item = 0;
    int* const typed[2] = {&item, &item};
    EXPECT_EQ(QXGetRef(args, 0, kBuffer, 2, typed, false, false), 1);
    args[0] = Num(99);
    // The null is given the validator's type explicitly. Index 99 then passes, since this overload
    // has no count to compare it with.
    EXPECT_EQ(QXGetRef(args, 0, kBuffer, RefValidator{nullptr}, false, false), 99);
}

// Three designators are accepted: the index of a built-in, a script reference and a value that is
// already a method. Anything else gives null and a report.
TEST_F(ArgumentReaders, MethodsFromFunctionDesignators)
{
    Function_Add("probe_target", NoRoutine, 0, false);
    const int builtIn = Function_Find("probe_target");
    CCode code(0u, false);
    CScript script;
    script.m_pName = "qbl_Script_probe";
    script.m_pCode = &code;  // a method names the script only when it has code
    // Registered in slot 3, so the matching reference carries kScriptCallIndexBase + 3. The slot
    // keeps a pointer to a local, which is why it is cleared at the end of the test.
    Script_RegisterForTests(3, &script);
    RValue method = Undefined();
    QXSetScriptRef(&method);

    RValue args[3] = {Num(builtIn), Ref(kScript, kScriptCallIndexBase + 3), method};
    RValue* fromNumber = QXGetMethod(args, 0, nullptr, nullptr);
    ASSERT_NE(fromNumber, nullptr);
    ASSERT_EQ(fromNumber->Kind(), VALUE_OBJECT);
    // The cast relies on the assertions just above: the result is not null and holds an object.
    // The object's own kind is checked right after.
    auto* m = static_cast<CScriptRef*>(fromNumber->pObj);
    EXPECT_EQ(m->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(m->m_builtIn, &NoRoutine);
    EXPECT_EQ(m->m_boundSelf.Kind(), VALUE_UNSET) << "unbound";

    RValue* fromScript = QXGetMethod(args, 1, nullptr, nullptr);
    ASSERT_NE(fromScript, nullptr);
    EXPECT_EQ(static_cast<CScriptRef*>(fromScript->pObj)->m_pScript, &script);
    // Asking twice for the same script must give the same object, so callers can compare methods
    // by identity.
    EXPECT_EQ(QXGetMethod(args, 1, nullptr, nullptr)->pObj, fromScript->pObj) << "one unbound method per index";
    EXPECT_EQ(QXGetMethod(args, 2, nullptr, nullptr), &args[2]) << "a method is answered as it is";

    // Created after the successful calls, so it covers the two refusals alone. "x" is not a number
    // and 99999 names no function; the messages count from 0.
    ScriptErrorLog log;
    RValue bad[2] = {Str("x"), Num(99999)};
    EXPECT_EQ(QXGetMethod(bad, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(QXGetMethod(bad, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"probe :: argument 0 is neither a method or a function",
                                                    "probe :: argument 1 is neither a method or a function"}));
    // Clears the slot while the script and its code still exist, so the registry is not left
    // pointing at dead locals.
    Script_RegisterForTests(3, nullptr);
    FINALIZE_Code_Function();
}

// The objects are cast to CInstance* whatever their kind, so the check has to go by the object
// itself. The struct and the null pointer give one report each; the real instance is returned
// unchanged and adds none.
TEST_F(ArgumentReaders, SelfMustBeAnInstance)
{
    QXObjectBase* instance = NewObject(OBJECT_KIND_INSTANCE);
    QXObjectBase* plain = NewObject(OBJECT_KIND_STRUCT);
    auto* asInstance = reinterpret_cast<CInstance*>(instance);
    ScriptErrorLog log;
    EXPECT_EQ(QXEnsureSelfInstance(asInstance), asInstance);
    EXPECT_EQ(QXEnsureSelfInstance(reinterpret_cast<CInstance*>(plain)), nullptr);
    EXPECT_EQ(QXEnsureSelfInstance(nullptr), nullptr);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{"probe() must be called in an instance context",
                                                    "probe() must be called in an instance context"}));
}

TEST_F(ArgumentReaders, SuppressedErrorsGiveTheFallback)
{
    fSuppressErrors = true;
    // Cleared first, so that finding it set afterwards shows that the refused reads set it.
    // Suppression hides the report but still leaves this mark.
    g_CodeErrorOccurred = false;
    RValue args[1] = {Undefined()};
    EXPECT_EQ(QXGetPtrOrInt(args, 0), -1);
    args[0] = OfKind(VALUE_NULL);
    EXPECT_STREQ(QXGetString(args, 0), "");
    EXPECT_TRUE(g_CodeErrorOccurred);
    // Both flags are global and would otherwise carry over into the tests that run next.
    fSuppressErrors = false;
    g_CodeErrorOccurred = false;
}

} // namespace
