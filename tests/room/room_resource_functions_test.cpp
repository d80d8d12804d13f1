// The room resource functions on a packed game: every property of a room
// that they give (room_get_info with its views, instance records, layers,
// elements and tile cells; names, viewports and cameras), read back as the
// description wrote it; the setters, making, copying and assigning rooms,
// instance records added and cleared; and the argument checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "harness/GameHarness.h"
#include "support/BuiltinCaller.h"
#include "support/GameCalls.h"

namespace {

using testsupport::BuiltinCaller;
using testsupport::Bool;
using testsupport::Num;
using testsupport::Ref;
using testsupport::Str;
using ::testing::HasSubstr;

// The upper 32 bits of a room reference: 1 in the top byte marks an asset and the low bits hold
// the asset type, 3 for rooms. The room index goes in the lower 32 bits, so room_add's result is
// split in two before it is compared with this.
constexpr uint32_t kRoomRef = 1u << 24 | 3;
// A reference to another asset type. With index 0, which is a valid room number here, it shows
// that the functions look at the type half and not just at the index.
constexpr uint32_t kPathRef = 1u << 24 | 4;

// Three room slots: 0 is "first", 1 is empty and 2 is "second". The tests rely on these positions:
// slot 1 stands for a missing room, and the first room made at run time gets index 3. Instance
// 100001 must keep the same id in the view, the instance record, the creation order and the layer
// that name it.
const char* kGame = R"(header { version 17; room_order 0; max_instance_id 100010 }
code { entry "rm_code" { asm { exit } }; entry "inst_code" { asm { exit } } }
objects { object "thing" { } }
rooms {
  room "first" {
    size 320 200; persistent on; creation_code "rm_code"
    flags views clear_view_background
    view { visible on; view 10 20 160 100; port 5 6 320 200; border 8 9; speed 2 3; object 0 }
    view { visible off; view 0 0 64 64; port 1 2 3 4; object 100001 }
    instance { at 16 24; object 0; id 100001; code "inst_code"; scale 2 3; image_speed 0.5; image_index 2
               colour 0x80FF0000; angle 45 }
    creation_order 100001
    physics on; gravity 0 10; pixels_to_metres 0.25
    layer "Things" { id 7; depth 100; offset 3 4; scroll 1 2; instances 100001 }
    # The layer keeps its texts before its sprites.
    layer "Assets" { id 8; depth 200; visible off
      sprite { name "tree"; sprite 4; at 10 20; scale 2 2; image_speed 3; image_index 1; angle 90 }
      text { name "title"; font 0; text "Hello"; at 5 5; spacing 1 2 3; frame 40 50; wrap on 1 }
    }
    layer "Tiles" { id 9; depth 250; tilemap 1 3 2 { cells 1 2 3; repeat 3 7 } }
  }
  empty
  room "second" { size 100 50 }
}
)";

// Runs the checks inside a running game built from kGame. Each call packs and runs the game anew,
// so a room changed by one test does not show up in another.
solvane::harness::RunResult InGame(const std::function<void(BuiltinCaller&)>& check)
{
    return testsupport::CallsAfterFirstFrame(kGame, check);
}

// The value at a path of keys and array indices ("views.0.wport"); null
// when a step is missing.
const RValue* At(const RValue& root, const std::string& path)
{
    // Walks from the root one step at a time and copies nothing. The result points into the root's
    // own arrays and objects, so it must not be used after the root is released.
    const RValue* v = &root;
    std::istringstream steps(path);
    std::string step;
    // Stops at the first missing step, so a long path through an absent part gives null instead of
    // following a bad pointer.
    while (v && std::getline(steps, step, '.')) {
        if (v->Kind() == VALUE_ARRAY) {
            // A step into an array must be a number; std::stoul throws on a key such as "width".
            // For "views.0.wport" the step "0" is converted here, while "views" and "wport" go
            // through the object branch.
            const size_t i = std::stoul(step);
            const RefDynamicArrayOfRValue* a = v->pRefArray;
            // An index at or past the length gives null: with eight views, "views.8" is missing
            // while "views.7" is found.
            v = a && i < size_t(a->m_length) ? &a->m_pItems[i] : nullptr;
        } else if (v->Kind() == VALUE_OBJECT && v->pObj) {
            // The checks for parts left out of the info need a null here when the object lacks the
            // key.
            v = v->pObj->FindValue(step.c_str());
        } else {
            v = nullptr;
        }
    }
    return v;
}

