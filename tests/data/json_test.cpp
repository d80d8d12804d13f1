// The JSON built-ins called by name: how each kind of value is written, how
// the special strings and references read back, the reviver's order, the
// ds_map form, and the text that is not JSON or nests too deep.
#include <gtest/gtest.h>

#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "DsMapCall.h"
#include "core/Array.h"
#include "core/GameOptions.h"
#include "core/ValueText.h"
#include "data/Json.h"
#include "data/bindings/JsonFunctions.h"
#include "vm/StringResult.h"

namespace {

using dsmaptest::Text;
using testsupport::Num;
using testsupport::Str;
using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Int64;
using testsupport::Ref;
using testsupport::Shown;
using testsupport::Undef;

// Keys in the order the reviver was called. The vector outlives a single test, so a test that
// reads it clears it first.
std::vector<std::string> g_revived;

// A reviver that records its key and answers the value, numbers doubled.
void F_TestReviver(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call without arguments is recorded as "?", so it would show up in the compared key list
    // instead of passing unnoticed.
    g_revived.push_back(argc >= 1 ? Text(args[0]) : "?");
    // Just reals are doubled. An array is answered as it came, which lets a nested array keep the
    // elements that were revived before it.
    if (argc >= 2 && args[1].Kind() == VALUE_REAL)
        SetReal(&result, args[1].val * 2);
    else if (argc >= 2)
        ASSIGN_RValue(&result, &args[1]);
}

// Keys in the order the replacer was called, kept apart from the reviver's list and cleared the
// same way by the test that reads it.
std::vector<std::string> g_replaced;

// A replacer that records its key and answers numbers plus one.
void F_TestReplacer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_replaced.push_back(argc >= 1 ? Text(args[0]) : "?");
    // Containers pass through unchanged, so the writer still goes into them and asks again for
    // their elements: the inner array of [1,[2]] is answered as it is, and its 2 then becomes 3.
    if (argc >= 2 && args[1].Kind() == VALUE_REAL)
        SetReal(&result, args[1].val + 1);
    else if (argc >= 2)
        ASSIGN_RValue(&result, &args[1]);
}

// A callback that throws a script value at the key "1".
void F_TestThrower(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The key is compared as text. With [1,[2]] or [5,6] it matches the second element, so the
    // throw comes while the outer array is still being worked on.
    if (argc >= 1 && Text(args[0]) == "1") throw QXQBLException(Num(13));
    if (argc >= 2) ASSIGN_RValue(&result, &args[1]);
}

// Fixture for the JSON built-ins. It registers the three callbacks under names that game code
// could use, runs the built-ins through Call, and puts the global strictness flag back so that
// tests which change it do not affect the next one.
class Json : public dsmaptest::DsMapTest {
protected:
    void SetUp() override
    {
        DsMapTest::SetUp();
        AddJsonFunctions();
        Function_Add("test_json_reviver", F_TestReviver, 2, true);
        Function_Add("test_json_replacer", F_TestReplacer, 2, true);
        Function_Add("test_json_thrower", F_TestThrower, 2, true);
        // Taken before a test body runs, because several tests overwrite this global and TearDown
        // needs the value it had.
        m_strict = g_strictJsonHandling;
    }
    void TearDown() override
    {
        g_strictJsonHandling = m_strict;
        DsMapTest::TearDown();
    }

    // Copies the text out before the result is released, so the string returned does not depend on
    // the RValue.
    std::string Stringify(RValue value)
    {
        RValue r = Call("json_stringify", {value});
        const std::string text = Text(r);
        RELEASE_RValue(&r);
        return text;
    }

    // json_parse's result as the game would see it.
    std::string Parse(std::vector<RValue> args)
    {
        RValue r = Call("json_parse", std::move(args));
        const std::string shown = Shown(r);
        RELEASE_RValue(&r);
        return shown;
    }

    // A callback is passed to the built-ins as the number of its function, looked up by the name
    // given in SetUp.
    RValue Reviver() { return Num(Function_Find("test_json_reviver")); }

private:
    bool m_strict = true;
};

