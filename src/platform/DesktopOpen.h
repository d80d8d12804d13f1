// Opening a URL or a file with the desktop's own opener (xdg-open).
#pragma once

#include <functional>

// Starts the opener with the text as its one argument, never through a
// shell, so nothing in the text is run as a command; the child is waited
// for in the background. False, logged, when the opener cannot be started.
bool DesktopOpen(const char* target);
// The same, with onExit called on the waiting thread once the opener ends.
bool DesktopOpen(const char* target, std::function<void()> onExit);
