// Struct members by name and by slot, member names, visiting members, and
// static structs, called directly on structs made for each test.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/ObjectBase.h"
#include "lib/MiscFamilies.h"
#include "string_test_support.h"
#include "vm/VariableTable.h"

namespace {

using namespace string_test;

// Shared with F_Visit, which is a plain function pointer and has no fixture to write to. SetUp
// does not clear it, so a test empties it before a walk.
std::vector<std::string> g_visits;

// Turns a value into text that also shows its kind, so one string comparison checks both: the
// number 1 gives 1, while the text 1 comes back in quotes. Undefined and unset stay distinct.
std::string Describe(const RValue& v)
{
    switch (v.Kind()) {
    // The fraction is cut off, so 1.9 would read as 1; expected numbers have to be whole and fit
    // an int.
    case VALUE_REAL: return std::to_string(int(v.val));
    case VALUE_STRING: return "\"" + TextOf(v) + "\"";
    case VALUE_BOOL: return v.val != 0 ? "true" : "false";
    case VALUE_UNDEFINED: return "undefined";
    case VALUE_UNSET: return "unset";
    case VALUE_OBJECT: return "struct";
    default: return "<kind " + std::to_string(v.Kind()) + ">";
    }
}

// Records one visit as name=value, so member a holding 1 becomes a=1. A call with another argument
// count records nothing and shows up as a missing visit.
void F_Visit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc == 2) g_visits.push_back(TextOf(args[0]) + "=" + Describe(args[1]));
}
void F_VisitThrows(RValue&, CInstance*, CInstance*, int, RValue*)
{
    RValue thrown = Num(1);
    throw QXQBLException(thrown);
}

class VariableFunctions : public StringCalls {
protected:
    void SetUp() override
    {
        StringCalls::SetUp();
        Code_Variable_Init(0, 0, 0);
        // exchange hands back the old value while setting the new one; the flag is global, so
        // TearDown puts it back for later tests.
        m_savedFormat = std::exchange(g_SubFunctionFormat, true);  // names by the current format's list
        AddVariableFunctions();
        Function_Add("t_visit", F_Visit, 2, true);
        Function_Add("t_visit_throws", F_VisitThrows, 2, true);
    }
    void TearDown() override
    {
        StringCalls::TearDown();
        FINALIZE_Code_Variable();
        g_SubFunctionFormat = m_savedFormat;
    }
    bool m_savedFormat = false;
    // Builds the struct value by hand around a newly allocated object. Copies of the value placed
    // in argument lists still point at that object, which is how successive calls in a test act on
    // the same struct.
    static RValue NewStruct()
    {
        RValue v;
        v.pObj = QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT);
        v.flags = 0;
        v.kind = VALUE_OBJECT;
        return v;
    }
    std::string Result(const char* name, std::vector<RValue> args)
    {
        RValue r = Call(name, std::move(args));
        // The description is made before the release, because a text result is read out of the
        // value itself.
        std::string text = Describe(r);
        RELEASE_RValue(&r);
        return text;
    }
    // The member names, sorted (the table order is not an order to test).
    std::vector<std::string> MemberNames(const RValue& s)
    {
        // A result that is not an array yields an empty list: the loop tests the kind before it
        // touches pRefArray. The names are copied out before the array is released.
        RValue r = Call("struct_get_names", {s});
        std::vector<std::string> names;
        for (int32_t i = 0; r.Kind() == VALUE_ARRAY && i < Array_GetLength(r.pRefArray); ++i)
            names.push_back(TextOf(*Array_GetEntry(r.pRefArray, i)));
        RELEASE_RValue(&r);
        std::sort(names.begin(), names.end());
        return names;
    }
};

using Texts = std::vector<std::string>;

