#include "object/ObjectModule.h"

#include "core/ObjectBase.h"

#include <cstdio>

void Object_Init() {}
bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Object_Prepare() { return true; }
void Path_Init() {}
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void Path_Quit() {}
void INITIALIZE_Path() {}
void FINALIZE_Motion_Grid() {}
void FINALIZE_Instance_Class() {}
void FINALIZE_Object_Lists() {}
void FINALIZE_Object_Main() {}
void FreeAllObjects() {}
void HandleCollision() {}

const char* Object_Name(int) { return nullptr; }
QXObjectBase* Instance_Find(int) { return nullptr; }

QXObjectBase* WithObj_FirstLive(int target, QXObjectBase* self, QXObjectBase* other)
{
    switch (target) {
    case -1: return self;
    case -2: return other;
    case -5: return pGlobal;
    default: return target >= 100000 ? Instance_Find(target) : nullptr;
    }
}

int32_t Current_Event_Type = 0;
int32_t Current_Event_Number = 0;
int32_t Current_Object = 0;
int32_t Current_Action_Index = 0;

const char* Get_Event_Name(int type, int number)
{
    static char name[512];
    switch (type) {
    case 0: return "Create Event";
    case 1: return "Destroy Event";
    case 2: snprintf(name, sizeof name, "Alarm Event for alarm %d", number); return name;
    case 3: snprintf(name, sizeof name, " Step Event%d", number); return name;
    case 4: {
        const char* other = Object_Name(number);
        snprintf(name, sizeof name, " Step Event%s", other ? other : "<undefined>");
        return name;
    }
    case 8: return "Draw Event";
    case 14: return "PreCreate Event";
    default: return "<Unknown Event>";
    }
}
