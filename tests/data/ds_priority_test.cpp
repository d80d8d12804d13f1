// Priority queues: game code taking extremes, the text form with its
// priorities first, searches by value, empty queues and bad handles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RValue.h"
#include "data/DsShutdown.h"
#include "data/DsTable.h"
#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"
#include "vm/InterpreterFixture.h"

namespace {

using testsupport::Num;
using testsupport::Str;

// Checks priority queues in two ways. One test runs this script as a game's init code for one
// frame and compares the lines it prints; the other calls the built-ins directly through a
// fixture, which also lets it read the errors raised. In both, the calls share a queue and later
// answers depend on earlier calls, so moving or dropping one changes what must be expected further
// down.
const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    call ds_priority_create, 0; pop.v.v global.p
    pushi 5; conv.i.v; push.s "a"; conv.s.v; pushglobal p; call ds_priority_add, 3; popnull.v
    pushi 1; conv.i.v; push.s "b"; conv.s.v; pushglobal p; call ds_priority_add, 3; popnull.v
    pushi 1; conv.i.v; push.s "c"; conv.s.v; pushglobal p; call ds_priority_add, 3; popnull.v
    pushglobal p; call ds_priority_write, 1; pop.v.v global.t
    pushglobal p; call ds_priority_delete_min, 1; call show_debug_message, 1; popnull.v
    pushglobal p; call ds_priority_delete_min, 1; call show_debug_message, 1; popnull.v
    pushglobal p; call ds_priority_delete_min, 1; call show_debug_message, 1; popnull.v
    pushglobal p; call ds_priority_delete_min, 1; call show_debug_message, 1; popnull.v
    pushglobal t; pushglobal p; call ds_priority_read, 2; popnull.v
    pushi 9; conv.i.v; push.s "a"; conv.s.v; pushglobal p; call ds_priority_change_priority, 3; popnull.v
    pushglobal p; call ds_priority_find_max, 1; call show_debug_message, 1; popnull.v
    push.s "a"; conv.s.v; pushglobal p; call ds_priority_find_priority, 2; call show_debug_message, 1; popnull.v
    pushglobal p; call ds_priority_delete_max, 1; call show_debug_message, 1; popnull.v
    pushglobal p; call ds_priority_find_max, 1; call show_debug_message, 1; popnull.v
    pushglobal p; call ds_priority_size, 1; call show_debug_message, 1; popnull.v
    pushglobal t; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

// The script pushes arguments last first: 5, "a", p becomes ds_priority_add(p, "a", 5). The fourth
// delete_min meets an empty queue and prints 0. Reading t then restores the three pairs, a's
// priority goes from 5 to 9, and delete_max takes a, leaving size 2. The text printed last still
// gives a the priority 5, because t was written before the change.
TEST(DsPriorityGame, GameCodeTakesExtremesAndReadsItsText)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The text is the tenth and last line the script prints, so the first one stands nine lines
    // earlier; the check below keeps that start from going negative.
    const int last = run.LineOf("F701000003000000");
    ASSERT_GE(last, 9) << run.log;
    // Equal priorities: the lowest position wins; the last pair then moves
    // into the taken one's place (so c, not b, is the maximum at the end).
    EXPECT_EQ(vmtest::PrintedLines(run, last - 9, 10),
              (std::vector<std::string>{"b", "c", "a", "0", "a", "9", "a", "c", "2",
                                        "F701000003000000" "000000000000000000001440"
                                        "00000000000000000000F03F" "00000000000000000000F03F"
                                        "010000000100000061" "010000000100000062" "010000000100000063"}))
        << run.log;
}

class DsPriority : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { InitDataStructuresFunctions(); }
    void TearDown() override
    {
        DsDestroyAllContainers();
        FINALIZE_Code_Function();
    }
    // Calls fn and turns its result into text, releasing the result. The string is copied out
    // before the release, which may free it. Reals lose their fraction, so 2.5 would show as "2".
    std::string Shown(const char* fn, std::vector<RValue> args)
    {
        RValue v = Call(fn, std::move(args));
        std::string s = v.Kind() == VALUE_STRING      ? std::string(v.pRefString->m_thing)
                        : v.Kind() == VALUE_UNDEFINED ? "undefined"
                        : v.Kind() == VALUE_REAL      ? std::to_string(int(v.val))
                                                      : "kind " + std::to_string(v.Kind());
        RELEASE_RValue(&v);
        return s;
    }
};