TEST_F(Json, EachKindIsWrittenAsItsJson)
{
    // Storing the array in its own slot 1 makes a reference cycle. The extra reference in keep is
    // what the test uses to reach the array once the cases are done, so that the cycle can be
    // broken.
    RValue looped = ArrayOf({Num(1)});
    SET_RValue_Array(&looped, &looped, nullptr, 1);  // holds itself
    RValue keep;
    SetUndefined(&keep);
    ASSIGN_RValue(&keep, &looped);
    // The int64 rows mark the borders. 2^40 is exact as a double and is written as a real. 2^62 +
    // 1 is not, so it becomes a tagged hex string, 4000000000000001. 2147483646 is written as a
    // plain integer, while 2147483647 and -2147483648, the two ends of the 32-bit range, are
    // written as reals. In the self-holding array the inner occurrence becomes null.
    const struct {
        RValue value;
        const char* text;
    } cases[] = {
        {Undef(), "null"},
        {Num(1), "1.0"},
        {Num(0.1), "0.10000000000000001"},
        {Num(NAN), "\"@@nan$$\""},
        {Num(-INFINITY), "\"@@-infinity$$\""},
        {Int64(int64_t(1) << 40), "1099511627776.0"},
        {Int64((int64_t(1) << 62) + 1), "\"@i64@4000000000000001$i64$\""},
        {Int64(std::numeric_limits<int64_t>::max()), "\"@i64@7fffffffffffffff$i64$\""},
        {Int64(2147483647), "2147483647.0"},
        {Int64(2147483646), "2147483646"},
        {Int64(-2147483648LL), "-2147483648.0"},
        {Bool(true), "true"},
        {Str("say \"hi\""), "\"say \\\"hi\\\"\""},
        {Ref(REF_DS_MAP, 5), "\"@ref ds_map(5)\""},
        {Ref(REF_INSTANCE, 100012), "\"@ref instance(100012)\""},
        {Ref(0x1000001, 3), "\"@ref sprite(-1)\""},  // no such sprite
        {Ref(0x3000001, 3), "\"@ref unknown\""},
        {ArrayOf({Num(2), Str("x"), ArrayOf({Bool(false)})}), "[2.0,\"x\",[false]]"},
        {looped, "[1.0,null]"},
    };
    for (const auto& c : cases) EXPECT_EQ(Stringify(c.value), c.text) << Shown(c.value);
    // The loop is cut by hand: the array held itself.
    RValue* inner = ARRAY_RVAL_RValue(&keep, 1);
    // Releasing slot 1 drops the array's reference to itself. The slot is then set to undefined,
    // so that releasing keep does not release the same reference a second time.
    RELEASE_RValue(inner);
    SetUndefined(inner);
    RELEASE_RValue(&keep);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Json, PrettyPrintingIsTheSecondArgument)
{
    // With true as second argument each element goes on its own line, indented by two spaces.
    // Stringify passes a single argument and gets the compact form.
    RValue r = Call("json_stringify", {ArrayOf({Num(1)}), Bool(true)});
    EXPECT_EQ(Text(r), "[\n  1.0\n]");
    RELEASE_RValue(&r);
}

