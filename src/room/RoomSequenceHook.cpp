#include "room/RoomSequenceHook.h"

namespace {
RoomSequenceBuilder g_RoomSequenceBuilder = nullptr;
}

void Room_SetSequenceBuilder(RoomSequenceBuilder builder) { g_RoomSequenceBuilder = builder; }

void Room_BuildSequences(CRoom* room, const void* list)
{
    if (g_RoomSequenceBuilder) g_RoomSequenceBuilder(room, list);
}
