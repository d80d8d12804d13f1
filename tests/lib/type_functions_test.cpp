// is_* type tests over every kind of value, and reading method values back
// (method_get_index, method_get_self).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ArrayTestSupport.h"
#include "vm/FunctionRegistrars.h"
#include "vm/StructRuntime.h"

namespace {

using namespace arraytest;

// Calls the type tests and method readers by name on freshly made values and compares the answers.
// Make turns a kind's name into a value, and the main test crosses those names with a table
// listing which kinds each function accepts. This empty routine is registered by the fixture under
// "test_nothing", so that its table index can stand as a callable and as the function inside
// method values.
void F_TestNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

class TypeFunctions : public mathtest::MathFunctions {
protected:
    void SetUp() override
    {
        InitMathFunctions();
        // Make and the tests look this name up with Function_Find, so it has to be registered
        // before any test body runs.
        Function_Add("test_nothing", F_TestNothing, 0, true);
    }
    // A value of each kind the tests ask about, by name.
    RValue Make(const std::string& what)
    {
        RValue v;
        // "undef" has no branch below and relies on this start value. A misspelt kind would also
        // come out undefined, without any failure here.
        SetUndefined(&v);
        if (what == "real") SetReal(&v, 1.5);
        else if (what == "nan") SetReal(&v, NAN);
        else if (what == "inf") SetReal(&v, -INFINITY);
        else if (what == "int32") SetInt32(&v, 3);
        else if (what == "int64") SetInt64(&v, 3);
        else if (what == "bool") SetBool(&v, true);
        else if (what == "ref") SetRef(&v, REF_OBJECT, 2);
        else if (what == "text") v = Str("abc");
        else if (what == "numtext") v = Str("1.5");
        else if (what == "array") v = Nums({1});
        else if (what == "struct") JS_NewPlainStruct(&v);
        else if (what == "method") {
            // The first argument is the self to bind, here undefined, and the second the
            // function's index as a plain real. This is why method_get_self answers undefined for
            // this kind.
            RValue args[2] = {Undef(), Num(Function_Find("test_nothing"))};
            F_Method(v, nullptr, nullptr, 2, args);
        } else if (what == "ptr") {
            // Filled in by hand, with a null address, so is_ptr has to answer from the kind and
            // not from the pointer.
            v.ptr = nullptr;
            v.flags = 0;
            v.kind = VALUE_PTR;
        }
        return v;
    }
};

TEST_F(TypeFunctions, EachTestAnswersForEachKind)
{
    // Kinds, in the order of each row's answers.
    const std::vector<std::string> kinds{"real",  "int32", "int64", "bool",  "ref",    "text", "numtext",
                                         "array", "struct", "method", "undef", "nan",  "inf",  "ptr"};
    struct Row {
        const char* name;
        std::vector<std::string> trueFor;  // every other kind answers false
    };
    // The less obvious rows: is_numeric takes bools and refs, and is_struct takes methods. is_nan
    // is true for "abc" but false for "1.5", which reads as a number.
    const Row rows[] = {
        {"is_real", {"real", "nan", "inf"}},
        {"is_numeric", {"real", "nan", "inf", "int32", "int64", "bool", "ref"}},
        {"is_bool", {"bool"}},
        {"is_array", {"array"}},
        {"is_string", {"text", "numtext"}},
        {"is_undefined", {"undef"}},
        {"is_int32", {"int32"}},
        {"is_int64", {"int64"}},
        {"is_ptr", {"ptr"}},
        {"is_struct", {"struct", "method"}},
        {"is_method", {"method"}},
        {"is_handle", {"ref"}},
        {"is_nan", {"text", "array", "struct", "method", "undef", "nan"}},
        {"is_infinity", {"inf"}},
    };
    for (const Row& row : rows) {
        for (const std::string& kind : kinds) {
            RValue r = Call(row.name, {Make(kind)});
            const bool expected = std::find(row.trueFor.begin(), row.trueFor.end(), kind) != row.trueFor.end();
            // Compares the kind exactly, so a real 1 or 0 would fail even though it reads as the
            // right answer.
            EXPECT_EQ(r.kind, VALUE_BOOL) << row.name;
            EXPECT_EQ(r.val != 0, expected) << row.name << " of " << kind;
        }
    }
    // Covers every pairing above, so asking about an unsuitable kind must answer without raising a
    // script error.
    EXPECT_TRUE(Errors().empty());
}

TEST_F(TypeFunctions, CallableValuesIncludeFunctionIndices)
{
    EXPECT_EQ(Text(Call("is_callable", {Make("method")})), "true");
    EXPECT_EQ(Text(Call("is_callable", {Num(Function_Find("test_nothing"))})), "true");
    EXPECT_EQ(Text(Call("is_callable", {Make("text")})), "false");
}

TEST_F(TypeFunctions, MethodsGiveBackTheirIndexAndSelf)
{
    RValue index = Call("method_get_index", {Make("method")});
    EXPECT_EQ(index.Kind(), VALUE_REF);
    // The ref carries the function's table index in its 32-bit part, the same number that was
    // given as a real when the method was made.
    EXPECT_EQ(index.v32, Function_Find("test_nothing"));
    EXPECT_EQ(Text(Call("method_get_index", {Num(4)})), "u");
    EXPECT_EQ(Text(Call("method_get_self", {Make("method")})), "u");

    RValue bound;
    SetUndefined(&bound);
    RValue args[2] = {Make("struct"), Num(Function_Find("test_nothing"))};
    F_Method(bound, nullptr, nullptr, 2, args);
    // bound is still needed for its own release below, so the call gets a shared reference instead
    // of bound itself.
    RValue self = Call("method_get_self", {Share(bound)});
    ASSERT_EQ(self.Kind(), VALUE_OBJECT);
    // Compares addresses: the method must give back the same struct, not a copy. args[0] therefore
    // stays held until this has run.
    EXPECT_EQ(self.pObj, args[0].pObj);
    RELEASE_RValue(&self);
    RELEASE_RValue(&bound);
    RELEASE_RValue(&args[0]);
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
