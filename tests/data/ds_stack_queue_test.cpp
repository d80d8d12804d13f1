// Stacks and queues: game code calling both families, handle errors, values
// moving out of a container, queue compaction and the text form (including
// queue text whose positions disagree with its entries).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/RefString.h"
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
using testsupport::Undef;

// Checks stacks and queues, first through this script, run as game code for one frame, then
// through direct calls from a fixture. The script passes each family's text form into a second
// container, so writing and reading are checked against each other as well as against the expected
// lines. The direct tests cover what printed lines don't show: the errors raised, reference
// counts, and the positions a queue keeps in its text. Their fixture registers the functions
// before each test and destroys the containers afterwards.
const char* const kGame = R"(
header { version 17 }
global_init { code "init" }
code {
  entry "init" { asm {
    call ds_stack_create, 0; pop.v.v global.s
    pushi 3; conv.i.v; pushi 2; conv.i.v; pushi 1; conv.i.v; pushglobal s
    call ds_stack_push, 4; popnull.v
    pushglobal s; call ds_stack_pop, 1; call show_debug_message, 1; popnull.v
    pushglobal s; call ds_stack_top, 1; call show_debug_message, 1; popnull.v
    pushglobal s; call ds_stack_write, 1; pop.v.v global.t
    pushglobal t; call show_debug_message, 1; popnull.v
    call ds_stack_create, 0; pop.v.v global.u
    pushglobal t; pushglobal u; call ds_stack_read, 2; popnull.v
    pushglobal u; call ds_stack_pop, 1; call show_debug_message, 1; popnull.v
    call ds_queue_create, 0; pop.v.v global.q
    push.s "c"; conv.s.v; push.s "b"; conv.s.v; push.s "a"; conv.s.v; pushglobal q
    call ds_queue_enqueue, 4; popnull.v
    pushglobal q; call ds_queue_dequeue, 1; call show_debug_message, 1; popnull.v
    pushglobal q; call ds_queue_write, 1; pop.v.v global.t
    pushglobal t; call ds_queue_create, 0; pop.v.v global.r
    pushglobal r; call ds_queue_read, 2; popnull.v
    pushglobal r; call ds_queue_head, 1; call show_debug_message, 1; popnull.v
    pushglobal r; call ds_queue_tail, 1; call show_debug_message, 1; popnull.v
    pushglobal r; call ds_queue_size, 1; call show_debug_message, 1; popnull.v
    pushglobal s; call ds_stack_destroy, 1; popnull.v
    pushi 3; conv.i.v; pushglobal s; call ds_exists, 2; call show_debug_message, 1; popnull.v
    pushi 4; conv.i.v; pushglobal r; call ds_exists, 2; call show_debug_message, 1; popnull.v
    exit
  } }
}
)";

// Arguments are pushed last first, so the stack receives 1, 2, 3 and pops 3. For the queue read,
// the text is pushed before ds_queue_create is called and waits on the VM stack until r is pushed
// above it as the first argument.
TEST(DsStackQueueGame, GameCodeCallsBothFamilies)
{
    const solvane::harness::RunResult run = vmtest::RunGameOneFrame(kGame);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // The stack's text is the third line printed, so the ten compared lines start two before it.
    const int first = run.LineOf("6700000002");
    ASSERT_GE(first, 2) << run.log;
    const std::vector<std::string> printed = vmtest::PrintedLines(run, first - 2, 10);
    // The stack text holds the bottom first; the queue reads back with the
    // dequeued entry still before its head.
    EXPECT_EQ(printed, (std::vector<std::string>{"3", "2",
                                                 "6700000002000000" "00000000000000000000F03F"
                                                 "000000000000000000000040",
                                                 "2", "a", "b", "c", "2", "0", "1"}))
        << run.log;
}

// Turns a result into text and releases it, so the caller must not use the value afterwards. The
// string is copied out before the release.
std::string Shown(RValue v)
{
    std::string s;
    if (v.Kind() == VALUE_STRING) s = v.pRefString->m_thing;
    else if (v.Kind() == VALUE_UNDEFINED) s = "undefined";
    else if (v.Kind() == VALUE_REAL) s = std::to_string(int(v.val));
    else s = "kind " + std::to_string(v.Kind());
    RELEASE_RValue(&v);
    return s;
}

class DsStackQueue : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override { InitDataStructuresFunctions(); }
    void TearDown() override
    {
        DsDestroyAllContainers();
        FINALIZE_Code_Function();
    }
    // Creates a container and checks that its handle is a reference. The check is an EXPECT
    // because gtest's ASSERT macros can't be used in a function that returns a value.
    RValue Make(const char* create)
    {
        RValue r = Call(create, {});
        EXPECT_EQ(r.Kind(), uint32_t(VALUE_REF));
        return r;
    }
    std::string Text(const char* fn, RValue handle) { return Shown(Call(fn, {handle})); }
};

