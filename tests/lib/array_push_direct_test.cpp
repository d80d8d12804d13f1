// The direct form of array_push against the routine, on twin arrays: either
// it leaves exactly what the routine leaves, or it declines with nothing
// changed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ArrayTestSupport.h"
#include "harness/GameHarness.h"
#include "lib/ArrayFunctions.h"
#include "vm/FunctionRegistrars.h"
#include "vm/InterpreterFixture.h"

namespace {

using namespace arraytest;

// Everything a push may change: the array record (when the first argument
// is one) and the reference count of a text value.
struct Shape {
    std::string text;
    const void* record = nullptr;
    int32_t length = 0, capacity = 0, refCount = 0;
    uint32_t flags = 0;
    int64_t owner = 0, currentOwner = 0;
    int32_t valueRefs = -1;
    bool operator==(const Shape&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shape& s)
{
    return out << s.text << " length " << s.length << " capacity " << s.capacity << " refs " << s.refCount
               << " flags " << s.flags << " owner " << s.owner << "/" << s.currentOwner << " value refs " << s.valueRefs;
}

Shape ShapeOf(const RValue& first, const RValue& value)
{
    Shape s;
    s.text = Text(first);
    if (first.Kind() == VALUE_ARRAY && first.pRefArray) {
        const RefDynamicArrayOfRValue* a = first.pRefArray;
        s.record = a;
        s.length = a->m_length;
        s.capacity = a->m_capacity;
        s.refCount = a->m_refCount;
        s.flags = a->m_flags;
        s.owner = a->m_owner;
    }
    s.currentOwner = CurrentArrayOwner;
    if (value.Kind() == VALUE_STRING) s.valueRefs = value.pRefString->m_refCount;
    return s;
}

class ArrayPushDirect : public mathtest::MathFunctions {
protected:
    void SetUp() override { InitMathFunctions(); }
    void TearDown() override
    {
        fCopyOnWriteEnabled = m_savedCopyOnWrite;
        CurrentArrayOwner = m_savedOwner;
        mathtest::MathFunctions::TearDown();
    }
    // An array of length zeros whose storage holds capacity elements.
    RValue Sized(int32_t length, int32_t capacity)
    {
        RValue a = Call("array_create", {Num(capacity)});
        Call("array_resize", {Share(a), Num(length)});
        return a;
    }

private:
    bool m_savedCopyOnWrite = fCopyOnWriteEnabled;
    int64_t m_savedOwner = CurrentArrayOwner;
};

RValue Int32(int32_t i)
{
    RValue v;
    SetInt32(&v, i);
    return v;
}

// Each case is run under copy-on-write on and off, with the array shared by
// the variable and the argument and owned by another scope than the
// current one: the cases in which an element assignment would copy it.
TEST_F(ArrayPushDirect, DoesWhatTheRoutineDoesOrDeclinesWithNothingChanged)
{
    struct Case {
        const char* name;
        std::function<RValue()> first, value;
        bool direct;
    };
    const Case cases[] = {
        {"number into room", [&] { return Sized(2, 4); }, [] { return Num(7); }, true},
        {"bool", [&] { return Sized(2, 4); }, [] { return Bool(true); }, true},
        {"int32", [&] { return Sized(0, 1); }, [] { return Int32(-3); }, true},
        {"int64", [&] { return Sized(3, 4); }, [] { return testsupport::Int64(1ll << 40); }, true},
        {"text", [&] { return Sized(1, 2); }, [] { return Str("word"); }, true},
        {"full: growth is the routine's", [&] { return Sized(3, 3); }, [] { return Num(1); }, false},
        {"empty new array", [] { return Arr({}); }, [] { return Num(1); }, false},
        {"collectable value", [&] { return Sized(1, 4); }, [] { return Nums({5}); }, false},
        {"undefined value", [&] { return Sized(1, 4); }, [] { return Undef(); }, false},
        {"immutable array",
         [&] {
             RValue a = Sized(1, 4);
             a.pRefArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
             return a;
         },
         [] { return Num(1); }, false},
        {"number as first argument", [] { return Num(3); }, [] { return Num(1); }, false},
        {"text as first argument", [] { return Str("a"); }, [] { return Num(1); }, false},
        {"array without a record",
         [] {
             RValue a = Undef();
             a.kind = VALUE_ARRAY;
             return a;
         },
         [] { return Num(1); }, false},
    };
    for (const bool copyOnWrite : {true, false}) {
        fCopyOnWriteEnabled = copyOnWrite;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (copyOnWrite ? ", copy-on-write" : ""));
            struct Twin {
                RValue first, value;
            };
            auto make = [&] {
                Twin t{c.first(), c.value()};
                if (t.first.Kind() == VALUE_ARRAY && t.first.pRefArray) t.first.pRefArray->m_owner = 5;
                return t;
            };
            CurrentArrayOwner = 9;
            Twin direct = make();
            Twin routine = make();
            const Shape before = ShapeOf(direct.first, direct.value);

            RValue args[2] = {Share(direct.first), Share(direct.value)};
            RValue result = Undef();
            EXPECT_EQ(RunDirectOn(DirectArrayPush, result, args, 2), c.direct);
            EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
            for (RValue& v : args) RELEASE_RValue(&v);
            if (c.direct) {
                Call("array_push", {Share(routine.first), Share(routine.value)});
                Shape expected = ShapeOf(routine.first, routine.value);
                expected.record = direct.first.pRefArray;
                EXPECT_EQ(ShapeOf(direct.first, direct.value), expected);
                EXPECT_TRUE(Errors().empty());
            } else {
                EXPECT_EQ(ShapeOf(direct.first, direct.value), before);
            }
            if (direct.first.Kind() == VALUE_ARRAY && direct.first.pRefArray)
                direct.first.pRefArray->m_flags &= ~ARRAY_FLAG_IMMUTABLE;
            if (routine.first.Kind() == VALUE_ARRAY && routine.first.pRefArray)
                routine.first.pRefArray->m_flags &= ~ARRAY_FLAG_IMMUTABLE;
            for (RValue* v : {&direct.first, &direct.value, &routine.first, &routine.value}) RELEASE_RValue(v);
        }
    }
}

