// Debug views that game code builds: the script functions that make views,
// sections and controls, the references that bind them to the game's
// variables, and reading and writing through those references, all called
// inside a running game as its code would call them.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "debug/GraphicsPerf.h"
#include "debug/DebugViews.h"
#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"
#include "vm/FunctionTable.h"

namespace {

using testsupport::ArrayOf;
using testsupport::BuiltinCaller;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;
using testsupport::Struct;
using testsupport::Undef;

// Checks debug views from inside a running game, which a tiny description with one object and one
// room supplies. Most tests hand a check to InGame, which calls script functions by name through
// BuiltinCaller; the destroyed instance test runs its own frames instead. ref_create answers with
// a table index that MakeRef unwraps, Read and Write resolve, and DbgRef wraps again for the
// control functions. Those functions return node pointers, which the tests cast to the node's type
// and compare with the shared tree from DebugViews(). Refusals are read from calls.Errors(), and
// later checks count on that reading having emptied the list.
const char* kGame = R"(header { version 17; room_order 0 }
objects { object "Thing" { } }
rooms { room "only" { size 64 64 } }
)";

// A reference type other than kRefTypeDbgRef, for handing ref_create a handle of the wrong kind;
// the errors expected from it call it a buffer.
constexpr uint32_t kRefBuffer = 0x8000001;

// A new struct kept alive in the global variable name.
RValue GlobalStruct(BuiltinCaller& calls, const char* name)
{
    // The struct is reachable by the game only through the global, so a second call with the same
    // name would take that hold away from the first struct.
    RValue s = Struct(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT));
    RValue r = calls.Call("variable_global_set", {Str(name), s});
    RELEASE_RValue(&r);
    return s;
}

// Goes through the script function, as game code would, so a reference made later finds the member
// where the game keeps it. Only the setter's own result is released here.
void SetMember(BuiltinCaller& calls, const RValue& s, const char* name, RValue value)
{
    RValue r = calls.Call("variable_struct_set", {s, Str(name), value});
    RELEASE_RValue(&r);
}

// The result belongs to the caller, who releases it when it holds something counted, as the array
// checks below do.
RValue Member(BuiltinCaller& calls, const RValue& s, const char* name)
{
    return calls.Call("variable_struct_get", {s, Str(name)});
}

// A call's result as a pointer (null for any other result).
void* Pointer(BuiltinCaller& calls, const char* name, std::vector<RValue> args)
{
    // The kind is checked before ptr is read, since the other kinds keep something else in the
    // same storage. A refused call therefore gives null. The pointer outlives the released value
    // because the tree, not the value, owns the node.
    RValue r = calls.Call(name, std::move(args));
    void* p = r.Kind() == VALUE_PTR ? r.ptr : nullptr;
    RELEASE_RValue(&r);
    return p;
}

// Wraps an address the way a view function returns one. The fields are set one by one, flags
// included, because nothing else fills them in. It accepts any address, which the checks for
// unknown nodes use.
RValue PointerValue(void* p)
{
    RValue v;
    v.ptr = p;
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
}

// Only a result of exactly 1 counts as true, so a failed lookup that answers 0 or -1 reads as
// false.
bool Truth(BuiltinCaller& calls, const char* name, RValue arg) { return calls.CallNumber(name, {arg}) == 1; }

// The text form of what a reference reads, or "<fails>".
std::string Read(int32_t index)
{
    // A failed resolve returns before the release, so v is only released once it has been filled.
    // Numbers go through std::to_string and carry six decimals: 5 reads as "5.000000", which is
    // the form the expected texts use.
    RValue v;
    if (!ResolveDbgRef(DbgRef_At(index), &v)) return "<fails>";
    std::string text = v.Kind() == VALUE_STRING ? v.pRefString->m_thing : std::to_string(REAL_RValue_Ex(&v));
    RELEASE_RValue(&v);
    return text;
}

// Returns whether the write landed. The value is a plain number, so nothing has to be released
// afterwards.
bool Write(int32_t index, double number)
{
    RValue v = Num(number);
    return WriteDbgRef(DbgRef_At(index), &v);
}

