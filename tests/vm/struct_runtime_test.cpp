// Structs, constructors with new, statics and their chains, methods bound
// to a self, accessor properties, instanceof and the struct text, driven by
// assembled code the way compiled code calls the "@@" built-ins.
#include "SemanticsFixture.h"

#include <gtest/gtest.h>

#include "vm/Code.h"
#include "vm/Script.h"

namespace {

using semantics::Check;
using semantics::Setting;

// Script i is call index 100000 + i; 0, 1 and 3 are constructors.
Setting Structs()
{
    // The assembly in these scripts and in the test cases pushes call arguments last first, so the
    // value on top of the stack becomes arg.0. Point3 pushes arg.1 and then arg.0 before "call
    // 100000, 2", which hands x and y to Point in their declared order. The number after the comma
    // must equal the count of values pushed, or the stack no longer lines up for the instructions
    // that follow.
    Setting s;
    // The position in this list is the script's identity: the cases and the scripts themselves
    // spell it out as 100000 plus the position. New scripts belong at the end, because inserting
    // one earlier shifts the literals, such as the 100004 and 100005 in Box and the 100008 that
    // many cases call. In Point3, the statics are linked to Point by "@@CopyStatic@@" before the
    // parent body runs. In the brace printer, the inner string_replace_all turns "{" into "(" and
    // its result is the first argument of the outer one, which turns "}" into ")".
    s.scripts = {
        // 0: Point(x, y), with the static "kind"
        {"qbl_Script_Point", R"(
            pushi -1; conv.i.v; call "@@SetStatic@@", 1; popnull.v
            push.s "pt"; conv.s.v; pop.v.v static.kind
            push.v arg.0; pop.v.v self.x
            push.v arg.1; pop.v.v self.y
            exit)",
         "args 2"},
        // 1: Point3(x, y, z) : Point(x, y)
        {"qbl_Script_Point3", R"(
            push.i 100000; conv.i.v; call "@@CopyStatic@@", 1; popnull.v
            push.v arg.1; push.v arg.0; call 100000, 2; popnull.v
            pushi -1; conv.i.v; call "@@SetStatic@@", 1; popnull.v
            push.v arg.2; pop.v.v self.z
            exit)",
         "args 3"},
        // 2: a plain function that prints self.name
        {"qbl_Script_describe", "push.v self.name; call show_debug_message, 1; popnull.v; exit"},
        // 3: a constructor that prints what it was given
        {"qbl_Script_count_args", R"(
            pushbuiltin argument_count; call show_debug_message, 1; popnull.v
            push.v arg.2; call show_debug_message, 1; popnull.v
            exit)"},
        // 4: getter of "area"
        {"qbl_Script_get_area", "push.v self.w; push.v self.h; mul.v.v; ret.v"},
        // 5: setter of "area": sets w
        {"qbl_Script_set_area", "push.v arg.0; pop.v.v self.w; exit", "args 1"},
        // 6: a struct's own toString
        {"qbl_Script_to_text", "push.s \"P!\"; conv.s.v; ret.v"},
        // 7: Box(): its static "area" is an accessor every box inherits
        {"qbl_Script_Box", R"(
            pushi -1; conv.i.v; call "@@SetStatic@@", 1; popnull.v
            push.i 100004; conv.i.v; call "@@NullObject@@", 0; call method, 2
            push.i 100005; conv.i.v; call "@@NullObject@@", 0; call method, 2
            call "@@NewProperty@@", 2; pop.v.v static.area
            pushi 2; conv.i.v; pop.v.v self.w
            pushi 3; conv.i.v; pop.v.v self.h
            exit)"},
        // 8: prints its argument with "{" and "}" shown as "(" and ")" (the
        // transcripts keep braces for slot names)
        {"qbl_Script_show", R"x(
            push.s ")"; conv.s.v; push.s "}"; conv.s.v
            push.s "("; conv.s.v; push.s "{"; conv.s.v
            push.v arg.0; call string, 1; call string_replace_all, 3
            call string_replace_all, 3; call show_debug_message, 1; popnull.v; exit)x",
         "args 1"},
    };
    // Sets the constructor flag on the loaded code entries, using plain list positions without the
    // 100000 offset. Box at position 7 needs the flag as well, since a case creates it with new.
    // Script 2 has to stay unflagged: a case expects new on it to fail with "must be a
    // constructor". The flag is combined with |= so that other bits in m_codeFlags survive. A new
    // script meant for use with new must have its position added here.
    s.before = [] {
        for (int i : {0, 1, 3, 7}) Script_Data(i)->GetCode()->m_codeFlags |= kCodeIsConstructor;
    };
    // Returned by value, so each test builds and owns its own setting. The callback captures
    // nothing and therefore stays valid after this function has returned.
    return s;
}

