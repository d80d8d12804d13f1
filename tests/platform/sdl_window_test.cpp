// The desktop window back end: the game's place and full-screen state
// reach the real SDL window and read back from it, and its caption reaches
// the X server's window.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "ProgramRun.h"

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
    // SDL_Quit, as the window host does: quitting only the video subsystem
    // keeps the session bus connection an X11 start-up made, and the next
    // start-up in this process replaces it and leaks it.
    SDL_Quit();
    if (previousDriver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
}

// An X server of its own for the test: started on a free display, stopped
// (by its id) when the object goes.
class OwnXServer {
public:
    OwnXServer()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            // Nothing of the test's output stays open in the server.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1), dup2(null, 2);
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // The server writes its display number and a line feed once it is ready.
        std::string number;
        char c = 0;
        while (m_pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty() && c == '\n') m_display = ":" + number;
    }
    ~OwnXServer()
    {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    // Empty when the server did not start.
    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// The caption as the X server holds it (the window's name properties).
std::string XWindowName(const std::string& display, SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return "not an X window";
    const std::string cmd = "xprop -display " + display + " -id " + std::to_string(info.info.x11.window) +
                            " _NET_WM_NAME WM_NAME 2>&1";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, p)) out += buf;
        pclose(p);
    }
    return out;
}

TEST(SdlWindow, CaptionReachesTheXWindow)
{
    if (!OnPath("Xvfb")) GTEST_SKIP() << "no Xvfb to open a window on";
    if (!OnPath("xprop")) GTEST_SKIP() << "no xprop (x11-utils) to read the window's name";
    OwnXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const char* display = std::getenv("DISPLAY");
    const std::string previousDriver = driver ? driver : "", previousDisplay = display ? display : "";
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.Display().c_str(), 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    Platform_SetBackend(SdlPlatformBackend());

    CreateDesktopWindow(64, 48);
    // The one window this process has open.
    SDL_Window* window = nullptr;
    for (Uint32 id = 1; id < 64 && !window; ++id) window = SDL_GetWindowFromID(id);
    ASSERT_TRUE(window);
    for (const char* caption : {"Level 2", "Boss: 3/3"}) {
        Platform_SetWindowCaption(caption);
        SDL_PumpEvents();
        const std::string name = XWindowName(server.Display(), window);
        EXPECT_NE(name.find("_NET_WM_NAME(UTF8_STRING) = \"" + std::string(caption) + "\""), std::string::npos)
            << name;
    }
    qxDestroyWindow();
    Platform_SetBackend(nullptr);
    // SDL_Quit, as the window host does: quitting only the video subsystem
    // keeps the session bus connection an X11 start-up made, and the next
    // start-up in this process replaces it and leaks it.
    SDL_Quit();
    if (previousDriver.empty()) unsetenv("SDL_VIDEODRIVER");
    else setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
    if (previousDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", previousDisplay.c_str(), 1);
}

} // namespace
