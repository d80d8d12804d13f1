/*
 * Starts xdg-open as a child process and leaves a detached thread to reap it, so the caller
 * returns at once.
 */
#include "platform/DesktopOpen.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "core/Console.h"

extern char** environ;

bool DesktopOpen(const char* target) { return DesktopOpen(target, nullptr); }

bool DesktopOpen(const char* target, std::function<void()> onExit)
{
    std::string opener = "xdg-open", text = target ? target : "";
    char* argv[] = {opener.data(), text.data(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number itself, which is why strerror is given the result and
    // not errno.
    const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv, environ);
    if (failed) {
        DebugConsoleOutput("OpenURL: cannot start xdg-open (%s)\n", strerror(failed));
        return false;
    }
    // The opener may wait for what it started; the game must not.
    std::thread([child, onExit = std::move(onExit)] {
        int status = 0;
        // A signal can interrupt the wait before the child ends, so EINTR tries again.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (onExit) onExit();
    }).detach();
    return true;
}