// new Point(1, 2) into local.p.
const char* const kNewPoint =
    "pushi 2; conv.i.v; pushi 1; conv.i.v; push.i 100000; conv.i.v; call \"@@NewQBLObject@@\", 3; pop.v.v local.p\n";

// Checks literals mostly through their printed form. "@@NewObject@@" takes names and values as
// separate arguments, so its count is twice the number of fields. Each value is pushed before its
// name and the last pair goes first: pushing "x", "b", 1, "a" with a count of 4 gives a : 1, b :
// "x". An empty struct or array prints two spaces between its brackets, which the expected text
// must keep.
TEST(StructRuntime, LiteralsAndTheirText)
{
    // Each case holds a title, the assembly and the expected transcript. Printed lines appear as
    // they are, a returned value follows "= " and an error follows "! "; code that ends in exit
    // adds no result line. For a store to target.me, the object lies on top and the value below
    // it, so pushing local.s twice makes the struct its own field. The field holding "%d %s" must
    // print unchanged, which shows that field text is not taken as a format.
    Check(
        {
        {"pairs in order", R"(
            push.s "x"; conv.s.v; push.s "b"; conv.s.v; pushi 1; conv.i.v; push.s "a"; conv.s.v
            call "@@NewObject@@", 4; call 100008, 1; popnull.v; exit)",
         {"( a : 1, b : \"x\" )"}},
        {"an empty struct", "call \"@@NewObject@@\", 0; call 100008, 1; popnull.v; exit", {"(  )"}},
        {"a struct inside itself", R"(
            call "@@NewObject@@", 0; pop.v.v local.s
            push.v local.s; push.v local.s; pop.v.v target.me
            push.v local.s; call 100008, 1; popnull.v; exit)",
         {"( me : \"Warning: recursive struct found\" )"}},
        {"undefined and nested values", R"(
            push.v arg.4; push.s "u"; conv.s.v; call "@@NewObject@@", 2; pop.v.v local.s
            push.v local.s; push.v local.s; pop.v.v target.n
            push.s "%d %s"; conv.s.v; push.v local.s; pop.v.v target.f
            push.v local.s; call 100008, 1; popnull.v; exit)",
         {"( u : undefined, n : \"Warning: recursive struct found\", f : \"%d %s\" )"}},
        {"a struct's own toString", R"(
            call "@@NewObject@@", 0; pop.v.v local.s
            push.i 100006; conv.i.v; push.v local.s; call method, 2; push.v local.s; pop.v.v target.toString
            push.v local.s; call 100008, 1; popnull.v; exit)",
         {"P!"}},
        {"typeof", R"(
            call "@@NewObject@@", 0; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
            push.i 100002; conv.i.v; call "@@NullObject@@", 0; call method, 2
            call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
            push.v arg.1; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
            call "@@Null@@", 0; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
            call "@@NullObject@@", 0; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
            exit)",
         {"object", "function", "number", "object", "object"}},
        {"an array literal", R"(
            push.s "c"; conv.s.v; pushi 2; conv.i.v; pushi 1; conv.i.v; call "@@NewQBLArray@@", 3
            call show_debug_message, 1; popnull.v
            call "@@NewQBLArray@@", 0; call show_debug_message, 1; popnull.v; exit)",
         {"[ 1,2,\"c\" ]", "[  ]"}},
        },
        Structs());
}

