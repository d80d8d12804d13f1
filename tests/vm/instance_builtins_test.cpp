// The built-in instance variables as game code sees them: every one read
// and written once by assembled code running on an instance of a packed
// game, with rounding, clamping, the side effects of the setters, the
// errors of the read-only ones and of physics without a body, and the
// table's names and their order.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SemanticsFixture.h"
#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "data/EventDataMap.h"
#include "object/Instance.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "runner/BuiltinVariables.h"
#include "vm/BuiltinVariables.h"

namespace {

using semantics::Case;
using semantics::Check;
using semantics::Selves;
using semantics::Setting;

// Two sprites, an object of the first and a room with an instance layer.
const char* const kGame = R"(
sprites {
  sprite "spr_a" { size 16 16; origin 8 8; frames 2 }
  sprite "spr_b" { size 32 8; origin 0 0; frames 1 }
}
objects { object "obj" { sprite 0 } }
rooms { room "rm" { size 200 200
  layer "Other" { id 9; depth 10; kind 2 }
} }
)";

// Each test gets its own copy and adds hooks to it, so what one test puts in before, after or
// prepareSelf never reaches another.
Setting InstanceSetting()
{
    Setting setting;
    setting.selves = Selves::Instance;
    setting.header = "room_order 0";
    setting.chunks = kGame;
    return setting;
}

// Prints the variable as one line of a case's output. The popnull.v drops the call's result, so
// fragments can be joined freely without leaving values on the stack.
std::string Show(const std::string& variable) { return "push.v self." + variable + "; call show_debug_message, 1; popnull.v\n"; }
std::string Write(const std::string& variable, const std::string& value)
{
    // The value is pasted in as text and pushed as a double, so nan and inf work too, and any
    // rounding a case shows comes from the setter. No index is pushed, which is why the alarm
    // cases spell out their own code.
    return "push.d " + value + "; pop.v.d self." + variable + "\n";
}
// Ends the code, so it has to be the last fragment. The value comes out in the "= " entry with its
// kind: object_index gives "= ref 0x1000000 0" here, where Show prints "ref object obj".
std::string Return(const std::string& variable) { return "push.v self." + variable + "; ret.v"; }

// Every built-in instance variable in table order, and whether code may write it.
struct Builtin {
    const char* name;
    // False makes the table test expect CanSet to be false and puts the name into the
    // refused-writes test.
    bool writable;
};
// An entry's position is its slot: x is 0 and drawn_by_sequence is 91. A variable added to or
// moved in the built-in table needs the same change here, and an added one also changes the count
// of 92 below.
const Builtin kInstanceBuiltins[] = {
    {"x", true}, {"y", true}, {"xprevious", true}, {"yprevious", true}, {"xstart", true}, {"ystart", true},
    {"hspeed", true}, {"vspeed", true}, {"direction", true}, {"speed", true}, {"friction", true},
    {"gravity", true}, {"gravity_direction", true}, {"in_collision_tree", false}, {"object_index", false},
    {"id", false}, {"alarm", true}, {"solid", true}, {"visible", true}, {"persistent", true},
    {"managed", false}, {"collision_space", false}, {"depth", true}, {"bbox_left", false},
    {"bbox_top", false}, {"bbox_right", false}, {"bbox_bottom", false}, {"sprite_index", true},
    {"image_index", true}, {"image_single", true}, {"image_number", false}, {"sprite_width", false},
    {"sprite_height", false}, {"sprite_xoffset", false}, {"sprite_yoffset", false}, {"image_xscale", true},
    {"image_yscale", true}, {"image_angle", true}, {"image_alpha", true}, {"image_blend", true},
    {"image_speed", true}, {"mask_index", true}, {"path_index", false}, {"path_position", true},
    {"path_positionprevious", true}, {"path_speed", true}, {"path_scale", true}, {"path_orientation", true},
    {"path_endaction", true}, {"timeline_index", true}, {"timeline_position", true}, {"timeline_speed", true},
    {"timeline_running", true}, {"timeline_loop", true}, {"async_load", false}, {"event_data", false},
    {"phy_rotation", true}, {"phy_position_x", true}, {"phy_position_y", true}, {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true}, {"phy_linear_velocity_y", true}, {"phy_speed_x", true},
    {"phy_speed_y", true}, {"phy_angular_damping", true}, {"phy_linear_damping", true}, {"phy_bullet", true},
    {"phy_fixed_rotation", true}, {"phy_active", true}, {"phy_mass", false}, {"phy_inertia", false},
    {"phy_com_x", false}, {"phy_com_y", false}, {"phy_speed", false}, {"phy_dynamic", false},
    {"phy_kinematic", false}, {"phy_sleeping", false}, {"phy_position_xprevious", false},
    {"phy_position_yprevious", false}, {"phy_collision_points", false}, {"phy_collision_x", false},
    {"phy_collision_y", false}, {"phy_col_normal_x", false}, {"phy_col_normal_y", false},
    {"display_aa", false}, {"delta_time", false}, {"webgl_enabled", false}, {"layer", true},
    {"on_ui_layer", false}, {"in_sequence", false}, {"sequence_instance", false}, {"drawn_by_sequence", true},
};

