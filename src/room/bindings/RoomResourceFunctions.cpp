// The room resource functions: existence and names; the size, persistence,
// views and cameras of a room as the room table stores it (not the running
// room); making, copying and assigning rooms; and the instance records a
// room starts with. A room argument outside the table is refused; an index
// inside it without a room answers as "missing".
#include "room/bindings/RoomResourceFunctions.h"

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/AssetArguments.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Resolves argument i to a room index, with Room_Number() as the bound passed for the check. The
// mode is chosen per handler: room_exists passes Quiet, room_get_name passes Names, and the others
// keep Checked.
int32_t RoomArg(RValue* args, int i, AssetArgMode mode = AssetArgMode::Checked)
{
    return QXGetAssetRef(args, i, REF_ROOM, Room_Number(), mode);
}

// Null here means the index was accepted but the table holds no room there, so each caller has to
// test the pointer before using it.
CRoom* RoomOf(RValue* args, int i) { return Room_Data(RoomArg(args, i)); }

// View v of the room; null for a missing room or a view outside 0..7.
CRoomView* ViewOf(CRoom* room, int32_t v)
{
    // The room is tested first, so a caller may pass RoomOf's result straight in. The slot itself
    // may also be null, and callers treat that like a view out of range.
    if (!room || v < 0 || v >= kRoomViewCount) return nullptr;
    return room->m_views[v];
}

// Answers a plain 1 or 0.
void F_RoomExists(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    SetReal(&r, Room_Exists(RoomArg(a, 0, AssetArgMode::Quiet)) ? 1 : 0);
}

void F_RoomGetName(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    QXCreateString(&r, Room_Name(RoomArg(a, 0, AssetArgMode::Names)));
}

// One body serves both width and height: the template argument is a pointer to the CRoom field to
// write, bound at registration.
template <int32_t CRoom::*Field>
void F_RoomSetSize(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    // The value is converted before the room is tested, so the second argument is read even when
    // the room turns out to be missing.
    const int32_t value = QXGetInt32(a, 1);
    if (room) room->*Field = value;
}

// The boolean counterpart of F_RoomSetSize, used for both the persistent flag and the enabling of
// views. A missing room leaves everything as it was.
template <bool CRoom::*Field>
void F_RoomSetFlag(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    const bool value = QXGetBool(a, 1);
    if (room) room->*Field = value;
}

// Kept for old games: the background colour is the background layer's now.
void F_RoomSetBackgroundColour(RValue& r, CInstance*, CInstance*, int, RValue*) { SetReal(&r, 0); }

// Arguments run room, view, visible, x, y, width, height. All seven are read before the view is
// looked up, so either the five fields are written together or none is.
void F_RoomSetViewport(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    const int32_t v = QXGetInt32(a, 1);
    const bool visible = QXGetBool(a, 2);
    const int32_t x = QXGetInt32(a, 3), y = QXGetInt32(a, 4), w = QXGetInt32(a, 5), h = QXGetInt32(a, 6);
    CRoomView* view = ViewOf(room, v);
    if (!view) return;
    view->m_visible = visible;
    view->m_xport = x;
    view->m_yport = y;
    view->m_wport = w;
    view->m_hport = h;
}

// Returns a five-element array: visible as 1 or 0, then x, y, width and height. A missing room or
// view still gives five elements, all 0, so a script can index the result without testing it
// first.
void F_RoomGetViewport(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    const CRoomView* view = ViewOf(room, QXGetInt32(a, 1));
    const double values[5] = {
        view && view->m_visible ? 1.0 : 0.0, view ? double(view->m_xport) : 0.0, view ? double(view->m_yport) : 0.0,
        view ? double(view->m_wport) : 0.0,  view ? double(view->m_hport) : 0.0,
    };
    // The array storage is attached before the kind is set to VALUE_ARRAY, and both must be in
    // place before SET_RValue_Array is called on r.
    r.pRefArray = ARRAY_RefAlloc();
    r.flags = 0;
    r.kind = VALUE_ARRAY;
    // Filling runs from index 4 down to 0, so the first write already reaches the final length of
    // five.
    for (int i = 4; i >= 0; --i) {
        RValue item;
        SetReal(&item, values[i]);
        SET_RValue_Array(&r, &item, nullptr, i);
    }
}

// Answers -1 for a missing room or view, the same value F_RoomDuplicate takes to mean that a view
// has no camera.
void F_RoomGetCamera(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    const CRoomView* view = ViewOf(room, QXGetInt32(a, 1));
    SetReal(&r, view ? view->m_cameraId : -1);
}

