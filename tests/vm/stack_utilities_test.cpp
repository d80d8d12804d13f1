// Stack shuffles (dup, swap, rotate) and the array utility break words, as
// tables of assembled snippets. arg.3 is the array [10, 20, 30]; arg.4 is
// undefined (see SemanticsFixture.h).
#include <gtest/gtest.h>

#include "SemanticsFixture.h"

namespace {

const char* kThreeStrings = "push.s \"a\"; conv.s.v; push.s \"b\"; conv.s.v; push.s \"c\"; conv.s.v\n";

TEST(StackUtilities, DuplicatesAndExchanges)
{
    semantics::Check({
        {"dup.i", "pushi 3; dup.i; add.i.i; ret.i", {"= int32 6"}},
        // Two items copied above themselves in their order: 2 1 2 1.
        {"dup.i of two", "pushi 1; pushi 2; dup.i 2; sub.i.i; sub.i.i; sub.i.i; ret.i", {"= int32 -2"}},
        {"dup.d", "push.d 2.5; dup.d; add.d.d; conv.d.v; ret.v", {"= real 5"}},
        {"dup.v of a string", "push.s \"ab\"; conv.s.v; dup.v; add.v.v; ret.v", {"= string \"abab\""}},
        {"dup.v of two", "push.v arg.0; pushi 1; conv.i.v; dup.v 2; sub.v.v; sub.v.v; sub.v.v; ret.v", {"= real 12"}},
        // Each copy is a record of its own: dropping one leaves the other.
        {"dup.s", "push.s \"xy\"; dup.s; popnull.s; conv.s.v; ret.v", {"= string \"xy\""}},
        {"dup of another type does nothing", "pushi 4; dup.8; ret.i", {"= int32 4"}},
        {"swap.v 1 1", "push.s \"a\"; conv.s.v; push.s \"b\"; conv.s.v; swap.v 1 1; add.v.v; ret.v",
         {"= string \"ba\""}},
        {"swap.v 2 1", std::string(kThreeStrings) + "swap.v 2 1; add.v.v; add.v.v; ret.v", {"= string \"bca\""}},
        {"swap.i 1 1", "pushi 1; pushi 5; swap.i 1 1; sub.i.i; ret.i", {"= int32 4"}},
        // The other direction: the unit two deep comes to the top.
        {"swap.e 1 2", std::string(kThreeStrings) + "swap.e 1 2; add.v.v; add.v.v; ret.v", {"= string \"bca\""}},
        {"swap of strings", "push.s \"a\"; push.s \"b\"; swap.s 1 1",
         {"! Argument type 6 currently unhandled by DoDup swap mode"}},
        // The top value goes under the 4-byte integer; the stack pointer
        // then moves by P.
        {"rotate", "pushi 5; push.d 2; conv.d.v; rotate.v 1 0; sub.i.v; ret.v", {"= real -3"}},
        {"rotate and drop", "pushi 5; push.d 2; conv.d.v; rotate.v 1 1; ret.v", {"= real 2"}},
    });
}

TEST(StackUtilities, ArrayWords)
{
    semantics::Check({
        {"index below the limit", "push.i 31999; checkindex; ret.i", {"= int32 31999"}},
        {"index at the limit", "push.i 32000; checkindex; ret.i", {"! Array index must be < 32000"}},
        {"negative index", "pushi -1; checkindex; ret.i", {"! Array index must be positive"}},
        {"element read", "push.v arg.3; pushi 1; getelement; ret.v", {"= real 20"}},
        {"element read outside", "push.v arg.3; pushi 5; getelement; ret.v", {"! Variable Index [5] out of range [3]"}},
        // a[1][2] = 7 through a reference to element 1, which becomes an array.
        {"nested write", "pushi 7; conv.i.v; push.v arg.3; pushi 1; elementref; pushi 2; setelement\n"
                         "push.v arg.3; pushi 1; getelement; pushi 2; getelement; ret.v",
         {"= real 7"}},
        {"a reference grows the array",
         "push.v arg.3; pushi 10; elementref; popnull.v\npush.v arg.3; pushi 10; getelement; popnull.v\n"
         "push.v arg.3; ret.v",
         {"= array of 11"}},
        {"the grown element is an array", "push.v arg.3; pushi 10; elementref; popnull.v\n"
                                          "push.v arg.3; pushi 10; getelement; ret.v",
         {"= array of 0"}},
        {"reference into no array", "push.v arg.0; pushi 0; elementref; popnull.v", {"! variable is not an array"}},
        {"write without a reference", "pushi 7; conv.i.v; push.v arg.0; pushi 0; setelement",
         {"! Array setup incorrect"}},
        {"undefined is null", "push.v arg.4; isnull; ret.i", {"= int32 1"}},
        {"a number is not", "push.v arg.0; isnull; ret.i", {"= int32 0"}},
        {"the tested value stays", "push.v arg.0; isnull; popnull.i; ret.v", {"= int32 7"}},
        // 0 before the statics are marked, 1 after.
        {"statics", "staticsready; pushi 10; mul.i.i; markstatics; staticsready; add.i.i; ret.i", {"= int32 1"}},
    });
}

} // namespace