TEST_F(VariableFunctions, MembersByNameAndBySlot)
{
    const RValue s = NewStruct();
    struct Step {
        const char* function;
        std::vector<RValue> args;
        std::string result;
    };
    // The steps run in order on one struct, and later results depend on earlier ones: the count of
    // 2 needs both sets above it.
    std::vector<Step> steps;
    steps.push_back({"struct_set", {s, Str("a"), Num(1)}, "undefined"});
    steps.push_back({"variable_struct_set", {s, Str("b"), Str("x")}, "undefined"});
    steps.push_back({"struct_get", {s, Str("a")}, "1"});
    steps.push_back({"variable_instance_get", {s, Str("b")}, "\"x\""});
    steps.push_back({"struct_get", {s, Str("missing")}, "undefined"});
    steps.push_back({"struct_exists", {s, Str("a")}, "true"});
    steps.push_back({"struct_exists", {s, Str("missing")}, "false"});
    steps.push_back({"struct_names_count", {s}, "2"});
    // The post form returns the value from before the set, here 1 while 5 is stored. For the new
    // name c there was none, so the next step gives undefined.
    steps.push_back({"variable_struct_set_post", {s, Str("a"), Num(5)}, "1"});
    steps.push_back({"variable_struct_set_post", {s, Str("c"), Num(6)}, "undefined"});
    // The pre form returns the value just stored, 7, and the following get confirms it.
    steps.push_back({"variable_struct_set_pre", {s, Str("a"), Num(7)}, "7"});
    steps.push_back({"struct_get", {s, Str("a")}, "7"});
    steps.push_back({"struct_remove", {s, Str("a")}, "undefined"});
    steps.push_back({"struct_exists", {s, Str("a")}, "false"});
    steps.push_back({"struct_get", {s, Str("a")}, "undefined"});
    // Still 2: a is gone, but the post step added c beside b.
    steps.push_back({"struct_names_count", {s}, "2"});
    steps.push_back({"struct_remove", {s, Str("never")}, "undefined"});
    steps.push_back({"variable_get_hash", {Str("@@Dispose@@")}, "-1"});
    // With -4, which is no struct, the count is -1 and not 0, so it can be told from an empty
    // struct. The get and exists steps on it answer as for a missing member.
    steps.push_back({"struct_names_count", {Num(-4)}, "-1"});
    steps.push_back({"struct_get", {Num(-4), Str("b")}, "undefined"});
    steps.push_back({"struct_exists", {Num(-4), Str("b")}, "false"});
    // Each step's arguments are moved away, so a step can run only once. The pointer difference
    // prints the step's index, since function names repeat.
    for (Step& step : steps) EXPECT_EQ(Result(step.function, std::move(step.args)), step.result) << step.function << " "
                                                                                                 << &step - steps.data();
    EXPECT_EQ(MemberNames(s), (Texts{"b", "c"}));

    // A new name's hash is a new slot; the slot then reaches the member.
    const double hash = Call("variable_get_hash", {Str("fresh")}).val;
    EXPECT_GE(hash, 100000);
    EXPECT_EQ(Call("variable_get_hash", {Str("fresh")}).val, hash);
    // Asking for a hash gives the name a slot but adds no member to the struct; only the set below
    // does.
    EXPECT_EQ(Result("struct_exists_from_hash", {s, Num(hash)}), "false");
    EXPECT_EQ(Result("struct_set_from_hash", {s, Num(hash), Num(9)}), "undefined");
    EXPECT_EQ(Result("struct_get_from_hash", {s, Num(hash)}), "9");
    EXPECT_EQ(Result("struct_get", {s, Str("fresh")}), "9");
    EXPECT_EQ(Result("struct_exists_from_hash", {s, Num(-1)}), "false");
    EXPECT_EQ(Result("struct_remove_from_hash", {s, Num(hash)}), "undefined");
    EXPECT_EQ(MemberNames(s), (Texts{"b", "c"}));
    EXPECT_TRUE(TakeLines().empty());
}