// The id is stored as given, without looking the camera up. A missing room or view is ignored
// quietly.
void F_RoomSetCamera(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    const int32_t v = QXGetInt32(a, 1);
    const int32_t camera = QXGetInt32(a, 2);
    if (CRoomView* view = ViewOf(room, v)) view->m_cameraId = camera;
}

// The new room's index goes back as a room reference, not as a plain number.
void F_RoomAdd(RValue& r, CInstance*, CInstance*, int, RValue*) { SetRef(&r, REF_ROOM, Room_Add()); }

// Copies a room and returns a reference to the copy, or a room reference holding -1 when the
// source is missing or no copy can be fetched.
void F_RoomDuplicate(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t source = RoomArg(a, 0);
    // A missing source gives -1 without calling Room_Duplicate, and the lookup below then takes
    // the failure path.
    const int32_t copy = Room_Exists(source) ? Room_Duplicate(source) : -1;
    CRoom* room = Room_Data(copy);
    if (!room) return SetRef(&r, REF_ROOM, -1);
    // The copy is a room of the table: its cameras must outlive the end of
    // the running room, which drops the cameras cloned for a room.
    for (CRoomView* view : room->m_views) {
        // Empty view slots and views without a camera have nothing to release from room ownership.
        if (!view || view->m_cameraId == -1) continue;
        // A view may hold an id for which the manager finds no camera, so the result is tested
        // before the flag is cleared.
        if (CCamera* camera = CameraManager().GetCamera(view->m_cameraId)) camera->m_roomOwned = false;
    }
    SetRef(&r, REF_ROOM, copy);
}

// The destination comes first and the source second. A failed assignment raises an error, and
// nothing is written to the result either way.
void F_RoomAssign(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    const int32_t destination = RoomArg(a, 0);
    const int32_t source = RoomArg(a, 1);
    if (!Room_Assign(destination, source)) QXError("Error assigning a room.");
}

// Adds an instance record to the stored room. Success gives an instance reference, while a missing
// room gives the plain number -1.
void F_RoomInstanceAdd(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    CRoom* room = RoomOf(a, 0);
    const float x = QXGetFloat(a, 1), y = QXGetFloat(a, 2);
    const int32_t object = QXGetInt32(a, 3);
    if (!room) return SetReal(&r, -1);
    SetRef(&r, REF_INSTANCE, room->AddInstanceToStorage(x, y, object));
}

// Empties the stored instance records of the room; a missing room is ignored.
void F_RoomInstanceClear(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    if (CRoom* room = RoomOf(a, 0)) room->ClearStorageInstances();
}

} // namespace

// Binds script names to handlers with their argument counts. The handlers defined above ignore the
// count they are called with, so the number given here must cover the highest argument read:
// room_set_viewport reads a[0] to a[6] and is registered with 7.
void InitRoomResourceFunctions()
{
    Function_Add("room_exists", F_RoomExists, 1, true);
    Function_Add("room_get_name", F_RoomGetName, 1, true);
    Function_Add("room_get_info", F_RoomGetInfo, 1, true);
    Function_Add("room_set_width", F_RoomSetSize<&CRoom::m_width>, 2, true);
    Function_Add("room_set_height", F_RoomSetSize<&CRoom::m_height>, 2, true);
    Function_Add("room_set_persistent", F_RoomSetFlag<&CRoom::m_persistent>, 2, true);
    Function_Add("room_set_background_color", F_RoomSetBackgroundColour, 3, true);
    Function_Add("room_set_background_colour", F_RoomSetBackgroundColour, 3, true);
    Function_Add("room_set_viewport", F_RoomSetViewport, 7, true);
    Function_Add("room_get_viewport", F_RoomGetViewport, 2, true);
    Function_Add("room_set_view_enabled", F_RoomSetFlag<&CRoom::m_enableViews>, 2, true);
    Function_Add("room_add", F_RoomAdd, 0, true);
    Function_Add("room_duplicate", F_RoomDuplicate, 1, true);
    Function_Add("room_assign", F_RoomAssign, 2, true);
    Function_Add("room_instance_add", F_RoomInstanceAdd, 4, true);
    Function_Add("room_instance_clear", F_RoomInstanceClear, 1, true);
    Function_Add("room_get_camera", F_RoomGetCamera, 2, true);
    Function_Add("room_set_camera", F_RoomSetCamera, 3, true);
}
