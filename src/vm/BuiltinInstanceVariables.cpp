// The built-in instance variables: the first slots of the table, in this
// exact order. Most read and write instance fields (object/InstanceVariables.h);
// the physics, event-data and display ones are stand-ins until their
// subsystems exist.
#include "core/FrameState.h"
#include "core/RValue.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsTable.h"
#include "object/InstanceVariables.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"

namespace {

// The elapsed time goes out as a 64-bit integer, not a real, so the script value keeps the integer
// kind. Like the other getters here, it ignores the instance and the array index and returns true
// for success.
bool GV_DeltaTime(CInstance*, int32_t, RValue* out)
{
    SetInt64(out, g_DeltaTime);
    return true;
}

// The map of the asynchronous event being run; -1 outside one.
bool GV_AsyncLoad(CInstance*, int32_t, RValue* out)
{
    // Map index 0 is a valid map, so only a negative g_AsyncLoadMap counts as no event. That case
    // yields the plain real -1, while a live map is returned as a typed REF_DS_MAP reference.
    if (g_AsyncLoadMap < 0) SetReal(out, -1.0);
    else SetRef(out, REF_DS_MAP, g_AsyncLoadMap);
    return true;
}

// A constant: it reads 1.0 whatever the state of the game. Its row below has no setter, so a
// script cannot change it.
bool GV_WebglEnabled(CInstance*, int32_t, RValue* out)
{
    SetReal(out, 1.0);
    return true;
}

// One row of the table below. A null setter marks the variable read-only, because
// Variable_BuiltIn_Add derives canSet from it.
struct Registration {
    const char* name;
    PFUNC_BuiltinVariable getter;
    PFUNC_BuiltinVariable setter;
};

// Rows without an owner share one getter and setter pair, so reads give undefined and writes
// succeed but are dropped.
#define NOT_BUILT_RW(name) {name, GV_NotBuilt, SV_NotBuilt}
// As above without a setter, so canSet ends up false and writes are not accepted.
#define NOT_BUILT_RO(name) {name, GV_NotBuilt, nullptr}
// Pastes the field onto the GV_ and SV_ prefixes: INSTANCE_RW("x", X) becomes {"x", GV_X, SV_X}.
// Both functions must be declared, otherwise the row does not compile, so a wrong field name is
// caught at build time.
#define INSTANCE_RW(name, field) {name, GV_##field, SV_##field}
// Needs only the GV_ function; no SV_ counterpart has to exist for the field.
#define INSTANCE_RO(name, field) {name, GV_##field, nullptr}

// Position matters here: a row's index is its offset from the first slot added, so x is 0, alarm
// is 16, async_load is 54 and the last row, drawn_by_sequence, is 91. Inserting, removing or
// swapping a row shifts the rows after it. The names and their order match kInstanceSlots in
// BuiltinOrder.cpp, so a change to one list has to be made in the other as well.
const Registration kInstanceVariables[] = {
    INSTANCE_RW("x", X),
    INSTANCE_RW("y", Y),
    INSTANCE_RW("xprevious", XPrevious),
    INSTANCE_RW("yprevious", YPrevious),
    INSTANCE_RW("xstart", XStart),
    INSTANCE_RW("ystart", YStart),
    INSTANCE_RW("hspeed", HSpeed),
    INSTANCE_RW("vspeed", VSpeed),
    INSTANCE_RW("direction", Direction),
    INSTANCE_RW("speed", Speed),
    INSTANCE_RW("friction", Friction),
    INSTANCE_RW("gravity", Gravity),
    INSTANCE_RW("gravity_direction", GravityDirection),
    INSTANCE_RO("in_collision_tree", InCollisionTree),
    INSTANCE_RO("object_index", ObjectIndex),
    INSTANCE_RO("id", Id),
    INSTANCE_RW("alarm", Alarm),
    INSTANCE_RW("solid", Solid),
    INSTANCE_RW("visible", Visible),
    INSTANCE_RW("persistent", Persistent),
    INSTANCE_RO("managed", Managed),
    INSTANCE_RO("collision_space", CollisionSpace),
    INSTANCE_RW("depth", Depth),
    INSTANCE_RO("bbox_left", BBoxLeft),
    INSTANCE_RO("bbox_top", BBoxTop),
    INSTANCE_RO("bbox_right", BBoxRight),
    INSTANCE_RO("bbox_bottom", BBoxBottom),
    INSTANCE_RW("sprite_index", SpriteIndex),
    INSTANCE_RW("image_index", ImageIndex),
    INSTANCE_RW("image_single", ImageSingle),
    INSTANCE_RO("image_number", ImageNumber),
    INSTANCE_RO("sprite_width", SpriteWidth),
    INSTANCE_RO("sprite_height", SpriteHeight),
    INSTANCE_RO("sprite_xoffset", SpriteXOffset),
    INSTANCE_RO("sprite_yoffset", SpriteYOffset),
    INSTANCE_RW("image_xscale", ImageXScale),
    INSTANCE_RW("image_yscale", ImageYScale),
    INSTANCE_RW("image_angle", ImageAngle),
    INSTANCE_RW("image_alpha", ImageAlpha),
    INSTANCE_RW("image_blend", ImageBlend),
    INSTANCE_RW("image_speed", ImageSpeed),
    INSTANCE_RW("mask_index", MaskIndex),
    INSTANCE_RO("path_index", PathIndex),
    INSTANCE_RW("path_position", PathPosition),
    INSTANCE_RW("path_positionprevious", PathPositionPrevious),
    INSTANCE_RW("path_speed", PathSpeed),
    INSTANCE_RW("path_scale", PathScale),
    INSTANCE_RW("path_orientation", PathOrientation),
    INSTANCE_RW("path_endaction", PathEndAction),
    INSTANCE_RW("timeline_index", TimelineIndex),
    INSTANCE_RW("timeline_position", TimelinePosition),
    INSTANCE_RW("timeline_speed", TimelineSpeed),
    INSTANCE_RW("timeline_running", TimelineRunning),
    INSTANCE_RW("timeline_loop", TimelineLoop),
    {"async_load", GV_AsyncLoad, nullptr},
    NOT_BUILT_RO("event_data"),
    NOT_BUILT_RW("phy_rotation"),
    NOT_BUILT_RW("phy_position_x"),
    NOT_BUILT_RW("phy_position_y"),
    NOT_BUILT_RW("phy_angular_velocity"),
    NOT_BUILT_RW("phy_linear_velocity_x"),
    NOT_BUILT_RW("phy_linear_velocity_y"),
    NOT_BUILT_RW("phy_speed_x"),
    NOT_BUILT_RW("phy_speed_y"),
    NOT_BUILT_RW("phy_angular_damping"),
    NOT_BUILT_RW("phy_linear_damping"),
    NOT_BUILT_RW("phy_bullet"),
    NOT_BUILT_RW("phy_fixed_rotation"),
    NOT_BUILT_RW("phy_active"),
    NOT_BUILT_RO("phy_mass"),
    NOT_BUILT_RO("phy_inertia"),
    NOT_BUILT_RO("phy_com_x"),
    NOT_BUILT_RO("phy_com_y"),
    NOT_BUILT_RO("phy_speed"),
    NOT_BUILT_RO("phy_dynamic"),
    NOT_BUILT_RO("phy_kinematic"),
    NOT_BUILT_RO("phy_sleeping"),
    NOT_BUILT_RO("phy_position_xprevious"),
    NOT_BUILT_RO("phy_position_yprevious"),
    NOT_BUILT_RO("phy_collision_points"),
    NOT_BUILT_RO("phy_collision_x"),
    NOT_BUILT_RO("phy_collision_y"),
    NOT_BUILT_RO("phy_col_normal_x"),
    NOT_BUILT_RO("phy_col_normal_y"),
    NOT_BUILT_RO("display_aa"),
    {"delta_time", GV_DeltaTime, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    INSTANCE_RW("layer", Layer),
    INSTANCE_RO("on_ui_layer", OnUILayer),
    INSTANCE_RO("in_sequence", InSequence),
    INSTANCE_RO("sequence_instance", SequenceInstance),
    INSTANCE_RW("drawn_by_sequence", DrawnBySequence),
};

} // namespace

// Appends the rows one by one, and each takes the slot that builtin_numb holds at that moment. The
// numbering therefore starts from the count on entry: with an empty table x gets slot 0 and y slot
// 1.
void InitLocalVariables()
{
    for (const Registration& r : kInstanceVariables) Variable_BuiltIn_Add(r.name, r.getter, r.setter, true);
}