TEST_F(VariableFunctions, NameChecksComeBeforeTheTarget)
{
    const RValue s = NewStruct();
    struct Case {
        const char* function;
        RValue target;
        const char* name;
        std::string error;
    };
    // The rows with -4 as target still expect the name error, which shows that the name is checked
    // first. The prefix in the message differs too: the pre form reports an empty name without
    // one.
    const std::vector<Case> cases = {
        {"struct_set", s, "", "variable_struct_set: illegal to use empty names"},
        {"struct_set", Num(-4), "", "variable_struct_set: illegal to use empty names"},
        {"struct_set", Num(-4), "@@x", "illegal to use internal names (names that start with @@)"},
        {"variable_struct_set_pre", s, "", "illegal to use empty names"},
        {"variable_struct_set_pre", s, "@@Dispose@@", "illegal to use internal names (names that start with @@)"},
        {"variable_struct_set_post", s, "", "variable_struct_set: illegal to use empty names"},
    };
    for (const Case& c : cases) {
        Result(c.function, {c.target, Str(c.name), Num(1)});
        // The whole list is compared, so a second error from the same call would also fail.
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{c.error}) << c.function << " '" << c.name << "'";
    }
    // None of the refused sets may have left a member behind in s.
    EXPECT_EQ(Call("struct_names_count", {s}).val, 0);
}

TEST_F(VariableFunctions, StaticStructsAndThePrototypeChain)
{
    const RValue proto = NewStruct(), s = NewStruct(), other = NewStruct();
    Result("struct_set", {proto, Str("shared"), Num(3)});
    Result("struct_set", {s, Str("own"), Num(4)});
    EXPECT_EQ(Result("static_set", {s, proto}), "undefined");
    RValue statics = Call("static_get", {s});
    EXPECT_EQ(statics.Kind(), VALUE_OBJECT);
    // Compares the pointers: static_get must return the very struct that was set, not a copy.
    EXPECT_EQ(statics.pObj, proto.pObj);
    EXPECT_EQ(Result("struct_exists", {s, Str("shared")}), "true");
    EXPECT_EQ(Result("struct_get", {s, Str("shared")}), "3");
    // Removal reaches only the struct's own members. The inherited one is found through s but must
    // survive in proto, as the next check shows.
    Result("struct_remove", {s, Str("shared")});
    EXPECT_EQ(Result("struct_get", {proto, Str("shared")}), "3");
    EXPECT_EQ(MemberNames(s), (Texts{"own"}));
    // The result is dropped; the call is here to clear what was logged so far before the error
    // checks.
    TakeLines();
    // Both targets would close a loop: s already leads to proto, so proto to s makes a ring of
    // two, and s to s a ring of one.
    for (const RValue& target : {proto, s}) {
        Result("static_set", {target, s});
        EXPECT_EQ(TakeErrors(), std::vector<std::string>{"static_set :: infinite loop detected, unable to set"});
    }
    Result("static_set", {s, Num(1)});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"static_set argument 2 incorrect type (number) needs to be a struct"});
    // No static was set on this struct, so the expected value is whatever prototype it was
    // allocated with.
    EXPECT_EQ(Call("static_get", {other}).pObj, other.pObj->m_prototype);
    EXPECT_EQ(Result("static_get", {Num(5)}), "undefined");
}

TEST_F(VariableFunctions, ForeachVisitsOwnMembers)
{
    const RValue proto = NewStruct(), s = NewStruct();
    // This member sits on the prototype and is absent from the expected visits, which proves that
    // the walk skips inherited ones.
    Result("struct_set", {proto, Str("inherited"), Num(1)});
    Result("static_set", {s, proto});
    Result("struct_set", {s, Str("a"), Num(1)});
    Result("struct_set", {s, Str("b"), Str("t")});
    g_visits.clear();
    EXPECT_EQ(Result("struct_foreach", {s, Num(Function_Find("t_visit"))}), "undefined");
    std::sort(g_visits.begin(), g_visits.end());
    EXPECT_EQ(g_visits, (Texts{"a=1", "b=\"t\""}));
    Result("struct_foreach", {Num(1), Num(Function_Find("t_visit"))});
    EXPECT_EQ(TakeErrors(), std::vector<std::string>{"struct_foreach :: argument 0 should be of type struct"});
    // A throwing function ends the walk; the name given to it is released
    // (a leak would show under the sanitizer).
    RValue args[2] = {s, Num(Function_Find("t_visit_throws"))};
    RValue r = Undefined();
    const int index = Function_Find("struct_foreach");
    // The routine is called straight from the function table, so the exception passes through no
    // test helper on its way to the check.
    EXPECT_THROW(g_pFunctions[index].f_routine(r, nullptr, nullptr, 2, args), QXQBLException);
}

} // namespace