TEST(InstanceBuiltins, TheTableNamesEveryInstanceBuiltinInOrder)
{
    InitBuiltinVariables();
    std::vector<std::string> names, expected;
    // A variable registered on the wrong side of nStartGlobalVariables makes this list longer or
    // shorter than the expected one.
    for (int slot = 0; slot < nStartGlobalVariables; ++slot) names.push_back(Variable_BuiltIn_Find_Name(slot));
    for (const Builtin& b : kInstanceBuiltins) {
        expected.push_back(b.name);
        // Goes by name and not by position, so a wrong order fails only the list comparison below,
        // and a wrong access right is reported with the variable's own name.
        EXPECT_EQ(Variable_BuiltIn_CanSet(Variable_BuiltIn_Find(b.name)), b.writable) << b.name;
    }
    // The literal count catches an entry added to or dropped from both lists alike, which the
    // comparison below would accept.
    EXPECT_EQ(nStartGlobalVariables, 92);
    EXPECT_EQ(names, expected);
    FINALIZE_Variable_Main();
}

TEST(InstanceBuiltins, ReadOnlyOnesRefuseWrites)
{
    std::vector<Case> cases;
    for (const Builtin& b : kInstanceBuiltins) {
        if (b.writable) continue;
        // If a setter accepted the value, the code would run on to exit and the case would miss
        // its "!" line. Variables that are read with an index elsewhere, such as phy_collision_x,
        // are written without one here and give the same refusal.
        cases.push_back({b.name, Write(b.name, "1") + "exit",
                         {std::string("! unable to set built in variable ") + b.name + "\n"}});
    }
    Check(cases, InstanceSetting());
}

