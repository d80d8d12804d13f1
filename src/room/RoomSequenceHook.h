// Rooms list the sequences they place; the sequence code, which lies above
// rooms, installs the builder of their layer elements at start-up. Until
// then rooms place no sequences.
#pragma once

class CRoom;

// list: the room record's sequence list in the game file (a signed count,
// then that many signed sequence indices), already checked to lie inside it.
using RoomSequenceBuilder = void (*)(CRoom* room, const void* list);

void Room_SetSequenceBuilder(RoomSequenceBuilder builder);
void Room_BuildSequences(CRoom* room, const void* list);
