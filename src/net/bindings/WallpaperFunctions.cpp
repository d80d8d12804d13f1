// The live-wallpaper functions: this platform keeps no wallpaper
// configuration or subscriptions, so both only say so.
#include "core/Console.h"
#include "core/RValue.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

void F_WallpaperNotSupported(RValue&, CInstance*, CInstance*, int, RValue*)
{
    DebugConsoleOutput("LiveWallpaper is not supported on the current platform!\n");
}

} // namespace

void InitWallpaperFunctions()
{
    Function_Add("wallpaper_set_config", F_WallpaperNotSupported, 1, true);
    Function_Add("wallpaper_set_subscriptions", F_WallpaperNotSupported, 1, true);
}