TEST_F(Json, SpecialStringsReadBackUnlessKept)
{
    // A live map gives the reference cases an index that resolves. Index 77 names no map and reads
    // back as -1.
    const int32_t map = Index(NewMap());
    // The keep flag is the third argument of json_parse and leaves special strings as plain text.
    // An int64 string needs both its closing mark and hex digits: "@i64@12" has no closing mark
    // and "zz" is not hex, so both stay strings. 3000000000 is above 2147483647 and comes back as
    // int64, where -2147483647 is an ordinary number. A missing map or sprite gives -1, a missing
    // instance -4, and an unknown or incomplete reference undefined.
    const struct {
        std::string json;
        bool keep;
        std::string shown;
    } cases[] = {
        {"\"@@infinity$$\"", false, "number inf"},
        {"\"@@infinity$$\"", true, "string @@infinity$$"},
        {"\"@@nan$$\"", false, "number NaN"},
        {"\"@i64@4000000000000001$i64$\"", false, "int64 4611686018427387905"},
        {"\"@i64@12\"", false, "string @i64@12"},
        {"\"@i64@zz$i64$\"", false, "string @i64@zz$i64$"},
        {"3000000000", false, "int64 3000000000"},
        {"-2147483647", false, "number -2147483647"},
        {"5", false, "number 5"},
        {"true", false, "bool 1"},
        {"null", false, "undefined undefined"},
        {"\"@ref ds_map(" + std::to_string(map) + ")\"", false, "ref ref ds_map " + std::to_string(map)},
        {"\"@ref ds_map(77)\"", false, "ref ref ds_map -1"},
        {"\"@ref instance(5)\"", false, "ref ref instance -4"},
        {"\"@ref sprite(spr_missing)\"", false, "ref ref sprite -1"},
        {"\"@ref foo(1)\"", false, "undefined undefined"},
        {"\"@ref ds_map\"", false, "undefined undefined"},
        {"[1,\"@@-infinity$$\",[true]]", false, "array [ 1,-inf,[ 1 ] ]"},
    };
    // The undefined in the middle stands for no reviver, so that the keep flag lands in third
    // place.
    for (const auto& c : cases) EXPECT_EQ(Parse({Str(c.json.c_str()), Undef(), Bool(c.keep)}), c.shown) << c.json;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Json, TheReviverSeesChildrenFirstAndArraysFromTheEnd)
{
    g_revived.clear();
    EXPECT_EQ(Parse({Str("[10,[20,30],40]"), Reviver()}), "array [ 20,[ 40,60 ],80 ]");
    // Index 2 comes first (40 to 80). Index 1 is an array, so its own elements 1 and 0 are revived
    // before the array itself is offered as "1". Index 0 follows, and the root comes last under
    // the empty key.
    EXPECT_EQ(g_revived, (std::vector<std::string>{"2", "1", "0", "1", "0", ""}));
    // An undefined reviver is none.
    g_revived.clear();
    EXPECT_EQ(Parse({Str("[1]"), Undef()}), "array [ 1 ]");
    EXPECT_TRUE(g_revived.empty());
}

TEST_F(Json, TheReplacerSeesEachKeyBeforeItsValueIsWritten)
{
    g_replaced.clear();
    RValue text = Call("json_stringify", {ArrayOf({Num(1), ArrayOf({Num(2)})}), Bool(false),
                                          Num(Function_Find("test_json_replacer"))});
    EXPECT_EQ(Text(text), "[2.0,[3.0]]");
    RELEASE_RValue(&text);
    // The reverse of the reviver's order: the root under the empty key first, then element 0, then
    // the inner array as "1" before its own element "0". The 1 and the 2 are each raised by one.
    EXPECT_EQ(g_replaced, (std::vector<std::string>{"", "0", "1", "0"}));
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Json, AFailingCallbackLeavesNoStateBehind)
{
    RValue array = ArrayOf({Num(1), ArrayOf({Num(2)})});
    // A second reference, so that the very same array can be written again after the failed call.
    RValue keep;
    SetUndefined(&keep);
    ASSIGN_RValue(&keep, &array);
    RValue text = Call("json_stringify", {array, Bool(false), Num(Function_Find("test_json_thrower"))});
    RELEASE_RValue(&text);
    // Errors() hands over what was collected and starts afresh: the check after the failing parse
    // again expects a single entry.
    EXPECT_EQ(Errors(), std::vector<std::string>{"thrown value"});
    // The containers it was inside are not taken for cycles afterwards, and
    // the replacer is gone.
    EXPECT_EQ(Stringify(keep), "[1.0,[2.0]]");
    // The reviver starts from the end of the array, so key "1" is its first call and the throw
    // comes before element 0 is reached. The parse answers undefined, not a half-revived array.
    EXPECT_EQ(Parse({Str("[5,6]"), Num(Function_Find("test_json_thrower"))}), "undefined undefined");
    EXPECT_EQ(Errors(), std::vector<std::string>{"thrown value"});
    g_revived.clear();
    // Parsing without a reviver must give 5 and 6 back with no throw, which shows that the
    // callback of the failed call is not still in use.
    EXPECT_EQ(Parse({Str("[5,6]")}), "array [ 5,6 ]");
    EXPECT_TRUE(g_revived.empty());
}

