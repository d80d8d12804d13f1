// The object resource functions on a packed game: every property an object
// has, read back as the description wrote it, ancestry along the parent
// chain, the setters and what instances made afterwards take from them, and
// the argument checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;
using ::testing::HasSubstr;

// The shift binds tighter than the bar, so the object type word is 16777216 and the sprite one
// 16777217. Shown reads this word back from the upper 32 bits of a reference.
constexpr uint32_t kObjectRef = 1u << 24 | 0;
constexpr uint32_t kSpriteRef = 1u << 24 | 1;

// Indices follow the order written and the empty slot keeps its own: base is 0, the gap is 1,
// middle is 2 and leaf is 3. The tests address objects by these numbers, so inserting or moving an
// entry shifts the expectations. The leaf sets no mask or visibility, which lets the tests see
// that a record does not take its parent's values.
const char* kGame = R"(header { version 17; room_order 0 }
objects {
  object "base" { sprite 3; mask 5; solid on; visible off; persistent on }
  empty
  object "middle" { parent "base"; sprite -1 }
  object "leaf" { parent "middle"; physics { shape 0; density 1 } }
}
rooms { room "only" { size 64 64 } }
)";

void InGame(const std::function<void(BuiltinCaller&)>& check)
{
    testsupport::CallsAfterFirstFrame(kGame, check);
}

// A reference result as "TYPE INDEX", a number as its value.
std::string Shown(RValue v)
{
    // The upper half is printed unsigned as the type, the lower half signed as the index, so a
    // reference to nothing ends in -1 and not in 4294967295.
    std::string out = v.Kind() == VALUE_REF
                          ? "ref " + std::to_string(uint64_t(v.v64) >> 32) + " " + std::to_string(int32_t(v.v64))
                          : testsupport::Shown(v);
    // The text is complete before the value is released. Callers pass a call's result straight in
    // and must not use or release it again.
    RELEASE_RValue(&v);
    return out;
}

// Builds the same text as Shown does for a reference: SpriteRef(3) is "ref 16777217 3".
std::string SpriteRef(int i) { return "ref " + std::to_string(kSpriteRef) + " " + std::to_string(i); }
std::string ObjectRef(int i) { return "ref " + std::to_string(kObjectRef) + " " + std::to_string(i); }

