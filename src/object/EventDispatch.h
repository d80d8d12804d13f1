// Running events on instances: the dispatch filter, the current event that
// event code and error messages read, and the nesting limit.
#pragma once

#include <cstdint>

class CEvent;
class CInstance;
class CObjectQB;

// The event being run: its type and number, the object whose event it is
// (the defining ancestor for an inherited event) and the action index inside
// it. Outside events they keep their previous values (a create event of
// object 0, action 0, at start).
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;
extern int32_t Current_Object;
extern int32_t Current_Action_Index;

// Sets the current event while a code item outside an event runs (a room's
// creation code, a timeline moment), and puts the previous one back however
// the code ends.
class CurrentEventScope {
public:
    CurrentEventScope(int32_t object, int32_t type, int32_t number)
        : m_object(Current_Object), m_type(Current_Event_Type), m_number(Current_Event_Number)
    {
        Current_Object = object;
        Current_Event_Type = type;
        Current_Event_Number = number;
    }
    ~CurrentEventScope()
    {
        Current_Object = m_object;
        Current_Event_Type = m_type;
        Current_Event_Number = m_number;
    }
    CurrentEventScope(const CurrentEventScope&) = delete;
    CurrentEventScope& operator=(const CurrentEventScope&) = delete;

private:
    int32_t m_object, m_type, m_number;
};

// Event runs in progress; at most kMaxEventDepth nest.
extern int32_t g_EventDepth;
constexpr int32_t kMaxEventDepth = 32;

// Runs event (type, subtype) of self's object on self through the dispatch
// filter. False when nothing was dispatched. A script error that leaves the
// event goes to the top-level handler.
bool Perform_Event(CInstance* self, CInstance* other, int type, int subtype);
// The same for the events of a given object; ignoreRoomChange skips the
// pending-room-change rule. Script errors pass through to the caller.
bool Perform_Event_Object(CInstance* self, CInstance* other, int objectIndex, int type, int subtype,
                          bool ignoreRoomChange);
// An event looked up once for a walk over the instances of one object: the
// object's index, the event's type and subtype, and the event as the object
// has it (own or inherited; null when it has none). Objects and their events
// are fixed once the game is loaded.
struct FoundEvent {
    int32_t objectIndex;
    int32_t type;
    int32_t subtype;
    const CEvent* event;
};
FoundEvent Event_Find(const CObjectQB* object, int type, int subtype);
// Perform_Event (self, self, type, subtype) with the event found beforehand
// for self's object. An instance whose object changed during the stage
// still sits in its old object's list: its own object's event is looked up.
bool Perform_Event_Found(CInstance* self, const FoundEvent& found);
// Runs the event without the filter: the object's event map (inherited and
// expanded events included), the nesting limit and the current event. The
// depth and the current event are restored however the event's code ends.
void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int objectIndex, int type, int subtype);
// Runs the event on every instance of the running room's active list.
void Perform_Event_All(int type, int subtype);