// A reference packs its type in the upper 32 bits and its table index in the lower 32. Going
// through uint32_t first drops the type half, and the last cast gives back a negative index such
// as -1. The expectations do not stop the test, so an index is returned even when they fail.
int32_t RefIndex(const RValue& v)
{
    EXPECT_EQ(v.Kind(), VALUE_REF);
    EXPECT_EQ(uint32_t(uint64_t(v.v64) >> 32), kRefTypeDbgRef);
    return int32_t(uint32_t(v.v64));
}

// Gives -1 when ref_create refuses. The kind is tested first so that an expected refusal does not
// trip the expectations in RefIndex.
int32_t MakeRef(BuiltinCaller& calls, std::vector<RValue> args)
{
    RValue r = calls.Call("ref_create", std::move(args));
    const int32_t index = r.Kind() == VALUE_REF ? RefIndex(r) : -1;
    RELEASE_RValue(&r);
    return index;
}

// The reverse of RefIndex: turns a table index back into the value that game code would hold. It
// does not check the index, so -1 or one past the table can be passed on purpose.
RValue DbgRef(int32_t index) { return Ref(kRefTypeDbgRef, index); }

// Runs the check in a game, the overlay's masks as a game starts them and
// as they were afterwards.
void InGame(const std::function<void(BuiltinCaller&)>& check)
{
    // The flags are static and outlive the game, so without saving them one test's open overlay
    // would show up in the next.
    const unsigned open = GraphicsPerf::ms_DisplayFlags;
    GraphicsPerf::ms_DisplayFlags = 0;
    testsupport::CallsAfterFirstFrame(kGame, check);
    // A failed ASSERT inside the check returns from the check alone, so this line is still reached
    // and the flags are restored.
    GraphicsPerf::ms_DisplayFlags = open;
}

// No view or section is made first, so the first slider has to bring both into being and the
// second has to reuse them.
TEST(DebugViews, ControlsBeforeAnyViewShareOneDefaultSectionAndOpenTheOverlay)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        SetMember(calls, s, "hp", Num(5));
        const int32_t hp = MakeRef(calls, {s, Str("hp")});
        ASSERT_GE(hp, 0);
        void* first = Pointer(calls, "dbg_slider", {DbgRef(hp)});
        // Undefined arguments count as left out: this slider must end up with the same range and
        // step as the first, which passes none.
        void* second = Pointer(calls, "dbg_slider", {DbgRef(hp), Undef(), Undef()});
        ASSERT_NE(first, nullptr);
        // Compared with the whole mask rather than with zero, because both bits have to be set.
        EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000100u, 0x40000100u);

        // A reference to the live tree, not a copy. The section taken from it below therefore
        // shows controls added later without being fetched again.
        const DebugViewTree& tree = DebugViews();
        ASSERT_EQ(tree.views.size(), 1u);
        const DebugView& view = *tree.views[0];
        EXPECT_EQ(view.name, "Default");
        EXPECT_TRUE(view.visible);
        // With no position or size given, the view gets -1 for both coordinates and 500 by 400 for
        // its size.
        EXPECT_EQ(std::vector<int>({view.x, view.y, view.width, view.height}), std::vector<int>({-1, -1, 500, 400}));
        ASSERT_EQ(view.sections.size(), 1u);
        const DebugSection& section = *view.sections[0];
        EXPECT_EQ(section.name, "Default");
        EXPECT_TRUE(section.open);
        ASSERT_EQ(section.controls.size(), 2u);
        EXPECT_EQ(section.controls[0].get(), first);
        EXPECT_EQ(section.controls[1].get(), second);
        for (const auto& control : section.controls) {
            const auto& slider = static_cast<const DebugSlider&>(*control);
            EXPECT_EQ(slider.kind, DebugNodeKind::Slider);
            EXPECT_EQ(slider.name, "hp");
            // These are the values for a range and step that were left out; the name likewise
            // falls back to the variable's own, "hp".
            EXPECT_EQ(slider.minimum, DBL_MIN);
            EXPECT_EQ(slider.maximum, DBL_MAX);
            EXPECT_EQ(slider.step, -1);
        }

        // An array of references makes one control each; the result is the last.
        void* last = Pointer(calls, "dbg_slider_int",
                             {ArrayOf({DbgRef(hp), DbgRef(hp), DbgRef(hp)}), Num(0), Num(10), Str("lives"), Num(2)});
        // Two sliders from before plus one for each of the three references gives five, and the
        // returned pointer is the one at index 4.
        ASSERT_EQ(section.controls.size(), 5u);
        EXPECT_EQ(section.controls[4].get(), last);
        const auto& ints = static_cast<const DebugSlider&>(*section.controls[4]);
        EXPECT_EQ(ints.kind, DebugNodeKind::SliderInt);
        EXPECT_EQ(ints.name, "lives");
        EXPECT_EQ(ints.maximum, 10);
        EXPECT_EQ(ints.step, 2);

        // A reference outside the table makes nothing and leaves the overlay shut.
        GraphicsPerf::ms_DisplayFlags = 0;
        // The flags were just cleared because the earlier sliders had set them; otherwise a
        // wrongly opened overlay would go unseen. These calls skip the script functions and reach
        // the table lookup directly.
        EXPECT_EQ(Debug_AddWatch(nullptr, 9999), nullptr);
        // The first reference is good and only the second is -1, so one bad reference is enough to
        // refuse the whole control.
        EXPECT_EQ(Debug_AddSprite(nullptr, hp, -1, 0, 0), nullptr);
        EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0u);
        EXPECT_EQ(section.controls.size(), 5u);
        EXPECT_TRUE(calls.Errors().empty());
    });
}

