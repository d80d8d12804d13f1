/*
 * Calls each subsystem's table function once and returns the ten results by value, so every call
 * builds a fresh vector.
 */
#include "runner/StandInRegister.h"

#include "debug/StandIns.h"
#include "gfx/StandIns.h"
#include "lib/StandIns.h"
#include "net/StandIns.h"
#include "object/StandIns.h"
#include "platform/StandIns.h"
#include "room/StandIns.h"
#include "runner/StandIns.h"
#include "sprite/StandIns.h"
#include "vm/StandIns.h"

std::vector<StandInTable> StandInRegister()
{
    // Braced initialisers run left to right, so the tables are also built in this order.
    return {DebugStandIns(),   GraphicsStandIns(), LibStandIns(),
            NetStandIns(),     ObjectStandIns(),  PlatformStandIns(), RoomStandIns(),
            RunnerStandIns(),  SpriteStandIns(),  VmStandIns()};
}