// Covers new, inherited statics, instanceof and their errors. The function to construct is pushed
// last and is included in the count, so Point with two arguments needs a count of 3 and Point3
// with three needs 4. The function may be a script index or a method value. With an index, the
// method is afterwards found in a global named without the "qbl_Script_" prefix, and the second
// new takes it from there.
TEST(StructRuntime, ConstructorsStaticsAndInstanceof)
{
    // In the instanceof cases the constructor is on top and the tested value below it, so both
    // error cases concern the constructor operand: 1 is not an object at all, while an empty
    // struct is an object but not a function. For the padded call, the count of 2 covers the
    // method and the single argument 9; with length set to 3, argument_count prints 3 and arg.2
    // reads as undefined. Point3's text lists z first although its constructor stores z last, so
    // field order in the text is not simply the order of assignment.
    Check(
        {
            {"an inheriting constructor sees its parent's statics, even before the parent ran", R"(
                pushi 3; conv.i.v; pushi 2; conv.i.v; pushi 1; conv.i.v; push.i 100001; conv.i.v
                call "@@NewQBLObject@@", 4; pop.v.v local.q
                push.v local.q; call 100008, 1; popnull.v
                push.v local.q; push.v target.kind; ret.v)",
             {"( z : 3, x : 1, y : 2 )", "= string \"pt\""}},
            {"new on a script index makes the global method and runs the constructor",
             std::string(kNewPoint) + R"(
                push.v local.p; call 100008, 1; popnull.v
                push.v local.p; push.v target.kind; call show_debug_message, 1; popnull.v
                push.v global.Point; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
                exit)",
             {"( x : 1, y : 2 )", "pt", "function"}},
            {"a second new reuses the global method", std::string(kNewPoint) + R"(
                push.v global.Point; pop.v.v local.m
                pushi 4; conv.i.v; pushi 3; conv.i.v; push.v local.m; call "@@NewQBLObject@@", 3
                call 100008, 1; popnull.v
                push.v global.Point; push.v local.m; cmp.eq.v.v; ret.b)",
             {"( x : 3, y : 4 )", "= bool 1"}},
            {"instanceof follows the static chain", std::string(kNewPoint) + R"(
                push.v local.p; push.v global.Point; call "@@instanceof@@", 2; call show_debug_message, 1; popnull.v
                call "@@NewObject@@", 0; push.v global.Point; call "@@instanceof@@", 2; call show_debug_message, 1; popnull.v
                pushi 3; conv.i.v; pushi 2; conv.i.v; pushi 1; conv.i.v; push.i 100001; conv.i.v
                call "@@NewQBLObject@@", 4; push.v global.Point; call "@@instanceof@@", 2; ret.v)",
             {"1", "0", "= bool 1"}},
            {"instanceof of a non-object", "push.v arg.0; pushi 1; conv.i.v; call \"@@instanceof@@\", 2; ret.v",
             {"! Trying to look for instances of something which isn't an object"}},
            {"instanceof of a struct that is no method",
             "push.v arg.0; call \"@@NewObject@@\", 0; call \"@@instanceof@@\", 2; ret.v",
             {"! Trying to find instances of something which isn't a function (2)"}},
            {"new on a plain function", R"(
                push.i 100002; conv.i.v; call "@@NullObject@@", 0; call method, 2
                call "@@NewQBLObject@@", 1; ret.v)",
             {"! target function for 'new' must be a constructor"}},
            {"new on something that is not a function",
             "call \"@@NewObject@@\", 0; call \"@@NewQBLObject@@\", 1; ret.v",
             {"! Trying to construct something that isn't a function"}},
            {"a declared length pads the arguments", R"(
                push.i 100003; conv.i.v; call "@@NullObject@@", 0; call method, 2; pop.v.v local.m
                pushi 3; conv.i.v; push.v local.m; pop.v.v target.length
                pushi 9; conv.i.v; push.v local.m; call "@@NewQBLObject@@", 2; popnull.v; exit)",
             {"3", "undefined"}},
        },
        Structs());
}