// Covers each form of ref_create in one table, then writes through the same references and looks
// at the game's variables by ordinary script calls, so that reading and writing cannot agree on a
// wrong place.
TEST(DebugViews, ReferencesReadAndWriteTheGamesVariablesWhereverTheyPoint)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        RValue inner = Struct(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT));
        SetMember(calls, inner, "speed", Num(2));
        SetMember(calls, s, "hp", Num(5));
        SetMember(calls, s, "arr", ArrayOf({Num(10), Num(20), Num(30)}));
        SetMember(calls, s, "i", Num(1));
        SetMember(calls, s, "inner", inner);

        const int32_t i = MakeRef(calls, {s, Str("i")});
        const int32_t arr = MakeRef(calls, {s, Str("arr")});
        // name is the label that the reference gives itself, and before is the text Read must
        // return prior to any write.
        struct Case {
            const char* what;
            int32_t ref;
            const char* name;
            std::string before;
        };
        // Made ahead of the table because a case below uses it as the holder of the struct whose
        // member is wanted.
        const int32_t innerRef = MakeRef(calls, {s, Str("inner")});
        // With i holding 1, "arr@i" reads the second element, 20, whether the array is named
        // through s or through another reference. The label of a struct member case is that of the
        // holding reference, "inner", not the member's name.
        const std::vector<Case> cases = {
            {"a variable", MakeRef(calls, {s, Str("hp")}), "hp", "5.000000"},
            {"a fixed element", MakeRef(calls, {s, Str("arr"), Num(2)}), "arr@2", "30.000000"},
            {"an element picked by another reference", MakeRef(calls, {s, Str("arr"), DbgRef(i)}), "arr@i", "20.000000"},
            {"an element of what a reference holds", MakeRef(calls, {DbgRef(arr), Num(0)}), "arr@0", "10.000000"},
            {"the element a reference picks of another", MakeRef(calls, {DbgRef(arr), DbgRef(i)}), "arr@i", "20.000000"},
            {"a member of a struct a reference holds", MakeRef(calls, {DbgRef(innerRef), Str("speed")}), "inner",
             "2.000000"},
            {"a copy of a reference", MakeRef(calls, {DbgRef(i)}), "i", "1.000000"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_GE(c.ref, 0);
            EXPECT_EQ(DbgRef_At(c.ref)->name, c.name);
            EXPECT_EQ(Read(c.ref), c.before);
        }
        // Each write lands in the game's own variable.
        EXPECT_TRUE(Write(cases[0].ref, 7));
        EXPECT_EQ(calls.CallNumber("variable_struct_get", {s, Str("hp")}), 7);
        EXPECT_TRUE(Write(cases[1].ref, 33));
        EXPECT_TRUE(Write(cases[2].ref, 22));
        EXPECT_TRUE(Write(cases[3].ref, 11));
        RValue array = Member(calls, s, "arr");
        ASSERT_EQ(array.Kind(), VALUE_ARRAY);
        ASSERT_EQ(array.pRefArray->m_length, 3);
        EXPECT_EQ(std::vector<double>({array.pRefArray->m_pItems[0].val, array.pRefArray->m_pItems[1].val,
                                       array.pRefArray->m_pItems[2].val}),
                  std::vector<double>({11, 22, 33}));
        // The array is released before it is fetched again further down into the same variable.
        RELEASE_RValue(&array);
        EXPECT_TRUE(Write(cases[5].ref, 9));
        EXPECT_EQ(calls.CallNumber("variable_struct_get", {inner, Str("speed")}), 9);
        EXPECT_TRUE(Write(cases[6].ref, 0));  // the copy writes what it copies
        EXPECT_EQ(calls.CallNumber("variable_struct_get", {s, Str("i")}), 0);
        // Writing 0 through the copy changed i itself, so the case that read element 1 as 20 now
        // reads element 0, which holds 11.
        EXPECT_EQ(Read(cases[2].ref), "11.000000") << "the index follows its reference";

        // Outside the array nothing is read or written, and no error is left
        // pending for the game's code.
        const int32_t outside = MakeRef(calls, {s, Str("arr"), Num(5)});
        // Index 5 is past the three elements, so both directions must fail.
        EXPECT_EQ(Read(outside), "<fails>");
        EXPECT_FALSE(Write(outside, 1));
        EXPECT_FALSE(fIndexOutOfRange);
        // The length is read afresh to show that the failed write to index 5 did not grow the
        // array.
        array = Member(calls, s, "arr");
        EXPECT_EQ(array.pRefArray->m_length, 3);
        RELEASE_RValue(&array);
        // hp holds a number, so there is no element 0 to reach. The reference is still made; it is
        // reading and writing that fail, and hp keeps the 7 written earlier.
        const int32_t notArray = MakeRef(calls, {s, Str("hp"), Num(0)});
        EXPECT_EQ(Read(notArray), "<fails>");
        EXPECT_FALSE(Write(notArray, 1));
        EXPECT_EQ(calls.CallNumber("variable_struct_get", {s, Str("hp")}), 7);
        EXPECT_TRUE(calls.Errors().empty());
    });
}

