// The order of the built-in variable table. Game code names a built-in by
// its slot, so this order is fixed: the instance built-ins first, then the
// global ones from `argument_relative` on, with `argument` and `argument0`
// .. `argument15` right after it, which the interpreter's argument reads
// count on. The subsystem that owns a built-in's state fills its slot with
// the getter and setter; a slot whose subsystem is not built yet keeps a
// stand-in that reads undefined and, when writable, accepts and drops a value.
#include <iterator>

#include "core/RValue.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinVariables.h"

namespace {

enum SlotKind { kOwned, kNotBuiltRO, kNotBuiltRW };

// A slot has no number of its own: its number follows from its place in the arrays below.
struct BuiltinSlot {
    const char* name;
    SlotKind kind;
};

const BuiltinSlot kInstanceSlots[] = {
    {"x", kOwned},
    {"y", kOwned},
    {"xprevious", kOwned},
    {"yprevious", kOwned},
    {"xstart", kOwned},
    {"ystart", kOwned},
    {"hspeed", kOwned},
    {"vspeed", kOwned},
    {"direction", kOwned},
    {"speed", kOwned},
    {"friction", kOwned},
    {"gravity", kOwned},
    {"gravity_direction", kOwned},
    {"in_collision_tree", kOwned},
    {"object_index", kOwned},
    {"id", kOwned},
    {"alarm", kOwned},
    {"solid", kOwned},
    {"visible", kOwned},
    {"persistent", kOwned},
    {"managed", kOwned},
    {"collision_space", kOwned},
    {"depth", kOwned},
    {"bbox_left", kOwned},
    {"bbox_top", kOwned},
    {"bbox_right", kOwned},
    {"bbox_bottom", kOwned},
    {"sprite_index", kOwned},
    {"image_index", kOwned},
    {"image_single", kOwned},
    {"image_number", kOwned},
    {"sprite_width", kOwned},
    {"sprite_height", kOwned},
    {"sprite_xoffset", kOwned},
    {"sprite_yoffset", kOwned},
    {"image_xscale", kOwned},
    {"image_yscale", kOwned},
    {"image_angle", kOwned},
    {"image_alpha", kOwned},
    {"image_blend", kOwned},
    {"image_speed", kOwned},
    {"mask_index", kOwned},
    {"path_index", kOwned},
    {"path_position", kOwned},
    {"path_positionprevious", kOwned},
    {"path_speed", kOwned},
    {"path_scale", kOwned},
    {"path_orientation", kOwned},
    {"path_endaction", kOwned},
    {"timeline_index", kOwned},
    {"timeline_position", kOwned},
    {"timeline_speed", kOwned},
    {"timeline_running", kOwned},
    {"timeline_loop", kOwned},
    {"async_load", kOwned},
    {"event_data", kNotBuiltRO},
    {"phy_rotation", kNotBuiltRW},
    {"phy_position_x", kNotBuiltRW},
    {"phy_position_y", kNotBuiltRW},
    {"phy_angular_velocity", kNotBuiltRW},
    {"phy_linear_velocity_x", kNotBuiltRW},
    {"phy_linear_velocity_y", kNotBuiltRW},
    {"phy_speed_x", kNotBuiltRW},
    {"phy_speed_y", kNotBuiltRW},
    {"phy_angular_damping", kNotBuiltRW},
    {"phy_linear_damping", kNotBuiltRW},
    {"phy_bullet", kNotBuiltRW},
    {"phy_fixed_rotation", kNotBuiltRW},
    {"phy_active", kNotBuiltRW},
    {"phy_mass", kNotBuiltRO},
    {"phy_inertia", kNotBuiltRO},
    {"phy_com_x", kNotBuiltRO},
    {"phy_com_y", kNotBuiltRO},
    {"phy_speed", kNotBuiltRO},
    {"phy_dynamic", kNotBuiltRO},
    {"phy_kinematic", kNotBuiltRO},
    {"phy_sleeping", kNotBuiltRO},
    {"phy_position_xprevious", kNotBuiltRO},
    {"phy_position_yprevious", kNotBuiltRO},
    {"phy_collision_points", kNotBuiltRO},
    {"phy_collision_x", kNotBuiltRO},
    {"phy_collision_y", kNotBuiltRO},
    {"phy_col_normal_x", kNotBuiltRO},
    {"phy_col_normal_y", kNotBuiltRO},
    {"display_aa", kNotBuiltRO},
    {"delta_time", kOwned},
    {"webgl_enabled", kOwned},
    {"layer", kOwned},
    {"on_ui_layer", kOwned},
    {"in_sequence", kOwned},
    {"sequence_instance", kOwned},
    {"drawn_by_sequence", kOwned},
};

// Numbered on from the instance rows, so with those 92 in place argument_relative is slot 92,
// argument is 93, and argumentN is 94 + N: argument0 is 94 and argument15 is 109. That sum holds
// only while the sixteen numbered rows stay together and in order. Marking a row kOwned promises
// that some subsystem fills it by exactly this name; until then Variable_BuiltIn_FirstUnfilled
// reports the slot.
const BuiltinSlot kGlobalSlots[] = {
    {"argument_relative", kOwned},
    {"argument", kOwned},
    {"argument0", kOwned},
    {"argument1", kOwned},
    {"argument2", kOwned},
    {"argument3", kOwned},
    {"argument4", kOwned},
    {"argument5", kOwned},
    {"argument6", kOwned},
    {"argument7", kOwned},
    {"argument8", kOwned},
    {"argument9", kOwned},
    {"argument10", kOwned},
    {"argument11", kOwned},
    {"argument12", kOwned},
    {"argument13", kOwned},
    {"argument14", kOwned},
    {"argument15", kOwned},
    {"argument_count", kOwned},
    {"debug_mode", kOwned},
    {"pointer_invalid", kOwned},
    {"pointer_null", kOwned},
    {"undefined", kOwned},
    {"NaN", kOwned},
    {"infinity", kOwned},
    {"room", kOwned},
    {"room_first", kOwned},
    {"room_last", kOwned},
    {"transition_kind", kOwned},
    {"transition_steps", kOwned},
    {"score", kOwned},
    {"lives", kNotBuiltRW},  // their setters will run events on every instance
    {"health", kNotBuiltRW},
    {"game_id", kOwned},
    {"game_display_name", kOwned},
    {"game_project_name", kOwned},
    {"game_save_id", kNotBuiltRO},
    {"working_directory", kNotBuiltRO},
    {"temp_directory", kNotBuiltRO},
    {"cache_directory", kNotBuiltRO},
    {"program_directory", kNotBuiltRO},
    {"instance_count", kNotBuiltRO},
    {"instance_id", kNotBuiltRO},
    {"room_width", kOwned},
    {"room_height", kOwned},
    {"room_caption", kOwned},
    {"room_speed", kOwned},
    {"room_persistent", kOwned},
    {"view_enabled", kNotBuiltRW},
    {"view_current", kNotBuiltRO},
    {"view_visible", kNotBuiltRW},
    {"view_xview", kNotBuiltRW},
    {"view_yview", kNotBuiltRW},
    {"view_wview", kNotBuiltRW},
    {"view_hview", kNotBuiltRW},
    {"view_xport", kNotBuiltRW},
    {"view_yport", kNotBuiltRW},
    {"view_wport", kNotBuiltRW},
    {"view_hport", kNotBuiltRW},
    {"view_angle", kNotBuiltRW},
    {"view_hborder", kNotBuiltRW},
    {"view_vborder", kNotBuiltRW},
    {"view_hspeed", kNotBuiltRW},
    {"view_vspeed", kNotBuiltRW},
    {"view_object", kNotBuiltRW},
    {"view_surface_id", kNotBuiltRW},
    {"view_camera", kNotBuiltRW},
    {"mouse_x", kNotBuiltRO},
    {"mouse_y", kNotBuiltRO},
    {"mouse_button", kNotBuiltRW},
    {"mouse_lastbutton", kNotBuiltRW},
    {"keyboard_key", kNotBuiltRW},
    {"keyboard_lastkey", kNotBuiltRW},
    {"keyboard_lastchar", kNotBuiltRW},
    {"keyboard_string", kNotBuiltRW},
    {"cursor_sprite", kOwned},
    {"show_score", kOwned},
    {"show_lives", kOwned},
    {"show_health", kOwned},
    {"caption_score", kOwned},
    {"caption_lives", kOwned},
    {"caption_health", kOwned},
    {"fps", kOwned},
    {"fps_real", kNotBuiltRO},
    {"current_time", kOwned},
    {"current_year", kOwned},
    {"current_month", kOwned},
    {"current_day", kOwned},
    {"current_weekday", kOwned},
    {"current_hour", kOwned},
    {"current_minute", kOwned},
    {"current_second", kOwned},
    {"event_type", kOwned},
    {"event_number", kOwned},
    {"event_object", kOwned},
    {"event_action", kOwned},
    {"error_occurred", kOwned},
    {"error_last", kOwned},
    {"application_surface", kNotBuiltRO},
    {"font_texture_page_size", kNotBuiltRW},
    {"audio_bus_main", kNotBuiltRO},
    // The platform's, the rollback layer's and the wallpaper layer's, all read-only.
    {"os_type", kNotBuiltRO},
    {"os_device", kNotBuiltRO},
    {"os_version", kNotBuiltRO},
    {"os_browser", kNotBuiltRO},
    {"browser_width", kNotBuiltRO},
    {"browser_height", kNotBuiltRO},
    {"rollback_current_frame", kNotBuiltRO},
    {"rollback_confirmed_frame", kNotBuiltRO},
    {"rollback_event_id", kNotBuiltRO},
    {"rollback_event_param", kNotBuiltRO},
    {"rollback_game_running", kNotBuiltRO},
    {"rollback_api_server", kNotBuiltRO},
    {"wallpaper_config", kNotBuiltRO},
    {"wallpaper_subscription_data", kNotBuiltRO},
};

// Takes a half-open range, so last itself is not read and an empty range adds nothing. Rows are
// appended in array order, which is what turns an array position into a slot number.
void AddSlots(const BuiltinSlot* first, const BuiltinSlot* last)
{
    for (const BuiltinSlot* s = first; s != last; ++s) {
        const bool notBuilt = s->kind != kOwned;
        Variable_BuiltIn_Add(s->name, notBuilt ? GV_NotBuilt : nullptr, s->kind == kNotBuiltRW ? SV_NotBuilt : nullptr,
                             true);
    }
}

} // namespace

// Expects an empty table, which INITIALIZE_Variable_BuiltIn provides by clearing it first. Entries
// already present would push every slot up by their number.
void AddBuiltinSlotsInOrder()
{
    AddSlots(std::begin(kInstanceSlots), std::end(kInstanceSlots));
    // Must be read between the two calls: at this point the count equals the index of the next
    // slot, the first global. Taken earlier it would point at the first instance slot, and taken
    // later it would lie past the end of the table. Deriving it from the count keeps it right when
    // kInstanceSlots changes length.
    nStartGlobalVariables = Variable_BuiltIn_Count();
    AddSlots(std::begin(kGlobalSlots), std::end(kGlobalSlots));
}

bool GV_NotBuilt(CInstance*, int32_t, RValue* out)
{
    SetUndefined(out);
    return true;
}

// Stores nothing, so reading the variable after writing it still gives undefined. Returning true
// reports the write as done.
bool SV_NotBuilt(CInstance*, int32_t, RValue*) { return true; }
