// The built-in variables of rollback multiplayer (over the rollback state
// in core/RollbackState.h) and of the live-wallpaper link (not supported on
// this platform).
#pragma once

#include <string>

namespace Rollback {
// Fills the rollback_ variables' slots.
void InitMultiplayerVariables();
// The text after the first "=" of the first command-line argument that
// begins with key and holds a "="; "" when none does.
std::string GetParameterByKey(const char* key);
} // namespace Rollback

namespace Wallpaper {
// Fills the wallpaper_ variables' slots.
void InitWallpaperVariables();
} // namespace Wallpaper