TEST_F(Json, ParseFailuresAreScriptErrors)
{
    // Needed for the "[1] x" case, which parses without an error when the flag is off.
    g_strictJsonHandling = true;
    // Each error text is a prefix. Where it stops after the colon, the rest of the message is left
    // open. The last case opens 100000 arrays and closes them all, so nothing but its depth is
    // wrong.
    const struct {
        RValue value;
        const char* error;
    } cases[] = {
        {Num(5), "json_parse : expects a string argument"},
        {Str("{\"a\": }"), "JSON parse error : unexpected character"},
        {Str("[1, 2"), "JSON parse error : "},
        {Str("hello"), "JSON parse error : "},
        {Str("[1] x"), "JSON parse error : extra characters at the end of JSON"},
        {Str((std::string(100000, '[') + std::string(100000, ']')).c_str()), "JSON parse error : nesting too deep"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Parse({c.value}), "undefined undefined");
        const std::vector<std::string> errors = Errors();
        // Asserted, not expected, because the next line reads errors[0] and would run past an
        // empty vector.
        ASSERT_EQ(errors.size(), 1u) << c.error;
        // rfind with start position 0 can match at the very beginning only, which makes this a
        // starts-with test.
        EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    }
    RValue none = Call("json_stringify", {});
    RELEASE_RValue(&none);
    EXPECT_EQ(Errors(), std::vector<std::string>{"json_stringify expects a parameter"});
}

TEST_F(Json, TrailingTextPassesOnlyWhenNotStrict)
{
    g_strictJsonHandling = true;
    // White space after the value is not trailing text, so it passes even in strict mode.
    EXPECT_EQ(Parse({Str("[1] \n\t ")}), "array [ 1 ]");
    g_strictJsonHandling = false;
    EXPECT_EQ(Parse({Str("[1] x")}), "array [ 1 ]");
    EXPECT_TRUE(Errors().empty());
}

// A text that ends inside a comment after its value: json-c counts the
// terminating zero into the parsed part, and the look for trailing text
// must not read past it (each text sits in a block of exactly its size, so
// the sanitizer sees any byte read beyond).
TEST_F(Json, TextEndingInACommentIsReadNoFurther)
{
    for (const bool strict : {false, true}) {
        g_strictJsonHandling = strict;
        for (const std::string text : {"[1]//", "[1] // note", "[1]/* open"}) {
            SCOPED_TRACE(text);
            std::unique_ptr<char[]> exact(new char[text.size() + 1]);
            std::memcpy(exact.get(), text.c_str(), text.size() + 1);
            RValue out;
            // Called directly and not by name, so that the parser is given this exact block.
            EXPECT_TRUE(JsonParse(&out, exact.get()));
            EXPECT_EQ(Shown(out), "array [ 1 ]");
            RELEASE_RValue(&out);
        }
    }
    g_strictJsonHandling = false;
}

TEST_F(Json, DeepNestingIsCutWithoutExhaustingTheStack)
{
    // A chain of arrays far deeper than the writer goes.
    RValue chain = ArrayOf({Num(1)});
    // Each turn wraps the chain in one more array, which gives 5001 levels in the end.
    for (int i = 0; i < 5000; ++i) chain = ArrayOf({chain});
    const std::string text = Stringify(chain);
    // One opening bracket is written per level, so their count is the depth reached. The array at
    // the limit holds null in place of the next level.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), kJsonMaxEncodeDepth);
    EXPECT_NE(text.find("[null]"), std::string::npos);
}

