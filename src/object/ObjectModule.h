// Objects, paths and motion as the runner sees them: loading, preparation and shut-down hooks. They accept their chunks and do no work until objects and paths are built.
#pragma once

#include <cstdint>

class QXObjectBase;

void Object_Init();
bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Object_Prepare();
void Path_Init();
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Path_Quit();
void INITIALIZE_Path();
void FINALIZE_Motion_Grid();
void FINALIZE_Instance_Class();
void FINALIZE_Object_Lists();
void FINALIZE_Object_Main();
void FreeAllObjects();
void HandleCollision();

// Instance lookups of the script engine. No object or instance exists yet:
// every lookup answers "none".
// The object's name; null when no object has that index.
const char* Object_Name(int objectIndex);
// The instance with that id (100000 and up); null when there is none.
QXObjectBase* Instance_Find(int id);
// The first object the with-iterator yields for an instance target whose
// instance flags have neither 0x1 nor 0x100000 set: -1 self, -2 other, -5 the
// global object, an id that instance, -3 and object indices their instances.
QXObjectBase* WithObj_FirstLive(int target, QXObjectBase* self, QXObjectBase* other);

// The event being run, for error messages and the event variables: its type
// and number, the object whose event it is and the action index inside it.
// Outside events they keep these defaults (a create event, object 0,
// action 0).
extern int32_t Current_Event_Type;
extern int32_t Current_Event_Number;
extern int32_t Current_Object;
extern int32_t Current_Action_Index;
// The readable name of an event (one shared buffer, overwritten by the next
// call). Stand-in until event dispatch: the names of the event types that
// need no key, mouse or other-event table, else "<Unknown Event>".
const char* Get_Event_Name(int type, int number);
