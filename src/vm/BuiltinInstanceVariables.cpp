// The built-in instance variables: the first slots of the table, in this
// exact order. Instances do not carry their fields yet, so every one of them
// is a stand-in except the few that read global state.
#include "core/RValue.h"
#include "runner/FrameLoop.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"

namespace {

bool GV_DeltaTime(CInstance*, int32_t, RValue* out)
{
    SetInt64(out, g_DeltaTime);
    return true;
}

bool GV_WebglEnabled(CInstance*, int32_t, RValue* out)
{
    SetReal(out, 1.0);
    return true;
}

struct Registration {
    const char* name;
    PFUNC_BuiltinVariable getter;
    PFUNC_BuiltinVariable setter;
};

#define NOT_BUILT_RW(name) {name, GV_NotBuilt, SV_NotBuilt}
#define NOT_BUILT_RO(name) {name, GV_NotBuilt, nullptr}

const Registration kInstanceVariables[] = {
    NOT_BUILT_RW("x"),
    NOT_BUILT_RW("y"),
    NOT_BUILT_RW("xprevious"),
    NOT_BUILT_RW("yprevious"),
    NOT_BUILT_RW("xstart"),
    NOT_BUILT_RW("ystart"),
    NOT_BUILT_RW("hspeed"),
    NOT_BUILT_RW("vspeed"),
    NOT_BUILT_RW("direction"),
    NOT_BUILT_RW("speed"),
    NOT_BUILT_RW("friction"),
    NOT_BUILT_RW("gravity"),
    NOT_BUILT_RW("gravity_direction"),
    NOT_BUILT_RO("in_collision_tree"),
    NOT_BUILT_RO("object_index"),
    NOT_BUILT_RO("id"),
    NOT_BUILT_RW("alarm"),
    NOT_BUILT_RW("solid"),
    NOT_BUILT_RW("visible"),
    NOT_BUILT_RW("persistent"),
    NOT_BUILT_RO("managed"),
    NOT_BUILT_RO("collision_space"),
    NOT_BUILT_RW("depth"),
    NOT_BUILT_RO("bbox_left"),
    NOT_BUILT_RO("bbox_top"),
    NOT_BUILT_RO("bbox_right"),
    NOT_BUILT_RO("bbox_bottom"),
    NOT_BUILT_RW("sprite_index"),
    NOT_BUILT_RW("image_index"),
    NOT_BUILT_RW("image_single"),
    NOT_BUILT_RO("image_number"),
    NOT_BUILT_RO("sprite_width"),
    NOT_BUILT_RO("sprite_height"),
    NOT_BUILT_RO("sprite_xoffset"),
    NOT_BUILT_RO("sprite_yoffset"),
    NOT_BUILT_RW("image_xscale"),
    NOT_BUILT_RW("image_yscale"),
    NOT_BUILT_RW("image_angle"),
    NOT_BUILT_RW("image_alpha"),
    NOT_BUILT_RW("image_blend"),
    NOT_BUILT_RW("image_speed"),
    NOT_BUILT_RW("mask_index"),
    NOT_BUILT_RO("path_index"),
    NOT_BUILT_RW("path_position"),
    NOT_BUILT_RW("path_positionprevious"),
    NOT_BUILT_RW("path_speed"),
    NOT_BUILT_RW("path_scale"),
    NOT_BUILT_RW("path_orientation"),
    NOT_BUILT_RW("path_endaction"),
    NOT_BUILT_RW("timeline_index"),
    NOT_BUILT_RW("timeline_position"),
    NOT_BUILT_RW("timeline_speed"),
    NOT_BUILT_RW("timeline_running"),
    NOT_BUILT_RW("timeline_loop"),
    NOT_BUILT_RO("async_load"),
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
    NOT_BUILT_RW("layer"),
    NOT_BUILT_RO("on_ui_layer"),
    NOT_BUILT_RO("in_sequence"),
    NOT_BUILT_RO("sequence_instance"),
    NOT_BUILT_RW("drawn_by_sequence"),
};

} // namespace

void InitLocalVariables()
{
    for (const Registration& r : kInstanceVariables) Variable_BuiltIn_Add(r.name, r.getter, r.setter, true);
}