// Uses RunDescription rather than InGame because the steps have to fall on different frames of one
// run.
TEST(DebugViews, AReferenceToADestroyedInstanceStopsResolving)
{
    solvane::harness::RunOptions options;
    options.frames = 6;
    int32_t ref = -1;
    std::string alive, afterDestroy, hpAfterWrite;
    // Starts as true, the wrong answer, so the test fails if the frame that should clear it is not
    // reached.
    bool wroteAfterDestroy = true;
    BuiltinCaller calls;
    // Destroying in frame 1, collecting in frame 3 and looking in frame 5 leaves the game whole
    // frames in between to finish with the instance. Results are stored outside and compared once
    // the run is over.
    options.afterTick = [&](int64_t frame) {
        if (frame == 1) {
            // The last 0 picks the only object in the description, "Thing".
            RValue id = calls.Call("instance_create_depth", {Num(0), Num(0), Num(0), Num(0)});
            RValue r = calls.Call("variable_instance_set", {id, Str("hp"), Num(42)});
            RELEASE_RValue(&r);
            ref = MakeRef(calls, {id, Str("hp")});
            alive = Read(ref);
            EXPECT_TRUE(Write(ref, 43));
            // Read back by the instance's id, before the destroy, to show that the 43 reached the
            // instance and not just the reference.
            hpAfterWrite = std::to_string(calls.CallNumber("variable_instance_get", {id, Str("hp")}));
            RValue d = calls.Call("instance_destroy", {id});
            RELEASE_RValue(&d);
        } else if (frame == 3) {
            RValue r = calls.Call("gc_collect", {});
            RELEASE_RValue(&r);
        } else if (frame == 5) {
            afterDestroy = Read(ref);
            wroteAfterDestroy = Write(ref, 1);
        }
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(alive, "42.000000");
    EXPECT_EQ(hpAfterWrite, "43.000000");
    EXPECT_EQ(afterDestroy, "<fails>");
    EXPECT_FALSE(wroteAfterDestroy);
}

TEST(DebugViews, DropDownEntriesCountUpLikeAnEnumeration)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        SetMember(calls, s, "mode", Num(0));
        const int32_t mode = MakeRef(calls, {s, Str("mode")});
        // An entry without a number takes the one before it plus one, starting at 0: "a" is 0,
        // "b:10" sets 10, and "c" follows with 11.
        auto* text = static_cast<DebugDropDown*>(Pointer(calls, "dbg_drop_down", {DbgRef(mode), Str("a,b:10,c")}));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->form, DropDownForm::Text);
        EXPECT_EQ(text->names, std::vector<std::string>({"a", "b", "c"}));
        EXPECT_EQ(text->numbers, std::vector<int64_t>({0, 10, 11}));
        EXPECT_EQ(text->name, "mode");

        // With an array the entries keep their values as given, numbers and strings mixed, and the
        // second array supplies the names shown for them.
        auto* named = static_cast<DebugDropDown*>(Pointer(
            calls, "dbg_drop_down",
            {DbgRef(mode), ArrayOf({Num(1), Str("two")}), ArrayOf({Str("one"), Str("zwei")}), Str("Mode")}));
        ASSERT_NE(named, nullptr);
        EXPECT_EQ(named->names, std::vector<std::string>({"one", "zwei"}));
        ASSERT_EQ(named->values.size(), 2u);
        EXPECT_EQ(named->values[0].val, 1);
        EXPECT_STREQ(named->values[1].pRefString->m_thing, "two");
        EXPECT_EQ(named->name, "Mode");

        // Without names the values' texts name the entries, and a third
        // argument that is no array is the label.
        auto* plain = static_cast<DebugDropDown*>(
            Pointer(calls, "dbg_drop_down", {DbgRef(mode), ArrayOf({Num(3), Str("x")}), Str("Pick")}));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->names, std::vector<std::string>({"3", "x"}));
        EXPECT_EQ(plain->name, "Pick");
        EXPECT_TRUE(calls.Errors().empty());

        // Names in an array only go with values in an array. The text form already names its
        // entries, so this pairing makes no control and leaves an error.
        EXPECT_EQ(Pointer(calls, "dbg_drop_down", {DbgRef(mode), Str("a,b"), ArrayOf({Str("A"), Str("B")})}), nullptr);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>(
                                      {"dbg_drop_down :: when value array is not provided, label array is not supported."}));
    });
}