TEST_F(DsPriority, SearchesEmptyQueuesAndBadHandles)
{
    const RValue p = Call("ds_priority_create", {});
    struct Step {
        const char* fn;
        std::vector<RValue> more;
        const char* want;
    };
    // The steps run in order on one queue. Taking from an empty queue gives 0, while finding in
    // one gives undefined. The adds leave x 3, y 1, x 2, as equal values are kept apart; deleting
    // the first x leaves x 2 and y 1, hence priority 2, minimum y and size 2.
    const Step steps[] = {
        {"ds_priority_delete_min", {}, "0"},
        {"ds_priority_delete_max", {}, "0"},
        {"ds_priority_find_min", {}, "undefined"},
        {"ds_priority_find_priority", {Str("x")}, "undefined"},
        {"ds_priority_add", {Str("x"), Num(3)}, "undefined"},
        {"ds_priority_add", {Str("y"), Num(1)}, "undefined"},
        {"ds_priority_add", {Str("x"), Num(2)}, "undefined"},
        {"ds_priority_change_priority", {Str("z"), Num(0)}, "undefined"},  // no match: nothing
        {"ds_priority_delete_value", {Str("x")}, "undefined"},             // the first x only
        {"ds_priority_find_priority", {Str("x")}, "2"},
        {"ds_priority_find_min", {}, "y"},
        {"ds_priority_size", {}, "2"},
    };
    for (const Step& s : steps) {
        std::vector<RValue> args{p};
        for (const RValue& v : s.more) {
            // The new slot is made undefined first, so that the assignment has a valid value to
            // overwrite.
            args.push_back(testsupport::Undef());
            ASSIGN_RValue(&args.back(), &v);
        }
        EXPECT_EQ(Shown(s.fn, std::move(args)), s.want) << s.fn;
    }
    // The steps' own values are released only after the last call that reads them; v is a copy
    // because the steps are const.
    for (const Step& s : steps)
        for (RValue v : s.more) RELEASE_RValue(&v);

    const RValue copy = Call("ds_priority_create", {});
    Call("ds_priority_copy", {copy, p});
    // Clearing p after the copy shows that the copy has entries of its own: x, with priority 2
    // against y's 1, is still its maximum.
    Call("ds_priority_clear", {p});
    EXPECT_EQ(Shown("ds_priority_empty", {p}), "1");
    EXPECT_EQ(Shown("ds_priority_find_max", {copy}), "x");
    EXPECT_TRUE(Errors().empty());

    // Damaged text is refused quietly and leaves the queue as it was.
    for (const char* damaged : {"F70100000200000000000000",                            // counts too much
                                "F701000001000000" "000000000000000000001440"}) {  // value missing
        Call("ds_priority_read", {copy, Str(damaged)});
        EXPECT_TRUE(Errors().empty()) << damaged;
        EXPECT_EQ(Shown("ds_priority_size", {copy}), "2") << damaged;
    }

    // Both expected messages quote this count, and the low 32 bits of the handle are the index
    // they name.
    const std::string max = std::to_string(DsTableOf(DS_CLASS_PRIORITY).count);
    const std::string index = std::to_string(p.v64 & 0xFFFFFFFF);
    Call("ds_priority_destroy", {p});
    // The first destroy succeeds silently; only this second one, on a handle no longer live, is
    // reported.
    Call("ds_priority_destroy", {p});
    Call("ds_priority_size", {Num(-1)});
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "ds_priority_destroy argument 1 invalid reference to (ds_priority) - requested " + index +
                                " max is " + max,
                            "ds_priority_size argument 1 invalid reference to (ds_priority) - requested -1 max is " + max,
                        }));
}

} // namespace