TEST_F(DsStackQueue, EmptyContainersGiveUndefinedAndBadHandlesAreReported)
{
    const RValue s = Make("ds_stack_create");
    const RValue q = Make("ds_queue_create");
    for (const char* fn : {"ds_stack_pop", "ds_stack_top"}) EXPECT_EQ(Text(fn, s), "undefined") << fn;
    for (const char* fn : {"ds_queue_dequeue", "ds_queue_head", "ds_queue_tail"}) EXPECT_EQ(Text(fn, q), "undefined") << fn;
    EXPECT_TRUE(Errors().empty());

    // Read once and expected in the ds_stack_copy message too, although another stack is made
    // before that call: the new stack must not raise the count.
    const std::string stacks = std::to_string(DsTableOf(DS_CLASS_STACK).count);
    Call("ds_stack_destroy", {s});
    Call("ds_stack_destroy", {s});
    Call("ds_stack_push", {s, Num(1)});
    // The stack is already destroyed here, yet the message names the wrong type: a handle's class
    // is checked before whether it is live.
    Call("ds_queue_size", {s});
    Call("ds_stack_copy", {Make("ds_stack_create"), Num(40)});
    const std::string index = std::to_string(s.v64 & 0xFFFFFFFF);
    EXPECT_EQ(Errors(), (std::vector<std::string>{
                            "ds_stack_destroy argument 1 invalid reference to (ds_stack) - requested " + index +
                                " max is " + stacks,
                            "ds_stack_push argument 1 invalid reference to (ds_stack) - requested " + index +
                                " max is " + stacks,
                            "ds_queue_size argument 1 incorrect type (ds_stack) expecting a ds_queue",
                            "ds_stack_copy argument 2 invalid reference to (ds_stack) - requested 40 max is " + stacks,
                        }));
}

TEST_F(DsStackQueue, TakenValuesLeaveNoReferenceBehind)
{
    const RValue s = Make("ds_stack_create");
    const RValue q = Make("ds_queue_create");
    Call("ds_stack_push", {s, Str("kept")});
    Call("ds_queue_enqueue", {q, Str("kept")});
    for (const char* fn : {"ds_stack_pop", "ds_queue_dequeue"}) {
        // The fourth character tells the families apart: 's' in ds_stack_pop, 'q' in
        // ds_queue_dequeue.
        RValue v = Call(fn, {fn[3] == 's' ? s : q});
        ASSERT_EQ(v.Kind(), uint32_t(VALUE_STRING)) << fn;
        // A count of 1 means the result is the string's only holder; a reference left in the
        // container's slot would make it 2.
        EXPECT_EQ(v.pRefString->m_refCount, 1) << fn;
        RELEASE_RValue(&v);
    }
    // Tail and head are both 1, followed by 16 entries (hexadecimal 10) of 24 digits each. They
    // are all zero, so the slot that held "kept" was reset to the number 0.
    EXPECT_EQ(Text("ds_queue_write", q), "CB000000010000000100000010000000" + std::string(16 * 24, '0'));
}

TEST_F(DsStackQueue, QueueCompactsWithoutLosingItsOrder)
{
    const RValue q = Make("ds_queue_create");
    for (int i = 1; i <= 20; ++i) Call("ds_queue_enqueue", {q, Num(i)});
    // Sixteen dequeues bring the head to 16, with the entries not yet moved. The next one takes 17
    // and leaves 20 - 17 = 3 entries, which move to the front: tail 3, head 0.
    for (int i = 1; i <= 16; ++i) ASSERT_EQ(Text("ds_queue_dequeue", q), std::to_string(i));
    EXPECT_EQ(Text("ds_queue_dequeue", q), "17");  // compacts here
    EXPECT_EQ(Shown(Call("ds_queue_size", {q})), "3");
    EXPECT_EQ(Text("ds_queue_head", q), "18");
    EXPECT_EQ(Text("ds_queue_tail", q), "20");
    // Compacted: three live entries from position 0, and the text says so.
    EXPECT_EQ(Text("ds_queue_write", q).substr(0, 24), "CB0000000300000000000000");
    // An entry added after the move must follow 20, and the final undefined shows that nothing is
    // left over or repeated.
    Call("ds_queue_enqueue", {q, Num(21)});
    for (const char* want : {"18", "19", "20", "21", "undefined"}) EXPECT_EQ(Text("ds_queue_dequeue", q), want);
}

TEST_F(DsStackQueue, TextThatDisagreesWithItselfIsRefused)
{
    const RValue q = Make("ds_queue_create");
    Call("ds_queue_enqueue", {q, Num(5)});
    const std::string before = Text("ds_queue_write", q);
    const std::string entry = "000000000000000000001440";  // the number 5
    struct Case {
        const char* what;
        std::string text;
    };
    // After the version, queue text gives the tail, the head and the number of entries. "Head
    // above tail" has tail 0 and head 1, "tail above the entries" has tail 2 with one entry, and
    // "entries missing" counts two but carries one.
    const Case cases[] = {
        {"foreign version", "CC0000000100000000000000010000000" + entry},
        {"head above tail", "CB000000000000000100000001000000" + entry},
        {"tail above the entries", "CB000000020000000000000001000000" + entry},
        {"negative head", "CB00000001000000FFFFFFFF01000000" + entry},
        {"entries missing", "CB000000010000000000000002000000" + entry},
        {"stack text ending early", "67000000020000000" + entry},
    };
    const RValue s = Make("ds_stack_create");
    for (const Case& c : cases) {
        // Stack text starts with 67 and queue text with C, so the first digit picks the read
        // function and its container.
        const bool stack = c.text[0] == '6';
        Call(stack ? "ds_stack_read" : "ds_queue_read", {stack ? s : q, Str(c.text.c_str())});
        EXPECT_TRUE(Errors().empty()) << c.what;
    }
    // Comparing the whole text covers positions as well as entries, so a refused read that had
    // moved only the head would show too.
    EXPECT_EQ(Text("ds_queue_write", q), before);
    EXPECT_EQ(Text("ds_stack_size", s), "0");
}

} // namespace