// Follows the rule for what becomes current after a deletion: the next sibling if there is one,
// otherwise the previous one. Views and sections are both checked for it.
TEST(DebugViews, DeletingAndChoosingMoveTheCurrentViewAndSection)
{
    InGame([](BuiltinCaller& calls) {
        void* a = Pointer(calls, "dbg_view", {Str("A"), Num(1)});
        void* b = Pointer(calls, "dbg_view", {Str("B"), Num(1), Num(10), Num(20), Num(300), Num(200)});
        void* c = Pointer(calls, "dbg_view", {Str("C"), Num(0)});
        const DebugViewTree& tree = DebugViews();
        // A new view becomes current even when it is made hidden, as C is.
        EXPECT_EQ(tree.current, c);
        EXPECT_FALSE(static_cast<DebugView*>(c)->visible);
        EXPECT_EQ(static_cast<DebugView*>(b)->width, 300);

        EXPECT_TRUE(Truth(calls, "dbg_view_delete", PointerValue(c)));
        EXPECT_EQ(tree.current, b) << "the last view's predecessor";
        // A must be made current first, otherwise deleting it would not show which view takes
        // over.
        EXPECT_TRUE(Truth(calls, "dbg_set_view", PointerValue(a)));
        EXPECT_TRUE(Truth(calls, "dbg_view_delete", PointerValue(a)));
        EXPECT_EQ(tree.current, b) << "the view's successor";
        EXPECT_FALSE(Truth(calls, "dbg_view_exists", PointerValue(a)));

        void* s1 = Pointer(calls, "dbg_section", {Str("one")});
        void* s2 = Pointer(calls, "dbg_section", {Str("two"), Num(0)});
        void* s3 = Pointer(calls, "dbg_section", {Str("three")});
        auto* view = static_cast<DebugView*>(b);
        EXPECT_FALSE(static_cast<DebugSection*>(s2)->open);
        EXPECT_EQ(view->current, s3);
        // The middle of three sections is chosen and deleted, so s3 after it takes over; s3 is
        // then last, and deleting it falls back to s1.
        EXPECT_TRUE(Truth(calls, "dbg_set_section", PointerValue(s2)));
        EXPECT_TRUE(Truth(calls, "dbg_section_delete", PointerValue(s2)));
        EXPECT_EQ(view->current, s3);
        EXPECT_TRUE(Truth(calls, "dbg_section_delete", PointerValue(s3)));
        EXPECT_EQ(view->current, s1);

        // A section of a view that is not current makes its view current.
        void* d = Pointer(calls, "dbg_view", {Str("D"), Num(1)});
        EXPECT_EQ(tree.current, d);
        // s1 lives in B while D is current, so choosing the section has to move the current view
        // back to B as well.
        EXPECT_TRUE(Truth(calls, "dbg_set_section", PointerValue(s1)));
        EXPECT_EQ(tree.current, b);

        void* text = Pointer(calls, "dbg_text", {Str("hello")});
        EXPECT_TRUE(Truth(calls, "dbg_control_exists", PointerValue(text)));
        EXPECT_TRUE(Truth(calls, "dbg_control_delete", PointerValue(text)));
        // The same pointer a second time: the control is already gone, so the call must answer
        // false rather than touch the old address.
        EXPECT_FALSE(Truth(calls, "dbg_control_delete", PointerValue(text)));
        EXPECT_FALSE(Truth(calls, "dbg_control_exists", PointerValue(text)));
        EXPECT_EQ(view->current, s1) << "deleting a control changes no section";

        // Anything but a live node's pointer is merely not found.
        for (const char* name : {"dbg_view_exists", "dbg_section_exists", "dbg_control_exists", "dbg_set_view",
                                 "dbg_set_section", "dbg_view_delete"}) {
            EXPECT_FALSE(Truth(calls, name, Num(12))) << name;
            EXPECT_FALSE(Truth(calls, name, PointerValue(const_cast<DebugViewTree*>(&tree)))) << name;
        }
        // D was current throughout, so this also shows that the failed dbg_view_delete calls
        // removed nothing in its place.
        EXPECT_TRUE(Truth(calls, "dbg_view_exists", PointerValue(d)));
        EXPECT_TRUE(calls.Errors().empty());
    });
}