// A value as "KIND TEXT" (references as "ref TYPE INDEX").
std::string Shown(const RValue* v)
{
    // A missing value becomes text too, so a wrong path in a table of cases fails as a readable
    // mismatch and the remaining cases still run.
    if (!v) return "<missing>";
    // The type is taken from the unsigned upper half and the index from the signed lower half, so
    // an index of -1 prints as -1. Sprite 4 has type 1 << 24 | 1 and shows as "ref 16777217 4".
    if (v->Kind() == VALUE_REF)
        return "ref " + std::to_string(uint64_t(v->v64) >> 32) + " " + std::to_string(int32_t(v->v64));
    return testsupport::Shown(*v);
}

// Gives -1 for a missing value or one that is no array, which keeps "no such key" apart from an
// array that is there but empty (0).
int Length(const RValue* v) { return v && v->Kind() == VALUE_ARRAY ? v->pRefArray->m_length : -1; }

// Builds the text that Shown gives for an asset reference, for use as an expected value.
// AssetRef(13, 1), the tileset, is "ref 16777229 1".
std::string AssetRef(int type, int index) { return "ref " + std::to_string((1u << 24 | type)) + " " + std::to_string(index); }

// Compares kind and value together as text, so a number returned where a bool or a reference
// belongs fails even if its value is right.
TEST(RoomResourceFunctions, RoomInfoReadsBackWhatTheFileHolds)
{
    InGame([](BuiltinCaller& calls) {
        // With the room as the sole argument, the info includes views, instances, layers, elements
        // and tile cells; the calls further down switch parts off.
        RValue info = calls.Call("room_get_info", {Num(0)});
        // An ASSERT leaves just this lambda. It comes first because the lookups below mean nothing
        // unless the info is an object.
        ASSERT_EQ(info.Kind(), VALUE_OBJECT);
        // Instance references carry 4 in the top byte where assets carry 1, so the type half is
        // 67108865. The same text is expected from the instance record and from the layer element
        // that holds the instance.
        const std::string instanceRef = "ref " + std::to_string(4u << 24 | 1) + " 100001";
        // Some rows are not a plain echo of the description. A view's object is an int64 with the
        // type in its upper half: 0x01000000 for object 0, 0x04000001 for instance 100001. In
        // "Assets" the text is element 0 and the sprite element 1, although the sprite is written
        // first. The tile run "repeat 3 7" after cells 1 2 3 unpacks to 1 2 3 7 7 7.
        const struct {
            const char* path;
            std::string shown;
        } cases[] = {
            {"width", "number 320"}, {"height", "number 200"}, {"persistent", "bool 1"},
            {"physicsWorld", "bool 1"}, {"physicsGravityX", "number 0"}, {"physicsGravityY", "number 10"},
            {"physicsPixToMeters", "number 0.25"}, {"enableViews", "bool 1"}, {"clearViewportBackground", "bool 1"},
            {"views.0.visible", "bool 1"}, {"views.0.xview", "number 10"}, {"views.0.yview", "number 20"},
            {"views.0.wview", "number 160"}, {"views.0.hview", "number 100"}, {"views.0.xport", "number 5"},
            {"views.0.yport", "number 6"}, {"views.0.wport", "number 320"}, {"views.0.hport", "number 200"},
            {"views.0.hborder", "number 8"}, {"views.0.vborder", "number 9"}, {"views.0.hspeed", "number 2"},
            {"views.0.vspeed", "number 3"},
            {"views.0.object", "int64 " + std::to_string(0x01000000ll << 32)},
            {"views.1.visible", "bool 0"}, {"views.1.hport", "number 4"},
            {"views.1.object", "int64 " + std::to_string(0x04000001ll << 32 | 100001)},
            {"views.7.cameraID", "number -1"},
            {"instances.0.x", "number 16"}, {"instances.0.y", "number 24"},
            {"instances.0.object_index", "string thing"}, {"instances.0.pre_creation_code", "number -1"},
            {"instances.0.xscale", "number 2"}, {"instances.0.yscale", "number 3"},
            {"instances.0.image_speed", "number 0.50"}, {"instances.0.image_index", "number 2"},
            {"instances.0.colour", "number " + std::to_string(0x80FF0000u)}, {"instances.0.angle", "number 45"},
            {"instances.0.id", instanceRef},
            {"layers.0.id", "number 7"}, {"layers.0.name", "string Things"}, {"layers.0.depth", "number 100"},
            {"layers.0.xoffset", "number 3"}, {"layers.0.yoffset", "number 4"}, {"layers.0.hspeed", "number 1"},
            {"layers.0.vspeed", "number 2"}, {"layers.0.visible", "bool 1"}, {"layers.0.beginScript", "number -1"},
            {"layers.0.elements.0.type", "number 2"}, {"layers.0.elements.0.inst_id", instanceRef},
            {"layers.1.visible", "bool 0"}, {"layers.1.elements.1.name", "string tree"},
            {"layers.1.elements.1.type", "number 4"}, {"layers.1.elements.1.sprite_index", AssetRef(1, 4)},
            {"layers.1.elements.1.x", "number 10"}, {"layers.1.elements.1.y", "number 20"},
            {"layers.1.elements.1.image_xscale", "number 2"}, {"layers.1.elements.1.image_speed", "number 3"},
            {"layers.1.elements.1.image_index", "number 1"}, {"layers.1.elements.1.image_angle", "number 90"},
            {"layers.1.elements.0.type", "number 9"}, {"layers.1.elements.0.text", "string Hello"},
            {"layers.1.elements.0.font_index", AssetRef(6, 0)}, {"layers.1.elements.0.char_spacing", "number 1"},
            {"layers.1.elements.0.line_spacing", "number 2"}, {"layers.1.elements.0.paragraph_spacing", "number 3"},
            {"layers.1.elements.0.frame_width", "number 40"}, {"layers.1.elements.0.frame_height", "number 50"},
            {"layers.1.elements.0.wrap", "bool 1"}, {"layers.1.elements.0.wrap_mode", "number 1"},
            {"layers.2.elements.0.type", "number 5"}, {"layers.2.elements.0.width", "number 3"},
            {"layers.2.elements.0.height", "number 2"}, {"layers.2.elements.0.tileset_index", AssetRef(13, 1)},
            {"layers.2.elements.0.tiles.0", "int64 1"}, {"layers.2.elements.0.tiles.2", "int64 3"},
            {"layers.2.elements.0.tiles.3", "int64 7"}, {"layers.2.elements.0.tiles.5", "int64 7"},
        };
        for (const auto& c : cases) EXPECT_EQ(Shown(At(info, c.path)), c.shown) << c.path;
        // A room has eight views even though the description writes two; the others are filled
        // with defaults, such as camera -1 in view 7.
        EXPECT_EQ(Length(At(info, "views")), 8);
        EXPECT_EQ(Length(At(info, "instances")), 1);
        EXPECT_EQ(Length(At(info, "layers")), 3);
        // One value per cell, 3 x 2, with the repeated run already expanded.
        EXPECT_EQ(Length(At(info, "layers.2.elements.0.tiles")), 6);
        // The creation codes are code numbers from 100000.
        const RValue* code = At(info, "creationCode");
        // Must be an ASSERT, since the next check reads through the pointer.
        ASSERT_NE(code, nullptr);
        EXPECT_GE(code->val, 100000);
        EXPECT_GE(At(info, "instances.0.creation_code")->val, 100000);
        // Released after the last lookup, because the pointers from At lead into this value.
        RELEASE_RValue(&info);

        // Without the parts, only the room's own keys.
        RValue bare = calls.Call("room_get_info", {Num(2), Bool(false), Bool(false), Bool(false)});
        // The three false arguments drop views, instances and layers. The keys themselves are then
        // absent, not present with empty arrays.
        EXPECT_EQ(Shown(At(bare, "width")), "number 100");
        EXPECT_EQ(At(bare, "views"), nullptr);
        EXPECT_EQ(At(bare, "instances"), nullptr);
        EXPECT_EQ(At(bare, "layers"), nullptr);
        RELEASE_RValue(&bare);
        RValue noTiles = calls.Call("room_get_info", {Num(0), Bool(false), Bool(false), Bool(true), Bool(true), Bool(false)});
        // Here layers and their elements are asked for but tile cells are not: the tilemap element
        // still gives its size, and its "tiles" key is gone.
        EXPECT_EQ(Shown(At(noTiles, "layers.2.elements.0.width")), "number 3");
        EXPECT_EQ(At(noTiles, "layers.2.elements.0.tiles"), nullptr);
        RELEASE_RValue(&noTiles);
        RValue empty = calls.Call("room_get_info", {Num(1)});
        // An empty slot inside the table gives undefined and raises no script error, unlike an
        // index beyond the table, which is refused.
        EXPECT_EQ(empty.Kind(), VALUE_UNDEFINED);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

// Reads are checked against the description first; the setters then work on room 2, so the
// expectations for room 0 stay valid.
TEST(RoomResourceFunctions, NamesViewportsAndCameras)
{
    InGame([](BuiltinCaller& calls) {
        EXPECT_EQ(calls.CallNumber("room_exists", {Num(0)}), 1);
        EXPECT_EQ(calls.CallNumber("room_exists", {Num(1)}), 0);
        // A room may be given as a plain number or as a room reference. A string, even the room's
        // exact name, and a path reference both count as no room, and neither raises an error.
        EXPECT_EQ(calls.CallNumber("room_exists", {Ref(kRoomRef, 2)}), 1);
        EXPECT_EQ(calls.CallNumber("room_exists", {Str("first")}), 0);
        EXPECT_EQ(calls.CallNumber("room_exists", {Ref(kPathRef, 0)}), 0);
        EXPECT_EQ(calls.CallText("room_get_name", {Num(0)}), "first");
        EXPECT_EQ(calls.CallText("room_get_name", {Num(2)}), "second");
        // The name of an empty slot and of an index past the table are both undefined without an
        // error, although room_get_info refuses such an index.
        EXPECT_EQ(calls.CallText("room_get_name", {Num(1)}), "<undefined>");
        EXPECT_EQ(calls.CallText("room_get_name", {Num(50)}), "<undefined>");
        // Joins the five values of the returned array (visible, x, y, width, height) with spaces,
        // and releases the array once the text is built.
        auto viewport = [&](double room, double view) {
            RValue v = calls.Call("room_get_viewport", {Num(room), Num(view)});
            std::string out;
            for (int i = 0; i < Length(&v); ++i) out += (i ? " " : "") + STRING_RValueText(&v.pRefArray->m_pItems[i]);
            RELEASE_RValue(&v);
            return out;
        };
        EXPECT_EQ(viewport(0, 0), "1 5 6 320 200");
        EXPECT_EQ(viewport(0, 1), "0 1 2 3 4");
        // Views run from 0 to 7. A view past the end and a room that does not exist both give five
        // zeros, so the caller still receives an array of the usual length.
        EXPECT_EQ(viewport(0, 8), "0 0 0 0 0");
        EXPECT_EQ(viewport(1, 0), "0 0 0 0 0");
        calls.Call("room_set_viewport", {Num(2), Num(3), Bool(true), Num(10), Num(11), Num(12), Num(13)});
        // A negative view index is ignored: it must neither write to a view nor raise an error,
        // which the empty error list at the end confirms.
        calls.Call("room_set_viewport", {Num(2), Num(-1), Bool(true), Num(10), Num(11), Num(12), Num(13)});
        EXPECT_EQ(viewport(2, 3), "1 10 11 12 13");
        // -1 means that no camera is set. It is also the answer for view 8 below, so the two cases
        // look alike to a script.
        EXPECT_EQ(calls.CallNumber("room_get_camera", {Num(2), Num(3)}), -1);
        calls.Call("room_set_camera", {Num(2), Num(3), Num(5)});
        EXPECT_EQ(calls.CallNumber("room_get_camera", {Num(2), Num(3)}), 5);
        EXPECT_EQ(calls.CallNumber("room_get_camera", {Num(2), Num(8)}), -1);
        calls.Call("room_set_width", {Num(2), Num(640)});
        calls.Call("room_set_height", {Num(2), Num(480)});
        calls.Call("room_set_persistent", {Num(2), Bool(true)});
        calls.Call("room_set_view_enabled", {Num(2), Bool(true)});
        // Reads the setters back through room_get_info, which shows that they change the room
        // itself. The width was 100 before, and view 3 holds the 12 given to room_set_viewport
        // above.
        RValue info = calls.Call("room_get_info", {Num(2)});
        EXPECT_EQ(Shown(At(info, "width")), "number 640");
        EXPECT_EQ(Shown(At(info, "height")), "number 480");
        EXPECT_EQ(Shown(At(info, "persistent")), "bool 1");
        EXPECT_EQ(Shown(At(info, "enableViews")), "bool 1");
        EXPECT_EQ(Shown(At(info, "views.3.wport")), "number 12");
        RELEASE_RValue(&info);
        // This function accepts its arguments, returns 0 and raises no error.
        EXPECT_EQ(calls.CallNumber("room_set_background_colour", {Num(0), Num(0), Num(0)}), 0);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
    });
}

// The steps build on each other: room_add has to run before room_duplicate for its index to be 3,
// and the first added instance id sets what the second must be.
TEST(RoomResourceFunctions, MakingCopyingAndFillingRooms)
{
    InGame([](BuiltinCaller& calls) {
        RValue made = calls.Call("room_add", {});
        ASSERT_EQ(made.Kind(), VALUE_REF);
        EXPECT_EQ(uint32_t(uint64_t(made.v64) >> 32), kRoomRef);
        const int32_t added = int32_t(made.v64);
        // A new room goes behind the three packed slots; the empty slot 1 is not reused.
        EXPECT_EQ(added, 3);
        RValue copy = calls.Call("room_duplicate", {Num(0)});
        ASSERT_EQ(copy.Kind(), VALUE_REF);
        const int32_t copied = int32_t(copy.v64);
        RValue info = calls.Call("room_get_info", {Num(copied)});
        EXPECT_EQ(Shown(At(info, "width")), "number 320");
        EXPECT_EQ(Shown(At(info, "views.0.xport")), "number 5");
        // The copy takes over the views and layers as well as the plain settings.
        EXPECT_EQ(Length(At(info, "layers")), 3);
        RELEASE_RValue(&info);
        // A missing room gives the room reference -1, not a number.
        RValue missing = calls.Call("room_duplicate", {Num(1)});
        ASSERT_EQ(missing.Kind(), VALUE_REF);
        // The type half stays that of a room even on failure, so scripts must look at the index
        // half for -1.
        EXPECT_EQ(uint32_t(uint64_t(missing.v64) >> 32), kRoomRef);
        EXPECT_EQ(int32_t(missing.v64), -1);
        calls.Call("room_assign", {Num(added), Num(2)});
        RValue assigned = calls.Call("room_get_info", {Num(added)});
        // room_assign takes the target first and the source second: the added room now has the
        // width of "second".
        EXPECT_EQ(Shown(At(assigned, "width")), "number 100");
        RELEASE_RValue(&assigned);
        // Instance records: ids follow the last one given out.
        RValue id = calls.Call("room_instance_add", {Num(2), Num(3), Num(4), Num(0)});
        ASSERT_EQ(id.Kind(), VALUE_REF);
        EXPECT_EQ(uint32_t(uint64_t(id.v64) >> 32), 4u << 24 | 1);
        const int32_t first = int32_t(id.v64);
        // The exact start is left open, but it must lie past the id used in the packed game; the
        // next record must then get exactly one more.
        EXPECT_GT(first, 100001);
        RValue id2 = calls.Call("room_instance_add", {Num(2), Num(5), Num(6), Num(0)});
        EXPECT_EQ(int32_t(id2.v64), first + 1);
        RValue records = calls.Call("room_get_info", {Num(2)});
        EXPECT_EQ(Length(At(records, "instances")), 2);
        // Room 2 was packed without instances, so the two new records stand at 0 and 1 in the
        // order they were added.
        EXPECT_EQ(Shown(At(records, "instances.1.x")), "number 5");
        EXPECT_EQ(Shown(At(records, "instances.1.object_index")), "string thing");
        RELEASE_RValue(&records);
        calls.Call("room_instance_clear", {Num(2)});
        RValue cleared = calls.Call("room_get_info", {Num(2)});
        // 0 and not -1: after clearing, the "instances" key is still there with an empty array.
        EXPECT_EQ(Length(At(cleared, "instances")), 0);
        RELEASE_RValue(&cleared);
        // Adding to an empty slot gives the plain number -1 and raises no error, as the next check
        // shows.
        EXPECT_EQ(calls.CallNumber("room_instance_add", {Num(1), Num(0), Num(0), Num(0)}), -1);
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{});
        // An empty slot cannot be the target, even though the source exists; this does raise a
        // script error.
        calls.Call("room_assign", {Num(1), Num(0)});
        EXPECT_EQ(calls.Errors(), std::vector<std::string>{"Error assigning a room."});
        // Indices beyond the table and other kinds of reference are refused.
        const char* checked[] = {"room_get_info", "room_set_width", "room_get_viewport", "room_duplicate",
                                 "room_instance_clear"};
        for (const char* f : checked) {
            calls.Call(f, {Num(1000), Num(0)});
            calls.Call(f, {Ref(kPathRef, 0), Num(0)});
            // The list has to hold just the errors since the last read, or the count of two would
            // fail from the second function on.
            const auto errors = calls.Errors();
            // Must be an ASSERT, as both entries are indexed below. The first belongs to the index
            // beyond the table, the second to the path reference.
            ASSERT_EQ(errors.size(), 2u) << f;
            EXPECT_THAT(errors[0], HasSubstr("invalid reference to")) << f;
            EXPECT_THAT(errors[1], HasSubstr("incorrect type")) << f;
        }
    });
}

} // namespace