TEST_F(Json, MapsDecodeWithNestedMapsAndListsAndEncodeBack)
{
    RValue decoded = Call("json_decode", {Str(R"({"a":true,"l":[1,{"m":"@@nan$$"}],"o":{"k":null}})")});
    ASSERT_EQ(decoded.Kind(), VALUE_REF);
    CDS_Map* map = MapOf(decoded);
    ASSERT_NE(map, nullptr);
    RValue key = Str("a");
    // Find answers the entry as a pair of values, the key at 0 and the stored value at 1.
    EXPECT_EQ(Shown(map->Find(&key)[1]), "number 1");  // booleans become numbers here
    RELEASE_RValue(&key);
    key = Str("l");
    // A nested container is told from a plain number or reference by mark bits in the entry's
    // kind, so the mask picks out those bits.
    EXPECT_EQ(map->Find(&key)[1].kind & DS_MARKS, DS_MARK_LIST);
    RELEASE_RValue(&key);

    RValue text = Call("json_encode", {decoded});
    // Compared as parsed objects because json_object_equal does not depend on the order of the
    // keys, which a map need not keep. The expected text has 1.0 for "a", since true was decoded
    // to a number.
    json_object* got = json_tokener_parse(Text(text).c_str());
    json_object* want = json_tokener_parse(R"({"a":1.0,"l":[1.0,{"m":"@@nan$$"}],"o":{"k":null}})");
    EXPECT_TRUE(json_object_equal(got, want)) << Text(text);
    json_object_put(got);
    json_object_put(want);
    RELEASE_RValue(&text);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Json, WhatIsNotAnObjectDecodesUnderDefault)
{
    // An array or a bare number is stored under "default" as its parsed value, while text that
    // does not parse is stored there as the string itself.
    const struct {
        RValue value;
        const char* json;
    } cases[] = {
        {Str("[1,2]"), R"({"default":[1.0,2.0]})"},
        {Str("not json"), R"({"default":"not json"})"},
        {Str("7"), R"({"default":7.0})"},
        {Num(5), R"({"default":5.0})"},
    };
    for (const auto& c : cases) {
        RValue handle = Call("json_decode", {c.value});
        RValue text = Call("json_encode", {handle});
        // With one key there is no order to vary, so the text can be compared directly.
        EXPECT_EQ(Text(text), c.json);
        RELEASE_RValue(&text);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Json, MissingMapsEncodeEmptyAndSelfReferencesStop)
{
    // A negative number, an unused number and an unused map reference all give an empty string
    // without raising an error.
    for (RValue bad : {Num(-1), Num(9999), Ref(REF_DS_MAP, 40)}) {
        RValue text = Call("json_encode", {bad});
        EXPECT_EQ(text.Kind(), VALUE_STRING);
        EXPECT_EQ(Text(text), "");
        RELEASE_RValue(&text);
    }
    // A map that owns itself: written once more at the top, null below.
    RValue handle = NewMap();
    Do("ds_map_add_map", {handle, Str("self"), handle});
    RValue text = Call("json_encode", {handle});
    EXPECT_EQ(Text(text), R"({"self":{"self":null}})");
    RELEASE_RValue(&text);
    // Let clean-up free the map once: the entry no longer claims it.
    RValue key = Str("self");
    // With the marks cleared the entry is no longer an owned map, so destroying the outer map does
    // not go on to destroy it again through its own entry.
    MapOf(handle)->Find(&key)[1].kind &= ~DS_MARKS;
    RELEASE_RValue(&key);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Json, NativeMapTextRoundTrip)
{
    RValue handle = NewMap();
    Do("ds_map_add", {handle, Str("n"), Num(2)});
    char* text = nullptr;
    DSMapToJSON(Index(handle), &text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, R"({ "n": 2.0 })");
    // With a valid index the text is merged into that map and the answer is -1, as no new map is
    // made: "extra" is added and "n" stays 2 although the text says 5.
    EXPECT_EQ(JSONToDSMap(R"({"extra":"yes","n":5})", Index(handle)), -1);
    RValue key = Str("extra");
    EXPECT_TRUE(MapOf(handle)->Exists(&key));
    RELEASE_RValue(&key);
    key = Str("n");
    EXPECT_EQ(MapOf(handle)->Find(&key)[1].val, 2) << "a key present keeps its value";
    RELEASE_RValue(&key);
    // With -1 as index a map is created, but only for an object. An array and broken text both
    // answer -1.
    EXPECT_EQ(JSONToDSMap("[1]", -1), -1);
    EXPECT_EQ(JSONToDSMap("{oops", -1), -1);
    const int32_t made = JSONToDSMap(R"({"a":1})", -1);
    EXPECT_NE(DsAt<CDS_Map>(DS_CLASS_MAP, made), nullptr);
    // DSMapToJSON hands the text over to its caller, who frees it with QXStrFree.
    QXStrFree(text);
}

} // namespace