// Covers which self a method or accessor runs with. Keyed access takes the struct from the top of
// the stack and the field name below it, with the value to store below both; the x in keyed.x is
// not the field name. "@@NewProperty@@" expects the getter pushed first and the setter second.
// Assigning its result to a field installs the accessor, so later reads and writes of that field
// run the two scripts.
TEST(StructRuntime, MethodsAndAccessors)
{
    // The callv case pushes -1 as self under the method, yet the bound struct is used and "S" is
    // printed. For the struct's own accessor, w 2 and h 3 give 6; writing 5 goes to w, so the next
    // read gives 5 * 3 = 15. Box keeps the accessor in its statics but w and h in each instance:
    // with h set to 10 the area is 2 * 10 = 20, and writing 7 changes that box's w. In the delete
    // case, pop.v.8 leaves its result on the stack beneath the later printing, and the final ret.v
    // returns it.
    Check(
        {
            {"a method bound to a struct runs with it as self", R"(
                push.s "S"; conv.s.v; push.s "name"; conv.s.v; call "@@NewObject@@", 2; pop.v.v local.s
                push.i 100002; conv.i.v; push.v local.s; call method, 2; pop.v.v local.m
                pushi -1; conv.i.v; push.v local.m; callv 0; popnull.v; exit)",
             {"S"}},
            {"a getter and a setter through keyed access", R"(
                pushi 3; conv.i.v; push.s "h"; conv.s.v; pushi 2; conv.i.v; push.s "w"; conv.s.v
                call "@@NewObject@@", 4; pop.v.v local.s
                push.i 100004; conv.i.v; call "@@NullObject@@", 0; call method, 2
                push.i 100005; conv.i.v; call "@@NullObject@@", 0; call method, 2
                call "@@NewProperty@@", 2; push.v local.s; pop.v.v target.area
                push.s "area"; conv.s.v; push.v local.s; push.v keyed.x; call show_debug_message, 1; popnull.v
                pushi 5; conv.i.v; push.s "area"; conv.s.v; push.v local.s; pop.v.v keyed.x
                push.v local.s; push.v target.w; call show_debug_message, 1; popnull.v
                push.s "area"; conv.s.v; push.v local.s; push.v keyed.x; ret.v)",
             {"6", "5", "= real 15"}},
            {"an inherited accessor runs with the receiving struct as self", R"(
                push.i 100007; conv.i.v; call "@@NewQBLObject@@", 1; pop.v.v local.b
                pushi 10; conv.i.v; push.v local.b; pop.v.v target.h
                push.s "area"; conv.s.v; push.v local.b; push.v keyed.x; call show_debug_message, 1; popnull.v
                pushi 7; conv.i.v; push.s "area"; conv.s.v; push.v local.b; pop.v.v keyed.x
                push.v local.b; push.v target.w; ret.v)",
             {"20", "= real 7"}},
            {"a new property by keyed assignment, then deleted", R"(
                call "@@NewObject@@", 0; pop.v.v local.s
                pushi 1; conv.i.v; push.s "k"; conv.s.v; push.v local.s; pop.v.v keyed.x
                push.v local.s; call 100008, 1; popnull.v
                push.s "k"; conv.s.v; push.v local.s; pop.v.8 keyed.x
                push.v local.s; call 100008, 1; popnull.v; ret.v)",
             {"( k : 1 )", "(  )", "= bool 1"}},
            {"this, other and global", R"(
                call "@@This@@", 0; call "@@Global@@", 0; cmp.eq.v.v; conv.b.v; call show_debug_message, 1; popnull.v
                call "@@Other@@", 0; call "@@GlobalScope@@", 0; cmp.eq.v.v; conv.b.v; call show_debug_message, 1; popnull.v
                pushi -5; conv.i.v; call "@@GetInstance@@", 1; call "@@Global@@", 0; cmp.eq.v.v; ret.b)",
             {"1", "1", "= bool 1"}},
        },
        Structs());
}