// A button reaches its function through a reference like any other control, so the function has to
// sit in a variable; numbered globals serve as those variables.
TEST(DebugViews, ButtonsKeepTheirFunctionsInNumberedGlobals)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        SetMember(calls, s, "spr", Num(0));
        SetMember(calls, s, "frame", Num(0));
        const int32_t spr = MakeRef(calls, {s, Str("spr")}), frame = MakeRef(calls, {s, Str("frame")});
        // Functions are passed as their number in the function table, and that number is what the
        // globals must hold afterwards.
        const double first = Function_Find("gc_collect"), second = Function_Find("gc_is_enabled");
        auto* button = static_cast<DebugButton*>(Pointer(calls, "dbg_button", {Str("Go"), Num(first)}));
        auto* sprite = static_cast<DebugSpriteButton*>(
            Pointer(calls, "dbg_sprite_button", {Num(second), DbgRef(spr), DbgRef(frame), Num(32), Undef(), Num(1)}));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(sprite, nullptr);
        // The numbering counts stored functions, not references: spr and frame were made first,
        // yet the first button still gets 0.
        EXPECT_EQ(calls.CallNumber("variable_global_get", {Str("@@DbgRef0@@")}), first);
        EXPECT_EQ(calls.CallNumber("variable_global_get", {Str("@@DbgRef1@@")}), second);
        RValue held;
        ASSERT_TRUE(ResolveDbgRef(button->ref, &held));
        EXPECT_EQ(held.val, first);
        ASSERT_TRUE(ResolveDbgRef(sprite->ref, &held));
        EXPECT_EQ(held.val, second);
        RELEASE_RValue(&held);
        EXPECT_EQ(std::vector<int>({button->width, button->height}), std::vector<int>({150, 25}));
        // Width 32 and left offset 1 were passed; the undefined height between them comes out as
        // 0.
        EXPECT_EQ(std::vector<int>({sprite->width, sprite->height, sprite->partLeft}), std::vector<int>({32, 0, 1}));
        EXPECT_EQ(sprite->background, 0xFF000000u);
        EXPECT_EQ(sprite->tint, 0xFFFFFFFFu);
        EXPECT_EQ(sprite->spriteRef, DbgRef_At(spr));
        // rfind with position 0 matches only at the start, so this asks that the name begins with
        // "#".
        EXPECT_EQ(sprite->name.rfind("#", 0), 0u);
        EXPECT_TRUE(calls.Errors().empty());

        // A struct is no function, so neither button is made. The errors count arguments from 0,
        // which is why the same mistake is reported as 1 for dbg_button and 0 for
        // dbg_sprite_button.
        EXPECT_EQ(Pointer(calls, "dbg_button", {Str("No"), s}), nullptr);
        EXPECT_EQ(Pointer(calls, "dbg_sprite_button", {s, DbgRef(spr), DbgRef(frame)}), nullptr);
        EXPECT_EQ(calls.Errors(),
                  std::vector<std::string>({"argument 1 needs to be function", "argument 0 needs to be function"}));
    });
}