TEST(ObjectResourceFunctions, PackedObjectsReadBackAsWritten)
{
    InGame([](BuiltinCaller& calls) {
        // Arguments come both as plain numbers and as typed references. A sprite reference with
        // index 0 must not count as an object, though object 0 exists, so the type has to be
        // looked at as well as the index.
        const struct {
            const char* function;
            std::vector<RValue> args;
            // The text carries the kind as well as the value. That separates an existing object
            // without a sprite, "ref 16777217 -1", from the empty slot, which answers the plain
            // "number -1".
            std::string expected;
        } cases[] = {
            {"object_exists", {Num(0)}, "bool 1"},
            {"object_exists", {Num(1)}, "bool 0"},
            {"object_exists", {Ref(kObjectRef, 3)}, "bool 1"},
            {"object_exists", {Str("base")}, "bool 0"},
            {"object_exists", {Ref(kSpriteRef, 0)}, "bool 0"},
            {"object_get_name", {Num(0)}, "string base"},
            {"object_get_name", {Num(3)}, "string leaf"},
            {"object_get_name", {Num(1)}, "string <undefined>"},
            {"object_get_sprite", {Num(0)}, SpriteRef(3)},
            {"object_get_sprite", {Num(2)}, SpriteRef(-1)},
            {"object_get_mask", {Num(0)}, SpriteRef(5)},
            {"object_get_mask", {Num(3)}, SpriteRef(-1)},
            {"object_get_parent", {Num(0)}, ObjectRef(-1)},
            {"object_get_parent", {Num(2)}, ObjectRef(0)},
            {"object_get_parent", {Num(3)}, ObjectRef(2)},
            {"object_get_solid", {Num(0)}, "number 1"},
            {"object_get_solid", {Num(2)}, "number 0"},
            {"object_get_visible", {Num(0)}, "number 0"},
            {"object_get_visible", {Num(3)}, "number 1"},
            {"object_get_persistent", {Num(0)}, "number 1"},
            {"object_get_persistent", {Num(3)}, "number 0"},
            {"object_get_physics", {Num(3)}, "number 1"},
            {"object_get_physics", {Num(0)}, "number 0"},
            {"object_is_ancestor", {Num(3), Num(0)}, "number 1"},
            {"object_is_ancestor", {Num(3), Num(2)}, "number 1"},
            {"object_is_ancestor", {Num(3), Num(3)}, "number 0"},
            {"object_is_ancestor", {Num(0), Num(3)}, "number 0"},
            // The empty slot answers as a missing object.
            {"object_get_sprite", {Num(1)}, "number -1"},
            {"object_get_parent", {Num(1)}, "number -1"},
            {"object_get_solid", {Num(1)}, "number 0"},
            {"object_get_physics", {Num(1)}, "number 0"},
            {"object_is_ancestor", {Num(1), Num(0)}, "number 0"},
        };
        for (const auto& c : cases) EXPECT_EQ(Shown(calls.Call(c.function, c.args)), c.expected) << c.function;
        // The table includes the empty slot and a sprite reference given to object_exists; these
        // get an answer, not an error.
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(ObjectResourceFunctions, SettersChangeTheObjectRecord)
{
    InGame([](BuiltinCaller& calls) {
        // Each value set on object 2 differs from what was packed: sprite and mask were -1, solid
        // was off and visible was on. A setter that did nothing would therefore show up in the
        // reads below.
        calls.Call("object_set_sprite", {Num(2), Num(7)});
        calls.Call("object_set_mask", {Num(2), Num(8)});
        calls.Call("object_set_solid", {Num(2), Num(1)});
        calls.Call("object_set_visible", {Num(2), Num(0)});
        // Object 0 is used here because it was packed with both persistent and solid on. Clearing
        // the one and then reading the other shows that a setter touches its own flag alone.
        calls.Call("object_set_persistent", {Num(0), Num(0)});
        // The sprite was set as a plain number but reads back as a sprite reference.
        EXPECT_EQ(Shown(calls.Call("object_get_sprite", {Num(2)})), SpriteRef(7));
        EXPECT_EQ(Shown(calls.Call("object_get_mask", {Num(2)})), SpriteRef(8));
        EXPECT_EQ(calls.CallNumber("object_get_solid", {Num(2)}), 1);
        EXPECT_EQ(calls.CallNumber("object_get_visible", {Num(2)}), 0);
        EXPECT_EQ(calls.CallNumber("object_get_persistent", {Num(0)}), 0);
        // The flags beside it stay.
        EXPECT_EQ(calls.CallNumber("object_get_solid", {Num(0)}), 1);
        // Setting on the empty slot changes nothing and raises nothing.
        calls.Call("object_set_sprite", {Num(1), Num(7)});
        // Still the answer of a missing object, so the setter did not bring a record into being in
        // slot 1.
        EXPECT_EQ(calls.CallNumber("object_get_sprite", {Num(1)}), -1);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

TEST(ObjectResourceFunctions, IndicesBeyondTheTableAreRefused)
{
    InGame([](BuiltinCaller& calls) {
        // Getters, a setter and the ancestry test share one loop, so each is called with two
        // arguments whatever it needs.
        const char* functions[] = {"object_get_sprite", "object_get_solid", "object_get_physics",
                                   "object_set_visible", "object_is_ancestor"};
        for (const char* f : functions) {
            // The table has four slots, so 1000 lies past its end and -5 before its start. The
            // sprite reference holds 0, a good object index, so its type alone is what gets it
            // refused.
            calls.Call(f, {Num(1000), Num(0)});
            calls.Call(f, {Num(-5), Num(0)});
            calls.Call(f, {Ref(kSpriteRef, 0), Num(0)});
            // Expecting exactly three errors in each round relies on Errors() handing over what
            // was raised since the last read; a list that kept growing would hold six in the
            // second round.
            const auto errors = calls.Errors();
            ASSERT_EQ(errors.size(), 3u) << f;
            EXPECT_THAT(errors[0], HasSubstr("invalid reference to")) << f;
            EXPECT_THAT(errors[1], HasSubstr("invalid reference to")) << f;
            EXPECT_THAT(errors[2], HasSubstr("incorrect type")) << f;
        }
        // The name lookup is the lenient one: an index past the table gives a placeholder text and
        // raises nothing.
        EXPECT_EQ(calls.CallText("object_get_name", {Num(1000)}), "<undefined>");
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

} // namespace