// Covers the identity of method values and the statics behind them. For method, the context is
// pushed last, above the function. A null object and undefined (the unpassed arg.4) both count as
// no context and give the same shared method, whereas two bindings to one struct compare unequal.
// Code that changes a method value obtained without a context therefore changes it for other users
// of that script index.
TEST(StructRuntime, MethodValuesAndStatics)
{
    // Rebinding local.m must leave it untouched: local.b prints "S" from its struct, while
    // method_get_self of local.m is still undefined. Both still lead to the same statics object as
    // index 100002. As a context, -16 gives an unbound method, but an id with no instance is an
    // error. The static_get case runs kNewPoint first because "kind" is written by Point's own
    // body, and 99999, just below the first script index, yields undefined instead of an error.
    Check(
        {
            {"an unbound method of an index is made once, a bound one every time", R"(
                push.i 100002; conv.i.v; call "@@NullObject@@", 0; call method, 2
                push.i 100002; conv.i.v; push.v arg.4; call method, 2
                cmp.eq.v.v; conv.b.v; call show_debug_message, 1; popnull.v
                call "@@NewObject@@", 0; pop.v.v local.s
                push.i 100002; conv.i.v; push.v local.s; call method, 2
                push.i 100002; conv.i.v; push.v local.s; call method, 2
                cmp.eq.v.v; ret.b)",
             {"1", "= bool 0"}},
            {"a method of a method is a new one bound anew, sharing the statics", R"(
                push.s "S"; conv.s.v; push.s "name"; conv.s.v; call "@@NewObject@@", 2; pop.v.v local.s
                push.i 100002; conv.i.v; push.v arg.4; call method, 2; pop.v.v local.m
                push.v local.m; push.v local.s; call method, 2; pop.v.v local.b
                pushi -1; conv.i.v; push.v local.b; callv 0; popnull.v
                push.v local.m; call method_get_self, 1; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
                push.v local.b; push.v local.m; cmp.eq.v.v; conv.b.v; call show_debug_message, 1; popnull.v
                push.v local.b; call static_get, 1; push.i 100002; conv.i.v; call static_get, 1; cmp.eq.v.v; ret.b)",
             {"S", "undefined", "0", "= bool 1"}},
            {"instance ids as contexts", R"(
                push.i 100002; conv.i.v; pushi -16; conv.i.v; call method, 2
                call method_get_self, 1; call "@@typeof@@", 1; call show_debug_message, 1; popnull.v
                push.i 100002; conv.i.v; push.i 12345678; conv.i.v; call method, 2; ret.v)",
             {"undefined", "! Unable to find instance for id 12345678"}},
            {"a method's text comes from the shared method prototype",
             "push.i 100002; conv.i.v; push.v arg.4; call method, 2; call string, 1; ret.v",
             {"= string \"function qbl_Script_describe\""}},
            {"static_get of a function index is the statics its code and methods use",
             std::string(kNewPoint) + R"(
                push.i 100000; conv.i.v; call static_get, 1; push.v target.kind; call show_debug_message, 1; popnull.v
                push.i 100000; conv.i.v; call static_get, 1; push.i 100000; conv.i.v; call static_get, 1
                cmp.eq.v.v; conv.b.v; call show_debug_message, 1; popnull.v
                push.i 100000; conv.i.v; push.v arg.4; call method, 2; call static_get, 1
                push.i 100000; conv.i.v; call static_get, 1; cmp.eq.v.v; conv.b.v; call show_debug_message, 1; popnull.v
                push.i 99999; conv.i.v; call static_get, 1; call "@@typeof@@", 1; ret.v)",
             {"pt", "1", "1", "= string \"undefined\""}},
        },
        Structs());
}

} // namespace