// Each case runs on a new instance of "obj" (spr_a: 16 x 16, origin 8 8, two
// frames) at (10, 20) on the layer made for depth 0, which layer does not
// name. Box edges: left and top inclusive, right and bottom one past.
TEST(InstanceBuiltins, ReadAndWrittenByCode)
{
    // With x 10 and origin 8 the box runs from 2 to 18, and x 30 moves it to 22 and 38. Direction
    // 90 with speed 4 gives hspeed 0 and vspeed -4; hspeed 3 then makes the speed 5, the root of 9
    // + 16, and the direction 53.13. An x scale of 2 doubles the offset to 16, so the left edge
    // becomes 10 - 16 = -6. Alarm writes drop the fraction, -3.7 to -3, while flags round: 0.5
    // gives 0, and 1.5 gives 2, which reads as 1.
    Check(
        {
            {"x moves the box with it", Show("bbox_left") + Write("x", "30") + Show("x") + Show("bbox_left") +
                                            Show("bbox_right") + Return("y"),
             {"2", "30", "22", "38", "= real 20"}},
            {"y moves the box with it", Write("y", "40") + Show("bbox_top") + Show("bbox_bottom") + Return("x"),
             {"32", "48", "= real 10"}},
            {"previous and start positions are plain fields",
             Show("xstart") + Write("xprevious", "1.5") + Write("yprevious", "-2") + Write("xstart", "3") +
                 Write("ystart", "4") + Show("xprevious") + Show("yprevious") + Show("xstart") + Return("ystart"),
             {"10", "1.50", "-2", "3", "= real 4"}},
            {"speed along direction 90 points up",
             Write("direction", "90") + Write("speed", "4") + Show("hspeed") + Show("vspeed") + Write("hspeed", "3") +
                 Show("speed") + Return("direction"),
             {"0", "-4", "5", "= real 53.13010025024414"}},
            {"vspeed alone turns the instance down", Write("vspeed", "2") + Show("direction") + Return("speed"),
             {"270", "= real 2"}},
            {"direction wraps into 0 .. 360", Write("direction", "-90") + Return("direction"), {"= real 270"}},
            {"friction and gravity are plain fields",
             Show("gravity_direction") + Write("friction", "0.25") + Write("gravity", "0.5") +
                 Write("gravity_direction", "180") + Show("friction") + Show("gravity") + Return("gravity_direction"),
             {"270", "0.25", "0.50", "= real 180"}},
            {"identity", Show("object_index") + Show("in_collision_tree") + Show("managed") + Return("object_index"),
             {"ref object obj", "0", "0", "= ref 0x1000000 0"}},
            {"alarm 12 is alarm 0 and writes truncate",
             "push.d 2.9; pushi 12; pop.v.d self.alarm[]\npushi 0; push.v self.alarm[]; call show_debug_message, 1; "
             "popnull.v\npush.d -3.7; pushi 11; pop.v.d self.alarm[]\npushi 11; push.v self.alarm[]; ret.v",
             {"2", "= real -3"}},
            {"flags round to the nearest, halves to even",
             Write("visible", "0.5") + Show("visible") + Write("visible", "-1") + Show("visible") +
                 Write("persistent", "1.5") + Show("persistent") + Write("solid", "-0.6") + Show("solid") +
                 Write("solid", "0.5") + Return("solid"),
             {"0", "1", "1", "1", "= real 0"}},
            {"rounding goes through a 32-bit float", Write("visible", "0.50000001") + Return("visible"),
             {"= real 0"}},
            {"depth", Write("depth", "-5") + Show("depth") + Return("collision_space"), {"-5", "= real 0"}},
            {"sprite_index changes the box and the frames",
             Show("sprite_index") + Show("image_number") + Write("sprite_index", "1") + Show("image_number") +
                 Show("sprite_width") + Show("bbox_left") + Return("bbox_right"),
             {"ref sprite spr_a", "2", "1", "32", "10", "= real 42"}},
            {"image_index and image_single",
             Write("image_index", "1.5") + Show("image_index") + Show("image_single") + Write("image_single", "-1") +
                 Show("image_speed") + Show("image_index") + Write("image_single", "3") + Show("image_speed") +
                 Return("image_single"),
             {"1.50", "-1", "1", "1.50", "0", "= real 3"}},
            {"the sprite's measures follow the scales",
             Write("image_xscale", "2") + Write("image_yscale", "0.5") + Show("sprite_width") + Show("sprite_height") +
                 Show("sprite_xoffset") + Show("sprite_yoffset") + Show("bbox_left") + Return("bbox_top"),
             {"32", "8", "16", "4", "-6", "= real 16"}},
            {"image_angle turns the box", Write("image_angle", "90") + Show("image_angle") + Return("bbox_left"),
             {"90", "= real 2"}},
            {"alpha, blend and speed",
             Write("image_alpha", "0.5") + Write("image_speed", "0.25") + Write("image_blend", "-1") +
                 Show("image_alpha") + Show("image_speed") + Return("image_blend"),
             {"0.50", "0.25", "= real 4294967295"}},
            {"mask_index gives the box its mask", Show("mask_index") + Write("mask_index", "1") + Show("bbox_left") +
                                                      Show("bbox_bottom") + Return("mask_index"),
             {"ref sprite -1", "10", "28", "= ref 0x1000001 1"}},
            {"no path record: its stand-in values",
             Show("path_index") + Show("path_position") + Show("path_speed") + Show("path_scale") +
                 Show("path_orientation") + Show("path_endaction") + Show("timeline_position") +
                 Return("timeline_speed"),
             {"ref path -1", "0", "0", "1", "0", "0", "-1", "= real -1"}},
            {"path positions clamp to 0 .. 1",
             Write("path_position", "1.5") + Write("path_positionprevious", "-2") + Show("path_position") +
                 Return("path_positionprevious"),
             {"1", "= real 0"}},
            {"the first path write makes the record",
             Write("path_speed", "3") + Show("path_scale") + Write("path_scale", "2") + Write("path_orientation", "90") +
                 Write("path_endaction", "2.5") + Show("path_speed") + Show("path_scale") + Show("path_orientation") +
                 Show("timeline_speed") + Return("path_endaction"),
             {"0", "3", "2", "90", "1", "= real 2"}},
            {"timelines",
             Show("timeline_index") + Write("timeline_index", "3.5") + Write("timeline_position", "7") +
                 Write("timeline_speed", "0.5") + Show("timeline_index") + Show("timeline_position") +
                 Show("timeline_speed") + Write("timeline_running", "-1") + Show("timeline_running") +
                 Write("timeline_running", "0.6") + Show("timeline_running") + Write("timeline_loop", "2.5") +
                 Return("timeline_loop"),
             {"ref timeline -1", "ref timeline 4", "7", "0.50", "0", "1", "= real 1"}},
            {"outside the events that name them, the maps read -1", Show("async_load") + Return("event_data"),
             {"-1", "= real -1"}},
            {"the renderer's values", Show("display_aa") + Return("webgl_enabled"), {"0", "= real 1"}},
            {"layer moves the instance to any id",
             Show("layer") + Show("on_ui_layer") + Write("layer", "9") + Show("layer") + Write("layer", "55") +
                 Return("layer"),
             {"ref layer -1", "0", "ref layer 9", "= ref 0x8000006 -1"}},
            {"sequences", Show("in_sequence") + Show("sequence_instance") + Show("drawn_by_sequence") +
                              Write("drawn_by_sequence", "0") + Return("drawn_by_sequence"),
             {"0", "undefined", "1", "= real 0"}},
            {"physics without a body reads undefined", Show("phy_rotation") + Show("phy_mass") +
                                                          Show("phy_collision_points") + Return("phy_speed"),
             {"undefined", "undefined", "undefined", "= undefined"}},
            {"physics without a body refuses writes", Write("phy_rotation", "1") + "exit",
             {"! Can not set the physics property for object \"obj\", as physics have not been enabled for this "
              "object."}},
            {"scaled physics writes need a world", Write("phy_speed_x", "1") + "exit",
             {"! Can not set any physics properties as physics has not been in this room."}},
        },
        InstanceSetting());
}