TEST(DebugViews, TextControlsAndTextInputKinds)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        SetMember(calls, s, "name", Str("Ann"));
        const int32_t name = MakeRef(calls, {s, Str("name")});
        struct Case {
            const char* type;
            TextInputKind kind;
        };
        // The short forms pair with the long ones, "d" with "int" and "g" with "real"; "x" and "s"
        // both give text.
        for (const Case& c : {Case{"int", TextInputKind::Integer}, Case{"d", TextInputKind::Integer},
                              Case{"real", TextInputKind::Real}, Case{"g", TextInputKind::Real},
                              Case{"x", TextInputKind::Text}, Case{"s", TextInputKind::Text}}) {
            auto* input = static_cast<DebugTextInput*>(Pointer(calls, "dbg_text_input", {DbgRef(name), Undef(), Str(c.type)}));
            ASSERT_NE(input, nullptr);
            EXPECT_EQ(input->valueKind, c.kind) << c.type;
        }
        // A string becomes the control's name and leaves ref null, while a reference is kept in
        // ref so that the text can follow the variable.
        auto* fixed = static_cast<DebugControl*>(Pointer(calls, "dbg_text", {Str("hello")}));
        auto* bound = static_cast<DebugControl*>(Pointer(calls, "dbg_text", {DbgRef(name)}));
        auto* line = static_cast<DebugTextSeparator*>(Pointer(calls, "dbg_text_separator", {Str("Stats"), Num(2)}));
        ASSERT_TRUE(fixed && bound && line);
        EXPECT_EQ(fixed->name, "hello");
        EXPECT_EQ(fixed->ref, nullptr);
        EXPECT_EQ(bound->ref, DbgRef_At(name));
        // The alignment passed as 2 is held as 1.0f, and fullWidth is 1 although the call leaves
        // it out.
        EXPECT_EQ(line->alignment, 1.0f);
        EXPECT_EQ(line->fullWidth, 1);
        EXPECT_EQ(Read(name), "Ann");
        EXPECT_TRUE(calls.Errors().empty());
    });
}

