// Variable push and pop in assembled code, through every instance kind that
// exists: self, other, global, built-in, local, auto, a target value, a
// container and key, arguments by scope and by `argument` slot, unset and
// statics; the stored value's forms; deletes; and the error paths of
// instances and objects, which do not exist yet.
//
// `argument` slots are the built-ins `argument` and `argument0` ..
// `argument15`, named here so the loader gives them their slots.
#include "SemanticsFixture.h"

#include <gtest/gtest.h>

#include "vm/VmNeighbourState.h"

namespace {

using semantics::Check;
using semantics::Selves;
using semantics::Setting;

// The owner text of objects without a name: the global object, no object.
const std::string kNotSet = "! Variable <unknown_object>.";
// The tail of the message for reading a variable that was never set. A row builds the full text as
// kNotSet, the name, an opening bracket with the variable's number, then this tail. The number
// -2147483648 is the smallest int32 and fills the index place when the access has no [] index.
const std::string kNoIndex = ", -2147483648) not set before reading it.";

// Most rows store and read back in one snippet, so the expected value shows both directions. Self
// and global are the same object here, so the rows for unset variables need names that no other
// row stores: never1, never2 and never3 appear once each.
TEST(SemanticsVariables, SelfOtherAndGlobal)
{
    // A row holds a name, the code, the expected lines and, in some tables, a setting such as
    // "args 12". In the expected lines "= " opens the returned value and "! " an error. For an
    // element the index is pushed last, above the value. In the row past the end, the store at
    // index 2 makes an array of length 3, so the read of index 5 reports [5] out of range [3].
    Check({
        {"self", "push.d 2.5; pop.v.d self.a; push.v self.a; ret.v", {"= real 2.5"}},
        {"other", "push.s \"o\"; pop.v.s other.b; push.v other.b; ret.v", {"= string \"o\""}},
        // Global-initialisation code runs with the global object as self.
        {"self is the global object", "pushi 1; pop.v.i global.c; push.v self.c; ret.v", {"= real 1"}},
        {"global", "push.d 4; pop.v.d global.d; push.v global.d; ret.v", {"= real 4"}},
        {"pushglobal", "push.b true; pop.v.b global.e; pushglobal e; ret.v", {"= bool 1"}},
        {"self never set", "push.v self.never1; ret.v", {kNotSet + "never1({never1}" + kNoIndex}},
        {"global never set", "push.v global.never2; ret.v", {kNotSet + "never2({never2}" + kNoIndex}},
        {"pushglobal never set", "pushglobal never3; ret.v",
         {"! global variable name 'never3' index ({never3}) not set before reading it."}},
        // Arrays in variables, by index.
        {"an element", "push.d 9; pushi 2; pop.v.d global.f[]; pushi 2; push.v global.f[]; ret.v", {"= real 9"}},
        {"an element past the end", "push.d 9; pushi 2; pop.v.d global.g[]; pushi 5; push.v global.g[]; ret.v",
         {"! Push :: Execution Error - Variable Index [5] out of range [3] - -5.g({g},5)"}},
        {"an element of a variable that holds no array", "push.d 1; pop.v.d self.h; pushi 0; push.v self.h[]; ret.v",
         {"! trying to index a variable which is not an array"}},
    });
}

// Needs self, other and global to be three different objects. With the default setting, self is
// the global object, so a store through self would be visible through global and the second row
// could not fail as expected.
TEST(SemanticsVariables, DistinctSelfAndOther)
{
    // Each row stores 3 through one kind and reads the same name through another. The expected
    // error on the read is the proof that the store did not reach the second object.
    Setting structs;
    structs.selves = Selves::Structs;
    Check(
        {
            {"self and other are separate", "push.d 3; pop.v.d self.i; push.v other.i; ret.v",
             {kNotSet + "i({i}" + kNoIndex}},
            {"global is neither", "push.d 3; pop.v.d global.j; push.v self.j; ret.v", {kNotSet + "j({j}" + kNoIndex}},
        },
        structs);
}

// Without a self or an other, a read and a write fail with different messages: the read reports
// the variable as not set, the write reports that the variable could not be set.
TEST(SemanticsVariables, NoInstance)
{
    // The last row stores and reads global.k under the same setting, which shows that the global
    // kind does not depend on self being there.
    Setting none;
    none.selves = Selves::None;
    Check(
        {
            {"read self", "push.v self.k; ret.v", {kNotSet + "k({k}" + kNoIndex}},
            {"write self", "push.d 1; pop.v.d self.k; exit",
             {"! Pop :: Execution Error - Variable set failed k - read only variable?"}},
            {"write other", "push.d 1; pop.v.d other.k; exit",
             {"! Pop :: Execution Error - Variable set failed k - read only variable?"}},
            {"the global object is still there", "push.d 1; pop.v.d global.k; push.v global.k; ret.v", {"= real 1"}},
        },
        none);
}

// Reads and writes of one kind can fail differently, so both are listed. Reading noone gives the
// plain message for an unset variable and reading all reports a missing instance, while writing
// either one reports an invalid object with the kind's number, -4 or -3.
TEST(SemanticsVariables, ObjectsAndInstancesDoNotExistYet)
{
    // Ends with an open quote, so each row adds the number and the closing quote itself, as in 3'
    // name '(null)'. The row that writes an instance by id expects the text to end straight after
    // 100007', without the name part.
    const std::string noInstance = "! Unable to find any instance for object index '";
    // For an empty [] the kind comes from the stack and lies above the value: push.d 1 and then
    // pushi 5 asks to store 1 into object 5, and the message names 5.
    Check({
        {"read noone", "push.v noone.l; ret.v", {kNotSet + "l({l}" + kNoIndex}},
        {"read all", "push.v all.l; ret.v", {noInstance + "-3' name '(null)'"}},
        {"read an object's instances", "push.v [3].l; ret.v", {noInstance + "3' name '(null)'"}},
        {"read an instance by id", "push.v [100007].l; ret.v", {noInstance + "100007' name '(null)'"}},
        {"write an object's instances", "push.d 1; pop.v.d [3].l; exit", {noInstance + "3' name '(null)'"}},
        {"write an instance by id", "push.d 1; pop.v.d [100007].l; exit", {noInstance + "100007'"}},
        {"write noone", "push.d 1; pop.v.d noone.l; exit",
         {"! Pop :: Execution Error - Variable references invalid object (-4).l"}},
        {"write all", "push.d 1; pop.v.d all.l; exit",
         {"! Pop :: Execution Error - Variable references invalid object (-3).l"}},
        {"an instance kind popped from the stack", "push.d 1; pushi 5; pop.v.d [].l; exit", {noInstance + "5' name '(null)'"}},
        // Only the instruction word may ask for a target on the stack: a -9
        // popped from the stack names no instance (and takes no value).
        {"a target kind popped from the stack", "push.d 1; conv.d.v; pushi -9; push.v [].l; ret.v",
         {kNotSet + "l({l}" + kNoIndex}},
    });
}

// Locals are reached by general instructions and by shorter paths of their own, and the two differ
// on failure. An unset local read by pushlocal has its own message, while push.v local gives the
// general one.
TEST(SemanticsVariables, LocalsBuiltinAndAuto)
{
    // With "locals 0" a read still fails with the message for an unset variable, but the fused
    // store passes silently, so its row expects no lines at all. The auto kind is not symmetrical:
    // local.r is found when read through auto, yet a store through auto.s lands in self.s. The
    // operand 9999 lies past the built-in variables, and {builtins} holds the place of their count
    // in the message.
    Check({
        {"local", "pushi 5; pop.v.i local.m; push.v local.m; ret.v", {"= real 5"}},
        {"fused local store", "push.d 6; conv.d.v; pop.v.v local.m; pushlocal m; ret.v", {"= real 6"}},
        {"local element", "push.d 1; pushi 1; pop.v.d local.n[]; pushi 1; push.v local.n[]; ret.v", {"= real 1"}},
        {"pushlocal never set", "pushlocal o; ret.v", {"! local variable o({o}) not set before reading it."}},
        {"push.v local never set", "push.v local.o; ret.v", {kNotSet + "o({o}" + kNoIndex}},
        {"no locals object: a read fails", "push.v local.o; ret.v", {kNotSet + "o({o}" + kNoIndex}, "locals 0"},
        {"no locals object: the fused store does nothing", "push.d 1; conv.d.v; pop.v.v local.o; exit", {},
         "locals 0"},
        // A game variable through the built-in kind is self's.
        {"builtin reads self", "push.d 6; pop.v.d self.p; push.v builtin.p; ret.v", {"= real 6"}},
        {"builtin writes self", "push.d 7; pop.v.d builtin.q; push.v self.q; ret.v", {"= real 7"}},
        {"pushbuiltin beyond the built-in variables", "pushbuiltin builtin.9999; ret.v",
         {"! DoPushBuiltin :: variable index is out of range 9999 max is {builtins}"}},
        {"auto reads a local", "pushi 3; pop.v.i local.r; push.v auto.r; ret.v", {"= real 3"}},
        {"auto writes self", "push.d 5; pop.v.d auto.s; push.v self.s; ret.v", {"= real 5"}},
    });
}

// The instruction's two type letters decide what is kept. An int64 stored by pop.v.l stays int64
// 7, but the same 7 stored by pop.i.l reads back as real 7, and an int32 becomes a real even with
// pop.v.i. The name t is shared by many rows, so each row that reads it stores it first.
TEST(SemanticsVariables, StoredValueForms)
{
    // In the rows with a wild address, the items pushed after kind 1 and flags 0 form the record's
    // address: -254 is 0xFFFFFF02, the upper half, and the 0 after it is the lower half. If the
    // instruction followed that address before its form was refused, the test would crash instead
    // of showing the message. The pushi operand is 16 bits wide and signed, so 65535 comes back as
    // 65535 - 65536 = -1.
    Check({
        {"a double", "push.d 1.5; pop.v.d self.t; push.v self.t; ret.v", {"= real 1.5"}},
        {"an int32 becomes a number", "push.i 7; pop.v.i self.t; push.v self.t; ret.v", {"= real 7"}},
        {"an int64 stays an int64", "push.l 7; pop.v.l self.t; push.v self.t; ret.v", {"= int64 7"}},
        {"an int64 on top becomes a number", "push.l 7; pop.i.l self.t; push.v self.t; ret.v", {"= real 7"}},
        {"a bool", "push.b false; pop.v.b self.t; push.v self.t; ret.v", {"= bool 0"}},
        {"a string", "push.s \"s\"; pop.v.s self.t; push.v self.t; ret.v", {"= string \"s\""}},
        {"a value on top with an index below", "pushi 1; push.d 8; pop.i.d self.u[]; pushi 1; push.v self.u[]; ret.v",
         {"= real 8"}},
        {"unset makes the variable unset", "push.d 1; pop.v.d self.v; pop.v.9 self.v; push.v self.v; ret.v",
         {kNotSet + "v({v}" + kNoIndex}},
        {"a value type that is none", "pop.v.7 self.t; exit", {"! Pop :: Execution Engine"}},
        // pop.d.d self.t, which the assembler refuses.
        {"a pop of a plain type", "push.d 1; word 0x4500FFFF 0xA00186A0; exit",
         {"! Pop :: Execution Error - Instruction malformed"}},
        // Malformed forms stop before they take anything from the stack: the
        // code check follows no items through them. Each stacks a string
        // value whose record lies at a wild address (0xFFFFFF0200000000):
        // the record's 8 bytes on top of flags 0 and kind 1.
        // pop.v.s without its operand flag: read as its reference, the next
        // word (push.d, no operand) would pop index 0 and kind -1 (self).
        {"a pop without its operand flag",
         "pushi 1; pushi 0; pushi -254; pushi 0; pushi -1; pushi 0; word 0x05650000 0x00000004; exit",
         {"! Pop :: Execution Error - Instruction malformed"}},
        // push.v of kind -9 without its operand flag, the next word read as
        // a plain reference.
        {"a push of a variable without its operand flag",
         "pushi 1; pushi 0; pushi -254; pushi 0; word 0x0005FFF7 0xA0000004; exit",
         {"! Push :: Execution Error - Instruction malformed"}},
        {"a value type that is none, through a target", "pushi 1; pushi 0; pushi -254; pushi 0; pop.v.7 target.t; exit",
         {"! Pop :: Execution Engine"}},
        // Constants.
        {"push.e", "push.e -5; ret.i", {"= int32 -5"}},
        {"pushi", "pushi 65535; ret.i", {"= int32 -1"}},
        {"push.8 pushes nothing", "pushi 5; push.8; ret.i", {"= int32 5"}},
        {"a patch string without the debugger is no text", "push.p 3; ret.s", {"= string \"\""}},
    });
}

// Stack order matters here. A store through a target pushes the value and then the target; a store
// by key pushes the value, the key and then the container on top. A read uses the same order
// without the value. Numbers and strings pass through conv first, because the target, key and
// container are taken as whole values.
TEST(SemanticsVariables, TargetsAndContainers)
{
    // Through keyed, the member comes from the key on the stack and not from the name x, which
    // shows up only in error messages. So 6 stored under the number 3 is found again under the
    // string "3". A key that is missing from a struct gives undefined, not an error. Reading and
    // writing through the number 5 both fail, but with different texts.
    Check({
        {"through a struct", "push.d 8; push.v arg.5; pop.v.d target.w; push.v arg.5; push.v target.w; ret.v",
         {"= real 8"}},
        {"through a ptr", "push.d 8; push.v arg.6; pop.v.d target.w; push.v arg.6; push.v target.w; ret.v",
         {"= real 8"}},
        {"through a number: no instance", "pushi 5; conv.i.v; push.v target.w; ret.v",
         {"! Unable to find instance for object index 5"}},
        {"through a string", "push.s \"abc\"; conv.s.v; push.v target.w; ret.v",
         {"! Unable to use string \"abc\" as struct"}},
        {"read through undefined", "push.v arg.4; push.v target.w; ret.v",
         {"! Variable <unknown_object>.w({w}, -2147483648) cannot be resolved."}},
        {"read through null: no instance id", "push.v arg.7; push.v target.w; ret.v",
         {"! I32 argument incorrect type 12"}},
        {"write through undefined", "push.d 1; push.v arg.4; pop.v.d target.w; exit",
         {"! Variable <unknown_object>.w({w}, -2147483648) cannot be resolved."}},
        {"write through a number", "push.d 1; pushi 5; conv.i.v; pop.v.d target.w; exit",
         {"! Unable to find any instance for object index '5' name '(null)'"}},
        // A container and a key.
        {"an array element by key", "pushi 1; conv.i.v; push.v arg.3; push.v keyed.x; ret.v", {"= real 20"}},
        {"a struct member by key", R"(
            push.d 5; push.s "m"; conv.s.v; push.v arg.5; pop.v.d keyed.x
            push.s "m"; conv.s.v; push.v arg.5; push.v keyed.x; ret.v)",
         {"= real 5"}},
        {"a number key names the member by its text", R"(
            push.d 6; pushi 3; conv.i.v; push.v arg.5; pop.v.d keyed.x
            push.s "3"; conv.s.v; push.v arg.5; push.v keyed.x; ret.v)",
         {"= real 6"}},
        {"a missing member is undefined", "push.s \"none\"; conv.s.v; push.v arg.5; push.v keyed.x; ret.v",
         {"= undefined"}},
        {"an undefined container", "push.s \"m\"; conv.s.v; push.v arg.4; push.v keyed.x; ret.v",
         {"! Variable <unknown_object>.x({x}, -2147483648) cannot be resolved."}},
        {"writing into a number container", "push.d 1; push.s \"m\"; conv.s.v; pushi 2; conv.i.v; pop.v.d keyed.x; exit",
         {"! Variable <unknown_object>[x]({x}, -2147483648) cannot be resolved."}},
    });
}

