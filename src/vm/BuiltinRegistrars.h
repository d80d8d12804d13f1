// The two registrars of the built-in variable table, run in this order by
// INITIALIZE_Variable_BuiltIn: the order of their registrations fixes the
// slots. And the stand-ins for built-ins whose subsystems are not built.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

void InitLocalVariables();
void InitGlobalVariables();

// Stand-ins: the getter reads undefined; the setter accepts the value and
// applies nothing. A read-only built-in gets no setter, as it will have none.
bool GV_NotBuilt(CInstance* self, int32_t index, RValue* out);
bool SV_NotBuilt(CInstance* self, int32_t index, RValue* value);

// The room built-ins: the current room and its settings.
bool GV_Room(CInstance* self, int32_t index, RValue* out);
bool SV_Room(CInstance* self, int32_t index, RValue* value);
bool GV_RoomFirst(CInstance* self, int32_t index, RValue* out);
bool GV_RoomLast(CInstance* self, int32_t index, RValue* out);
bool GV_RoomWidth(CInstance* self, int32_t index, RValue* out);
bool SV_RoomWidth(CInstance* self, int32_t index, RValue* value);
bool GV_RoomHeight(CInstance* self, int32_t index, RValue* out);
bool SV_RoomHeight(CInstance* self, int32_t index, RValue* value);
bool GV_RoomCaption(CInstance* self, int32_t index, RValue* out);
bool SV_RoomCaption(CInstance* self, int32_t index, RValue* value);
bool GV_RoomSpeed(CInstance* self, int32_t index, RValue* out);
bool SV_RoomSpeed(CInstance* self, int32_t index, RValue* value);
bool GV_RoomPersistent(CInstance* self, int32_t index, RValue* out);
bool SV_RoomPersistent(CInstance* self, int32_t index, RValue* value);