// The instance's id, the running event's map, the last frame's duration and
// an instance on a UI layer.
TEST(InstanceBuiltins, GlobalStateAndUILayers)
{
    Setting setting = InstanceSetting();
    // The after hook captures this by value and puts it back, so later tests don't see the 16667
    // set below.
    const int64_t savedDelta = g_DeltaTime;
    setting.before = [] {
        // Code can't write event_data, so the hook sets the global behind it. With 5 it reads as a
        // reference to map 5, where -1 gave a plain real -1 in the test above.
        g_EventDataMap = 5;
        g_DeltaTime = 16667;
    };
    setting.after = [savedDelta] {
        // -1 is the state outside an event, which the case reading event_data as -1 relies on.
        g_EventDataMap = -1;
        g_DeltaTime = savedDelta;
    };
    // This one flag drives two cases: collision_space reads 1 instead of 0, and a write to depth
    // is refused. The |= keeps the flags the instance already has.
    setting.prepareSelf = [](CInstance* instance) { instance->m_InstanceFlags |= INSTANCE_DOMAIN_1; };
    Check(
        {
            {"the game's first instance", Return("id"), {"= ref 0x4000001 100001"}},
            {"event_data names the map", Return("event_data"), {"= ref 0x2000002 5"}},
            {"delta_time is a 64-bit count", Return("delta_time"), {"= int64 16667"}},
            {"collision space 1", Return("collision_space"), {"= real 1"}},
            {"no depth on a UI layer", Write("depth", "3") + "exit", {"! Can't set depth on instance on ui layers"}},
        },
        setting);
}