// Repeats two snippets that TargetsAndContainers expects to fail. With the flag set, the read
// gives undefined and the write is dropped. The write row then returns "done" to show that
// execution carries on after the bad store.
TEST(SemanticsVariables, BadReferencesIgnored)
{
    // The flag is a global shared by the whole test program, so it must be cleared afterwards.
    // Left on, it would make the error rows for undefined targets in other tests fail.
    Setting ignoring;
    ignoring.before = [] { fJSIgnoreBadRefs = true; };
    ignoring.after = [] { fJSIgnoreBadRefs = false; };
    Check(
        {
            {"read through undefined", "push.v arg.4; push.v target.w; ret.v", {"= undefined"}},
            {"write through undefined", "push.d 1; push.v arg.4; pop.v.d target.w; push.s \"done\"; ret.s",
             {"= string \"done\""}},
        },
        ignoring);
}

// Arguments can be reached as arg.N or through the built-in argument names. One row stores 3 into
// arg.0 and a later one still expects int32 7 from argument0, so every row must start with fresh
// arguments.
TEST(SemanticsVariables, ArgumentsStaticsAndUnset)
{
    // The scope is packed above the argument number: arg.1@2 is 2 * 256 + 1 = 513, the number in
    // the read message, while the write message splits it into '1 / 2'. An argument index past the
    // end, such as 20, gives undefined, but a slot that is no argument gives the error for an
    // unset variable.
    Check({
        {"arg by number", "push.v arg.1; ret.v", {"= int64 5"}},
        {"a declared argument not passed", "push.v arg.10; ret.v", {"= undefined"}, "args 12"},
        {"store into an argument", "push.d 3; pop.v.d arg.0; push.v arg.0; ret.v", {"= real 3"}},
        {"an enclosing scope that is not there: read", "push.v arg.1@2; ret.v",
         {kNotSet + "<unknown built-in variable>(513" + kNoIndex}},
        {"an enclosing scope that is not there: write", "push.d 1; pop.v.d arg.1@2; exit",
         {"! Unable to find any instance for argument scope '1 / 2'"}},
        {"argument0", "push.v argument.argument0; ret.v", {"= int32 7"}},
        {"argument[1]", "pushi 1; push.v argument.argument[]; ret.v", {"= int64 5"}},
        {"argument[20] is undefined", "pushi 20; push.v argument.argument[]; ret.v", {"= undefined"}},
        {"an element of argument3", "pushi 1; push.v argument.argument3[]; ret.v", {"= real 20"}},
        {"store into argument1", "push.d 3; pop.v.d argument.argument1; push.v argument.argument1; ret.v", {"= real 3"}},
        {"a slot that is no argument", "push.v argument.argument_relative; ret.v",
         {kNotSet + "argument_relative({argument_relative}" + kNoIndex}},
        {"static", "push.d 2; pop.v.d static.y; push.v static.y; ret.v", {"= real 2"}},
        {"static never set", "push.v static.z; ret.v", {kNotSet + "z({z}" + kNoIndex}},
        {"unset", "push.v unset.z; ret.v", {kNotSet + "z({z}" + kNoIndex}},
    });
}

