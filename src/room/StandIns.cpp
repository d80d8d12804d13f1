/*
 * Hands back a table labelled "room" with no entries.
 */
#include "room/StandIns.h"

StandInTable RoomStandIns() { return {"room", nullptr, 0}; }