// Pushes one at a time across several capacity boundaries, the direct form
// first and the routine where it declines, against the routine alone: the
// same elements, length and capacity after every push.
TEST_F(ArrayPushDirect, GrowsByTheRoutinesRuleAcrossCapacityBoundaries)
{
    RValue mixed = Arr({});
    RValue plain = Arr({});
    int declined = 0;
    for (int i = 0; i < 40; ++i) {
        RValue value = i % 3 ? Num(i) : Str(std::to_string(i));
        RValue args[2] = {Share(mixed), Share(value)};
        RValue result = Undef();
        if (!RunDirectOn(DirectArrayPush, result, args, 2)) {
            ++declined;
            Call("array_push", {Share(mixed), Share(value)});
        }
        for (RValue& v : args) RELEASE_RValue(&v);
        Call("array_push", {Share(plain), Share(value)});
        RELEASE_RValue(&value);
        ASSERT_EQ(Text(mixed), Text(plain)) << i;
        ASSERT_EQ(mixed.pRefArray->m_capacity, plain.pRefArray->m_capacity) << i;
    }
    // 0, 1, 2, 3, 4, 6, 9, 13, 19, 28, 42: each boundary once, no more.
    EXPECT_EQ(declined, 10);
    EXPECT_TRUE(Errors().empty());
    RELEASE_RValue(&mixed);
    RELEASE_RValue(&plain);
}

// Game code pushing numbers and a text onto an array held by two local
// variables, across several capacity boundaries: both see every push.
TEST(ArrayPushGame, PushesFromALoopLandInTheSharedArray)
{
    const char* const game = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" {
    locals 3
    asm {
      push.i 0; conv.i.v; call array_create, 1; pop.v.v local.a
      pushlocal a; pop.v.v local.b
      pushi 0; pop.v.i local.i
    fill:
      pushlocal i; push.i 5; cmp.lt.i.v; bf filled
      pushlocal i; pushlocal a; call array_push, 2; popnull.v
      push.s "t"; conv.s.v; pushlocal b; call array_push, 2; popnull.v
      pushlocal i; pushi 1; add.i.v; pop.v.v local.i
      b fill
    filled:
      pushlocal b; call show_debug_message, 1; popnull.v
      pushlocal a; call array_length, 1; call show_debug_message, 1; popnull.v
      exit
    }
  }
}
)";
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(game);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    const int first = run.LineOf("[ 0,");
    ASSERT_GE(first, 0) << run.log;
    EXPECT_EQ(vmtest::PrintedLines(run, first, 2),
              (std::vector<std::string>{"[ 0,\"t\",1,\"t\",2,\"t\",3,\"t\",4,\"t\" ]", "10"}))
        << run.log;
}

}  // namespace
