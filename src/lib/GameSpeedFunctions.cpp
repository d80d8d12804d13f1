// The game speed: the fixed frame rate of the game's frame timer, set and
// read in frames per second (type 0) or microseconds per frame (type 1).
#include "lib/MiscFamilies.h"

#include <cmath>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/Timing.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

constexpr int32_t kFramesPerSecond = 0;
constexpr int32_t kMicrosecondsPerFrame = 1;
constexpr double kMicroseconds = 1000000.0;

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const double speed = QXGetReal(args, 0);
    const int32_t type = QXGetInt32(args, 1);
    if (speed < 0.0) {
        QXError("game_set_speed() - game time can't run backwards");
        return;
    }
    // An infinite or undefined rate would leave the frame timer without a
    // step to take (and the frame loop without a budget).
    if (!std::isfinite(speed)) {
        QXError("game_set_speed() - speed must be a finite number");
        return;
    }
    double rate;
    if (speed == 0.0) rate = 0.0;
    else if (type == kMicrosecondsPerFrame) rate = kMicroseconds / speed;
    else if (type == kFramesPerSecond) rate = speed;
    else return;
    if (!std::isfinite(rate)) {
        QXError("game_set_speed() - speed must be a finite number");
        return;
    }
    g_GameTimer.SetFrameRate(rate);
}

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const double fps = g_GameTimer.GetFPS();
    SetReal(&result, QXGetInt32(args, 0) == kFramesPerSecond ? fps : kMicroseconds / fps);
}

} // namespace

void AddGameSpeedFunctions()
{
    Function_Add("game_set_speed", F_GameSetSpeed, 2, true);
    Function_Add("game_get_speed", F_GameGetSpeed, 2, true);
}