// A delete, pop.v.8, leaves a bool on the stack. For a local it is true only when the local holds
// undefined: one that was never set, or that holds 1, gives false.
TEST(SemanticsVariables, Deletes)
{
    // In the struct row the delete's bool stays at the bottom of the stack while the member is
    // read again. The call prints that read as undefined, popnull.v drops the call's own result,
    // and ret.v then returns the bool, so the printed line comes before "= bool 1".
    Check({
        {"a local that holds undefined", "push.v arg.4; pop.v.v local.aa; pop.v.8 local.aa; ret.v", {"= bool 1"}},
        {"a local never set is not undefined", "pop.v.8 local.aa; ret.v", {"= bool 0"}},
        {"a local that holds a value", "pushi 1; pop.v.i local.aa; pop.v.8 local.aa; ret.v", {"= bool 0"}},
        {"no locals object", "pop.v.8 local.aa; ret.v", {"= bool 0"}, "locals 0"},
        {"a struct member", R"(
            push.d 5; push.s "m"; conv.s.v; push.v arg.5; pop.v.d keyed.x
            push.s "m"; conv.s.v; push.v arg.5; pop.v.8 keyed.x
            push.s "m"; conv.s.v; push.v arg.5; push.v keyed.x
            call show_debug_message, 1; popnull.v; ret.v)",
         {"undefined", "= bool 1"}},
        {"an argument cannot be deleted", "pop.v.8 arg.0; ret.v", {"= bool 0"}},
    });
}

} // namespace
