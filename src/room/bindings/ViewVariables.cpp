// The view built-ins: arrays over the eight views of the running room. An
// index outside 0 .. 7, or none, selects view 0; without a room the getters
// read -1 (view_camera 0) and the setters do nothing.
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Room.h"
#include "room/bindings/RoomVariables.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"

namespace {

using builtin::Rounded;

// Every getter and setter here that works on a view goes through this. Indexes -1 and 8 both give
// view 0, so a bad index never reads past the array. The null it returns without a room is what
// the callers test for.
CRoomView* View(int32_t index)
{
    if (!g_RunningRoom) return nullptr;
    return g_RunningRoom->m_views[(index >= 0 && index < kRoomViewCount) ? index : 0];
}

// Ignores the index, since the current view is a single number kept in g_Run. It still gives -1
// without a room, even if that number holds something else.
bool GV_ViewCurrent(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_RunningRoom ? double(g_Run.currentView) : -1.0);
    return true;
}

// Three answers are possible: 1 visible, 0 hidden, -1 no room.
bool GV_ViewVisible(CInstance*, int32_t index, RValue* out)
{
    const CRoomView* view = View(index);
    SetReal(out, view ? (view->m_visible ? 1.0 : 0.0) : -1.0);
    return true;
}

bool SV_ViewVisible(CInstance*, int32_t index, RValue* value)
{
    // Rounding comes before the comparison, so 0.4 hides the view, 1 shows it and negative numbers
    // hide it.
    if (CRoomView* view = View(index)) view->m_visible = Rounded(value) > 0;
    return true;
}

// Fields kept as floats take the number as it is; whole-number fields take
// it rounded.
template <float CRoomView::*Field>
bool GV_FloatField(CInstance*, int32_t index, RValue* out)
{
    const CRoomView* view = View(index);
    SetReal(out, view ? double(view->*Field) : -1.0);
    return true;
}

// The field is a template argument, so each field gets a plain function of the signature the table
// needs. The number is narrowed to float: 0.1 reads back as about 0.1000000015.
template <float CRoomView::*Field>
bool SV_FloatField(CInstance*, int32_t index, RValue* value)
{
    if (CRoomView* view = View(index)) view->*Field = float(REAL_RValue_Ex(value));
    return true;
}

// An int32_t fits a double exactly, so whole-number fields read back just as stored.
template <int32_t CRoomView::*Field>
bool GV_IntField(CInstance*, int32_t index, RValue* out)
{
    const CRoomView* view = View(index);
    SetReal(out, view ? double(view->*Field) : -1.0);
    return true;
}

template <int32_t CRoomView::*Field>
bool SV_IntField(CInstance*, int32_t index, RValue* value)
{
    if (CRoomView* view = View(index)) view->*Field = Rounded(value);
    return true;
}

// Without a room there is no view surface: the reference to surface -1.
bool GV_ViewSurfaceId(CInstance*, int32_t index, RValue* out)
{
    const CRoomView* view = View(index);
    SetRef(out, REF_SURFACE, view ? view->m_surfaceId : -1);
    return true;
}

bool SV_ViewSurfaceId(CInstance*, int32_t index, RValue* value)
{
    // Converted by INT32_RValue, not by Rounded as the other whole-number fields are.
    if (CRoomView* view = View(index)) view->m_surfaceId = INT32_RValue(value);
    return true;
}

// Has its own getter because it answers 0 without a room, where GV_IntField would answer -1.
// Setting needs no such case, so its row uses the common SV_IntField.
bool GV_ViewCamera(CInstance*, int32_t index, RValue* out)
{
    const CRoomView* view = View(index);
    SetReal(out, view ? double(view->m_cameraId) : 0.0);
    return true;
}

// Naming the field once gives the row a getter and a setter for the same member, so the two can't
// drift apart.
#define VIEW_FLOAT(name, field) {name, GV_FloatField<&CRoomView::field>, SV_FloatField<&CRoomView::field>}
#define VIEW_INT(name, field) {name, GV_IntField<&CRoomView::field>, SV_IntField<&CRoomView::field>}

// Each row holds a name, a getter and a setter. The null setter of view_current marks it as having
// no way to be written.
const BuiltinFill kViewVariables[] = {
    {"view_current", GV_ViewCurrent, nullptr},
    {"view_visible", GV_ViewVisible, SV_ViewVisible},
    VIEW_FLOAT("view_xview", m_xview),
    VIEW_FLOAT("view_yview", m_yview),
    VIEW_FLOAT("view_wview", m_wview),
    VIEW_FLOAT("view_hview", m_hview),
    VIEW_INT("view_xport", m_xport),
    VIEW_INT("view_yport", m_yport),
    VIEW_INT("view_wport", m_wport),
    VIEW_INT("view_hport", m_hport),
    VIEW_FLOAT("view_angle", m_angle),
    VIEW_INT("view_hborder", m_hborder),
    VIEW_INT("view_vborder", m_vborder),
    VIEW_INT("view_hspeed", m_hspeed),
    VIEW_INT("view_vspeed", m_vspeed),
    VIEW_INT("view_object", m_object),
    {"view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId},
    {"view_camera", GV_ViewCamera, SV_IntField<&CRoomView::m_cameraId>},
};

} // namespace

// The slots must have their names before this runs; InitBuiltinVariables sees to that by calling
// INITIALIZE_Variable_BuiltIn ahead of the owners.
void InitViewVariables() { Variable_BuiltIn_FillAll(kViewVariables); }