TEST(DebugViews, ANegativeReferenceMakesNoControlAndOnePastTheTableSaysTheTableSize)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        // The struct has no member "hp" yet; a reference can be made all the same, and it takes
        // index 0 of this game's table.
        const int32_t hp = MakeRef(calls, {s, Str("hp")});
        ASSERT_EQ(hp, 0) << "the game's first reference";
        // Guards against there being no view yet, since indexing views[0] would then be invalid.
        // The same expression is repeated afterwards so the two counts can be compared.
        const size_t before = DebugViews().views.empty() ? 0 : DebugViews().views[0]->sections[0]->controls.size();
        // -1, as a plain number and as a debug reference: no control, no error.
        EXPECT_EQ(Pointer(calls, "dbg_slider", {Num(-1)}), nullptr);
        EXPECT_EQ(Pointer(calls, "dbg_watch", {DbgRef(-1)}), nullptr);
        EXPECT_EQ(Pointer(calls, "dbg_sprite", {DbgRef(-1), DbgRef(hp)}), nullptr);
        EXPECT_TRUE(calls.Errors().empty());
        const size_t after = DebugViews().views.empty() ? 0 : DebugViews().views[0]->sections[0]->controls.size();
        EXPECT_EQ(after, before);
        // One reference made: the table holds 1.
        EXPECT_EQ(Pointer(calls, "dbg_checkbox", {DbgRef(1)}), nullptr);
        EXPECT_EQ(Pointer(calls, "dbg_watch", {Num(7)}), nullptr);
        // These messages count the argument from 1. Reading them here also clears them for the
        // empty check that follows.
        EXPECT_EQ(calls.Errors(),
                  std::vector<std::string>({"dbg_checkbox argument 1 invalid reference to (dbgref) - requested 1 max is 1",
                                            "dbg_watch argument 1 invalid reference to (dbgref) - requested 7 max is 1"}));
        // The reference inside the table still makes its control.
        EXPECT_NE(Pointer(calls, "dbg_watch", {DbgRef(hp)}), nullptr);
        EXPECT_TRUE(calls.Errors().empty());
    });
}

// Begins with a reference that works, so that the refusals after it come from their arguments and
// not from the game's state.
TEST(DebugViews, RefCreateRefusesWhatNamesNoVariable)
{
    InGame([](BuiltinCaller& calls) {
        RValue s = GlobalStruct(calls, "s");
        const int32_t good = MakeRef(calls, {s, Str("hp")});
        EXPECT_GE(good, 0);
        EXPECT_TRUE(calls.Errors().empty());
        // No instance has this id, so there is nothing to hold the variable.
        EXPECT_EQ(MakeRef(calls, {Num(123456), Str("hp")}), -1);
        EXPECT_EQ(MakeRef(calls, {Ref(kRefBuffer, 0), Str("hp")}), -1);
        // The first argument is good here and the second has the wrong kind, which is why the last
        // message speaks of argument 1 and the one before it of argument 0.
        EXPECT_EQ(MakeRef(calls, {DbgRef(good), Ref(kRefBuffer, 0)}), -1);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>({"Unable to create a ref",
                                                            "argument 0 invalid handle, expecting dbgref got buffer",
                                                            "argument 1 invalid handle, expecting dbgref got buffer"}));
    });
}

} // namespace
