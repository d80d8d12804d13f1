// The desktop window back end: the game's place and full-screen state
// reach the real SDL window and read back from it.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "platform/PlatformDevice.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

TEST(SdlWindow, PlaceAndFullScreenReachTheWindow)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string previousDriver = driver ? driver : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Platform_SetBackend(SdlPlatformBackend());
    int x = -1, y = -1;
    bool on = true;
    EXPECT_FALSE(Platform_GetWindowPosition(x, y)) << "no window yet";

    CreateDesktopWindow(64, 48);
    Platform_SetWindowCaption("Level 2");
    Platform_SetWindowPosition(30, 40);
    ASSERT_TRUE(Platform_GetWindowPosition(x, y)) << SDL_GetError();
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    ASSERT_TRUE(Platform_GetWindowFullscreen(on));
    EXPECT_FALSE(on);
    Platform_SetWindowFullscreen(true);
    ASSERT_TRUE(Platform_GetWindowFullscreen(on));
    EXPECT_TRUE(on);
    qxDestroyWindow();
    Platform_SetBackend(nullptr);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (previousDriver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
}

} // namespace
