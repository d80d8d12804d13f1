/*
 * Gives scripts their view of the rollback state. The rollback getters write what g_Rollback holds
 * at the moment of reading into out and return true, so nothing is cached here. Tables pair each
 * variable name with its getter, and the two Init functions hand a whole table to the variable
 * registry. The wallpaper getters share that path but return false.
 */
#include "net/bindings/NetVariables.h"

#include <cstring>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RollbackState.h"
#include "core/RunSwitches.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"

namespace {

bool GV_RollbackCurrentFrame(CInstance*, int32_t, RValue* out)
{
    SetInt64(out, g_Rollback.currentFrame);
    return true;
}

bool GV_RollbackConfirmedFrame(CInstance*, int32_t, RValue* out)
{
    // Without a session lastConfirmedFrame has no meaning, so -1 is reported instead.
    SetInt64(out, g_Rollback.sessionExists ? g_Rollback.lastConfirmedFrame : -1);
    return true;
}

bool GV_RollbackEventId(CInstance*, int32_t, RValue* out)
{
    SetInt64(out, g_Rollback.eventId);
    return true;
}

bool GV_RollbackEventParam(CInstance*, int32_t, RValue* out)
{
    SetObject(out, g_Rollback.eventParam);
    return true;
}

bool GV_RollbackGameRunning(CInstance*, int32_t, RValue* out)
{
    SetBool(out, g_Rollback.gameRunning);
    return true;
}

bool GV_RollbackApiServer(CInstance*, int32_t, RValue* out)
{
    std::string host = Rollback::GetParameterByKey("api_env");
    if (host.empty()) host = g_Rollback.apiHost;
    builtin::SetText(out, ("https://" + host).c_str());
    return true;
}

const BuiltinFill kMultiplayerVariables[] = {
    {"rollback_current_frame", GV_RollbackCurrentFrame, nullptr},
    {"rollback_confirmed_frame", GV_RollbackConfirmedFrame, nullptr},
    {"rollback_event_id", GV_RollbackEventId, nullptr},
    {"rollback_event_param", GV_RollbackEventParam, nullptr},
    {"rollback_game_running", GV_RollbackGameRunning, nullptr},
    {"rollback_api_server", GV_RollbackApiServer, nullptr},
};

// The live-wallpaper link does not exist on this platform: reading either
// variable says so and yields nothing.
bool GV_WallpaperNotSupported(CInstance*, int32_t, RValue*)
{
    DebugConsoleOutput("LiveWallpaper is not supported on the current platform!\n");
    return false;
}

const BuiltinFill kWallpaperVariables[] = {
    {"wallpaper_config", GV_WallpaperNotSupported, nullptr},
    {"wallpaper_subscription_data", GV_WallpaperNotSupported, nullptr},
};

} // namespace

namespace Rollback {

void InitMultiplayerVariables() { Variable_BuiltIn_FillAll(kMultiplayerVariables); }

std::string GetParameterByKey(const char* key)
{
    const size_t keyLength = strlen(key);
    for (const std::string& argument : g_CommandLineArgs) {
        // Compares only the first keyLength characters. A match without "=" does not end the
        // search; a later argument may still supply the value.
        if (argument.compare(0, keyLength, key) != 0) continue;
        const size_t equals = argument.find('=');
        // Cut at the first "=", so a value may hold more of them: "k=a=b" gives "a=b".
        if (equals != std::string::npos) return argument.substr(equals + 1);
    }
    return "";
}

} // namespace Rollback

namespace Wallpaper {

void InitWallpaperVariables() { Variable_BuiltIn_FillAll(kWallpaperVariables); }

} // namespace Wallpaper