// A world of 0.1 metres per pixel and, on each case's instance, a dynamic
// body at (1, 2) metres with a 2 x 2 metre box of density 1 centred one
// metre right of the body's origin; the contact being dispatched has that
// box as fixture A and two points.
struct PhysicsScene {
    // Declared first and so destroyed last: the bodies that the physics objects refer to belong to
    // this world.
    std::unique_ptr<CPhysicsWorld> world;
    std::vector<std::unique_ptr<CPhysicsObject>> objects;
    // Instances that were given a body, not owned here, kept so that the after hook can clear
    // their pointers.
    std::vector<CInstance*> instances;
    // The before hook hands the world this record's address, and prepareSelf fills it in later, so
    // it has to stay in one place.
    PhysicsContactRecord contact;
};
// Lets the hooks, which capture nothing, reach the scene of the running test. It must be set
// before Check runs them.
PhysicsScene* g_scene = nullptr;

TEST(InstanceBuiltins, PhysicsBodies)
{
    PhysicsScene scene;
    g_scene = &scene;
    Setting setting = InstanceSetting();
    setting.before = [] {
        // 0.1 metres per pixel makes every length in pixels ten times the one in metres, and 60 is
        // the rate that relates speed per step to speed per second.
        g_scene->world = std::make_unique<CPhysicsWorld>(0.1f, 60);
        // The room only borrows the world. Without one in the running room a write such as
        // phy_speed_x fails, as the last case of ReadAndWrittenByCode shows.
        g_RunningRoom->m_pPhysicsWorld = g_scene->world.get();
        g_scene->world->m_pCurrentContact = &g_scene->contact;
    };
    setting.prepareSelf = [](CInstance* instance) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // (1, 2) metres is (10, 20) pixels, the place where the instance itself starts, so
        // phy_position_x first reads 10.
        def.position.Set(1.0f, 2.0f);
        b2Body* body = g_scene->world->m_world.CreateBody(&def);
        b2PolygonShape box;
        // SetAsBox takes half sizes, so 1 and 1 make the 2 x 2 metre box. Its offset keeps the
        // centre of mass apart from the origin: with phy_position_x at 50, phy_com_x reads 60.
        box.SetAsBox(1.0f, 1.0f, b2Vec2(1.0f, 0.0f), 0.0f);
        // Density 1 over 4 square metres gives phy_mass 4. The inertia is about the body's origin:
        // 4 * (4 + 4) / 12 = 2.667 about the centre, plus 4 * 1 for the metre of offset, makes
        // about 6.667.
        b2Fixture* fixture = body->CreateFixture(&box, 1.0f);
        PhysicsBodySetInstance(body, instance);
        g_scene->objects.push_back(std::make_unique<CPhysicsObject>(body));
        // Differs from the current position, so a reader that returned that one would fail. 0.5
        // and 0.25 metres read as 5 and 2.5 pixels.
        g_scene->objects.back()->m_previousPosition.Set(0.5f, 0.25f);
        // A plain pointer: the scene owns the object, so the after hook has to clear this before
        // the scene goes.
        instance->m_pPhysicsObject = g_scene->objects.back().get();
        g_scene->instances.push_back(instance);

        PhysicsContactRecord& contact = g_scene->contact;
        contact.m_manifoldCount = 1;
        contact.m_pFixtureA = fixture;
        contact.m_pFixtureB = nullptr;
        contact.m_manifolds[0].pointCount = 2;
        // A direction and not a length, so it reads back as 0 and 1 without the scaling to pixels
        // that the points get.
        contact.m_world[0].normal.Set(0.0f, 1.0f);
        contact.m_world[0].points[0].Set(1.0f, 3.0f);
        // The case reads index 1, so (2.5, 3) metres comes back as 25 and 30 pixels. The first
        // point has another x, so a reader that ignored the index would give 10.
        contact.m_world[0].points[1].Set(2.5f, 3.0f);
    };
    setting.after = [] {
        // The objects and the world are freed when the scene leaves scope, so neither the
        // instances nor the room may go on pointing at them.
        for (CInstance* instance : g_scene->instances) instance->m_pPhysicsObject = nullptr;
        g_RunningRoom->m_pPhysicsWorld = nullptr;
    };
    // Speed per step is speed per second divided by 60: phy_speed_x 2 is 120 pixels a second, and
    // 30 pixels a second is phy_speed_y 0.5. phy_speed is the length of the per-step pair, the
    // root of 4 + 0.25, about 2.06. The flags round as the plain ones do, so 0.6 gives 1 and 0.5
    // gives 0.
    Check(
        {
            {"rotation in degrees", Write("phy_rotation", "90") + Return("phy_rotation"), {"= real 90"}},
            {"spin in degrees per second", Write("phy_angular_velocity", "180") + Return("phy_angular_velocity"),
             {"= real 180"}},
            {"positions in pixels", Show("phy_position_x") + Write("phy_position_x", "50") + Show("phy_position_x") +
                                        Write("phy_position_y", "-5") + Show("phy_position_y") + Return("phy_com_x"),
             {"10", "50", "-5", "= real 60"}},
            {"speed per step at 60 frames a second",
             Write("phy_speed_x", "2") + Show("phy_linear_velocity_x") + Write("phy_linear_velocity_y", "30") +
                 Show("phy_linear_velocity_y") + Show("phy_speed_y") + Show("phy_speed_x") + Return("phy_speed"),
             {"120", "30", "0.50", "2", "= real 2.0615528128088303"}},
            {"damping and flags",
             Write("phy_angular_damping", "0.25") + Write("phy_linear_damping", "0.5") + Write("phy_bullet", "0.6") +
                 Write("phy_fixed_rotation", "0.5") + Write("phy_active", "1") + Show("phy_angular_damping") +
                 Show("phy_linear_damping") + Show("phy_bullet") + Show("phy_fixed_rotation") + Return("phy_active"),
             {"0.25", "0.50", "1", "0", "= real 1"}},
            {"mass about the origin", Show("phy_mass") + Show("phy_com_y") + Return("phy_inertia"),
             {"4", "20", "= real 6.6666669845581055"}},
            {"kind and sleep", Show("phy_dynamic") + Show("phy_kinematic") + Return("phy_sleeping"),
             {"1", "0", "= real 0"}},
            {"the previous position", Show("phy_position_xprevious") + Return("phy_position_yprevious"),
             {"5", "= real 2.5"}},
            {"the contact's points and normal",
             Show("phy_collision_points") +
                 "pushi 1; push.v self.phy_collision_x[]; call show_debug_message, 1; popnull.v\n"
                 "pushi 1; push.v self.phy_collision_y[]; call show_debug_message, 1; popnull.v\n"
                 "pushi 0; push.v self.phy_col_normal_x[]; call show_debug_message, 1; popnull.v\n"
                 "pushi 0; push.v self.phy_col_normal_y[]; ret.v",
             {"2", "25", "30", "0", "= real 1"}},
            {"non-finite numbers never reach the body",
             Write("phy_position_x", "nan") + "exit",
             {"! Setting a phy_ variable: physics values must be finite numbers"}},
            {"nor infinite speeds", Write("phy_speed_y", "inf") + "exit",
             {"! Setting a phy_ variable: physics values must be finite numbers"}},
            {"a negative contact index", "pushi -1; push.v self.phy_collision_x[]; ret.v",
             {"! Invalid index passed to phy_collision_x -1"}},
            {"a negative normal index", "pushi -2; push.v self.phy_col_normal_y[]; ret.v",
             {"! Invalid index passed to phy_col_normal_y -2"}},
        },
        setting);
    // scene is a local of this test, so the pointer would dangle after the return.
    g_scene = nullptr;
}

} // namespace
