// The conversion, class-name, handle and weak-reference built-ins called by
// name: the kinds they answer, the texts they read, and the misuse they
// refuse with the script errors a game sees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/ValueText.h"
#include "data/BufferTable.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "lib/MathFamilies.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::Num;
using testsupport::Str;
using testsupport::Struct;
using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Int64;
using testsupport::Ref;
using testsupport::Shown;
using testsupport::Undef;

// An unset value differs from an undefined one: the built-ins below answer undefined normally or
// by its type name, but report unset as an error of its own.
RValue Unset()
{
    RValue r;
    r.v64 = 0;
    r.flags = 0;
    r.kind = VALUE_UNSET;
    return r;
}

// The body stays empty because the tests need just a registered name and index to stand for a
// constructor.
void F_TestCtor(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Fixture that fills the function table with the conversion and weak-reference built-ins plus one
// constructor, then calls them by name through BuiltinCaller.
class ConversionFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        AddConversionFunctions();
        AddWeakRefFunctions();
        Function_Add("test_ctor", F_TestCtor, 0, true);
    }
    // Empties the function table so that the next test registers into a clean one.
    void TearDown() override { FINALIZE_Code_Function(); }

    // Calls a built-in and returns its result as kind and value in one text, such as "number
    // 2.50", so that a single comparison checks both.
    std::string Result(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The text must be taken before the release, which may free what the value refers to.
        const std::string shown = Shown(r);
        RELEASE_RValue(&r);
        return shown;
    }
};

// One call with its expected result text and the script error it should leave.
struct Case {
    const char* function;
    std::vector<RValue> args;
    std::string result;
    std::string error;  // empty: none
};

// Converts values and names their kinds, checking result and error together since a failed
// conversion still returns something: real gives 0 along with its error.
TEST_F(ConversionFunctions, ConvertAndNameKinds)
{
    // The rows pin the rounding rules: bool turns 0.6 into 1 and 0.4 into 0, and int64 cuts -3.9
    // to -3, toward zero. Text in hexadecimal form is read too, "0x10" giving 16.
    const Case cases[] = {
        {"real", {Num(2.5)}, "number 2.50", ""},
        {"real", {Str("0x10")}, "number 16", ""},
        {"real", {Int64(7)}, "number 7", ""},
        {"real", {Str("abc")}, "number 0", "unable to convert string \"abc\" to number"},
        {"real", {Undef()}, "number 0", "REAL argument incorrect type undefined"},
        {"real", {Unset()}, "number 0", "REAL argument is unset"},
        {"bool", {Num(0.6)}, "bool 1", ""},
        {"bool", {Num(0.4)}, "bool 0", ""},
        {"int64", {Num(-3.9)}, "int64 -3", ""},
        {"int64", {Str("12")}, "int64 12", ""},
        {"typeof", {Num(1)}, "string number", ""},
        {"typeof", {Int64(1)}, "string int64", ""},
        {"typeof", {Ref(REF_DS_MAP, 1)}, "string ref", ""},
        {"typeof", {Undef()}, "string undefined", ""},
        {"typeof", {Unset()}, "undefined undefined", "typeof : argument is unset"},
        {"instanceof", {Num(5)}, "undefined undefined", ""},
        {"instanceof", {Num(5), Num(6)}, "undefined undefined", "too many arguments to instanceof"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Result(c.function, c.args), c.result) << c.function << " " << Shown(c.args[0]);
        // Errors are collected after each row, so a message is reported against the call that
        // caused it.
        const std::vector<std::string> errors = Errors();
        // An empty error text stands for an empty list, not for a list holding an empty message.
        EXPECT_EQ(errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error})
            << c.function << " " << Shown(c.args[0]);
    }
    // Checked apart from the table because the kind and the raw 64-bit payload matter here, not
    // the printed form.
    RValue p = Call("ptr", {Num(16)});
    EXPECT_EQ(p.Kind(), VALUE_PTR);
    EXPECT_EQ(p.v64, 16);
}

// The name comes from the class of the struct's prototype, since s itself gets no class. The
// script prefix is cut off, "___struct___" is shown as "struct", another name stays as it is, and
// a null class gives "<unknown>".
TEST_F(ConversionFunctions, ClassNamesOfStructs)
{
    QXObjectBase* proto = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    QXObjectBase* s = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    // Links the struct to the prototype; the loop then renames the prototype in place and reuses
    // the same pair.
    s->m_prototype = proto;
    const struct {
        const char* protoClass;
        const char* shown;
    } cases[] = {
        {"qbl_Script_Foo", "string Foo"},
        {"___struct___", "string struct"},
        {"test_ctor", "string test_ctor"},
        {nullptr, "string <unknown>"},
    };
    for (const auto& c : cases) {
        proto->m_class = c.protoClass;
        EXPECT_EQ(Result("instanceof", {Struct(s)}), c.shown);
    }
    // A constructor named by its function index: the prototype chain's
    // class names are compared with the function's name.
    const RValue ctor = Num(Function_Find("test_ctor"));
    // The index is resolved to "test_ctor" and equals the prototype's class; after the rename
    // below, the same index no longer matches.
    proto->m_class = "test_ctor";
    EXPECT_EQ(Result("is_instanceof", {Struct(s), ctor}), "bool 1");
    proto->m_class = "qbl_Script_Foo";
    EXPECT_EQ(Result("is_instanceof", {Struct(s), ctor}), "bool 0");
    EXPECT_EQ(Result("is_instanceof", {Num(1), ctor}), "bool 0");
    // Setting bit 24 adds 16777216 to the index, so it no longer names the function. The answer is
    // false, without an error.
    EXPECT_EQ(Result("is_instanceof", {Struct(s), Num(double(Function_Find("test_ctor") | (1 << 24)))}), "bool 0");
    EXPECT_TRUE(Errors().empty());
}

