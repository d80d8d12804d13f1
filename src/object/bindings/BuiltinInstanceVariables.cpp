// The built-in variables whose state is the instance's or the running
// event's: most read and write instance fields (InstanceVariables.h).
#include "core/RValue.h"
#include "object/EventDispatch.h"
#include "object/bindings/InstanceVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

// The value comes from a global of the running event, so the instance and index parameters stay
// unnamed and whichever instance asks reads the same number. Like the three getters below, it has
// no failing path: out is filled and true returned.
bool GV_EventType(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Current_Event_Type));
    return true;
}

bool GV_EventNumber(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Current_Event_Number));
    return true;
}

// The object is answered as a typed REF_OBJECT reference, where the other three event getters
// answer plain reals. CheckHandle (CollisionTargets.cpp) accepts that type, so a script can pass
// event_object straight on as a collision target.
bool GV_EventObject(CInstance*, int32_t, RValue* out)
{
    SetRef(out, REF_OBJECT, Current_Object);
    return true;
}

bool GV_EventAction(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(Current_Action_Index));
    return true;
}

// The field is pasted onto GV_ and SV_: INSTANCE_RW("x", X) becomes {"x", GV_X, SV_X}. Both
// functions must exist under exactly those names or the table does not compile; the quoted script
// name may be spelt differently.
#define INSTANCE_RW(name, field) {name, GV_##field, SV_##field}
// Here the setter slot is null, which marks a variable that has a getter but no way to assign it.
// Moving a row to INSTANCE_RW needs a matching SV_ function first.
#define INSTANCE_RO(name, field) {name, GV_##field, nullptr}

// Each row is script name, getter, setter. Related names can differ in access: path_index is
// read-only while the other path_ rows can be set, and image_number is read-only beside a writable
// image_index.
const BuiltinFill kInstanceVariables[] = {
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
    INSTANCE_RW("layer", Layer),
    INSTANCE_RO("on_ui_layer", OnUILayer),
    INSTANCE_RO("in_sequence", InSequence),
    INSTANCE_RO("sequence_instance", SequenceInstance),
    INSTANCE_RW("drawn_by_sequence", DrawnBySequence),
    {"event_type", GV_EventType, nullptr},
    {"event_number", GV_EventNumber, nullptr},
    {"event_object", GV_EventObject, nullptr},
    {"event_action", GV_EventAction, nullptr},
};

} // namespace

// The array is handed over whole, so a new row needs no change here.
void InitInstanceVariables() { Variable_BuiltIn_FillAll(kInstanceVariables); }