// A well-formed text with a known type yields a reference even if the target is missing, with the
// index replaced by -1, or by -4 for an instance. An unknown type, a missing index or unrelated
// text yields undefined. None of these raises an error.
TEST_F(ConversionFunctions, HandleTextsReadBackToReferences)
{
    // The index is chosen at run time, so the text to parse is built from it.
    const int32_t map = FindFreeDsMapIndex();
    const std::string mapText = "ref ds_map " + std::to_string(map);
    // Buffers are checked against the size of their table, which starts at 32.
    const int32_t buffer = CreateBuffer(8, eBuffer_Format_Grow, 1);
    ASSERT_GE(buffer, 0);
    // The expected texts start with "ref ref" because the first word is the kind that Shown prints
    // and the second belongs to the reference's own text.
    const struct {
        std::string text;
        std::string shown;
    } cases[] = {
        {mapText, "ref " + mapText},
        {"ref ds_map 999", "ref ref ds_map -1"},
        {"ref buffer 31", "ref ref buffer 31"},
        {"ref buffer 100000", "ref ref buffer -1"},
        {"ref instance 5", "ref ref instance -4"},
        {"ref instance -4", "ref ref instance -4"},
        {"ref sprite spr_missing", "ref ref sprite -1"},
        {"ref foo 1", "undefined undefined"},
        {"ref ds_map", "undefined undefined"},
        {"hello", "undefined undefined"},
    };
    for (const auto& c : cases) EXPECT_EQ(Result("handle_parse", {Str(c.text.c_str())}), c.shown) << c.text;
    // A number is not read as a handle, and it gives undefined like malformed text.
    EXPECT_EQ(Result("handle_parse", {Num(3)}), "undefined undefined");
    // The map is deleted before its slot is released, because the lookup that finds it goes
    // through that slot.
    delete DsAt<CDS_Map>(DS_CLASS_MAP, map);
    DsTableOf(DS_CLASS_MAP).Release(map);
    FreeIBuffer(buffer);
    EXPECT_TRUE(Errors().empty());
}

// Creates a weak reference, checks it while the target lives, then frees the target and checks it
// again. The reference itself stays usable throughout.
TEST_F(ConversionFunctions, WeakReferencesFollowTheirTarget)
{
    QXObjectBase* target = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
    RValue weak = Call("weak_ref_create", {Struct(target)});
    ASSERT_EQ(weak.Kind(), VALUE_OBJECT);
    EXPECT_EQ(Result("instanceof", {weak}), "string weakref");
    EXPECT_EQ(Result("weak_ref_alive", {weak}), "bool 1");
    // A struct that is not a weak reference gives undefined, which a script can tell from false.
    EXPECT_EQ(Result("weak_ref_alive", {Struct(target)}), "undefined undefined");
    // The optional arguments are a start index and a count. Without them the walk begins at
    // element 0, so the number there makes the first row undefined; starting at 1 skips it. Start
    // -1 with count 2 covers -1 and 0, which leaves out the number at 1. A start past the end or a
    // count of 0 gives undefined.
    const struct {
        std::vector<RValue> args;
        const char* shown;
    } ranges[] = {
        {{ArrayOf({Num(1), weak})}, "undefined undefined"},
        {{ArrayOf({Num(1), weak}), Num(1)}, "bool 1"},
        {{ArrayOf({weak, Num(3)}), Num(-1), Num(2)}, "bool 1"},  // element 0 only
        {{ArrayOf({weak}), Num(1)}, "undefined undefined"},
        {{ArrayOf({weak}), Num(0), Num(0)}, "undefined undefined"},
    };
    for (const auto& r : ranges) EXPECT_EQ(Result("weak_ref_any_alive", r.args), r.shown);
    // Frees the target by hand while the weak reference still exists, which is the moment it has
    // to notice.
    QXObjectBase::Free(target, false);
    EXPECT_EQ(Result("weak_ref_alive", {weak}), "bool 0");
    // A range of valid but dead references is false, not undefined.
    EXPECT_EQ(Result("weak_ref_any_alive", {ArrayOf({weak})}), "bool 0");
    EXPECT_TRUE(Errors().empty());
}

// Wrong argument counts and types both return undefined and leave exactly one error. An empty
// array is refused here, whereas the empty range of a filled array in the test above gives
// undefined silently.
TEST_F(ConversionFunctions, WeakReferenceMisuseIsRefused)
{
    const struct {
        const char* function;
        std::vector<RValue> args;
        const char* error;
    } cases[] = {
        {"weak_ref_create", {}, "incorrect number of arguments to weak_ref_create"},
        {"weak_ref_create", {Num(123456)}, "invalid argument passed to weak_ref_create"},
        {"weak_ref_alive", {}, "incorrect number of arguments to weak_ref_alive"},
        {"weak_ref_any_alive", {}, "incorrect number of arguments to weak_ref_any_alive"},
        {"weak_ref_any_alive", {Num(1)}, "first argument to weak_ref_any_alive is not an array"},
        {"weak_ref_any_alive", {ArrayOf({})}, "array passed to weak_ref_any_alive is invalid"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Result(c.function, c.args), "undefined undefined") << c.error;
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
    }
}

} // namespace
