#include "platform/DeviceInfo.h"

#include <cstdlib>
#include <sys/utsname.h>

namespace {

int32_t g_windowWidth = 0;
int32_t g_windowHeight = 0;

constexpr int32_t kUnknownMachine = 1;

// The leading decimal number of text, moving text past it; 0 when there is none.
uint32_t ReadPart(const char*& text)
{
    uint32_t n = 0;
    while (*text >= '0' && *text <= '9') n = n * 10 + uint32_t(*text++ - '0');
    return n;
}

} // namespace

int32_t Platform_WindowWidth() { return g_windowWidth; }
int32_t Platform_WindowHeight() { return g_windowHeight; }

void Platform_SetWindowSize(int32_t width, int32_t height)
{
    g_windowWidth = width;
    g_windowHeight = height;
}

int32_t Platform_DeviceKind() { return kUnknownMachine; }

int32_t Platform_PackVersion(const char* text)
{
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && text; ++i) {
        parts[i] = ReadPart(text);
        if (*text != '.') break;
        ++text;
    }
    return int32_t(parts[0] << 24 | (parts[1] & 0xFFFF) << 12 | (parts[2] & 0xFFF));
}

int32_t Platform_OsVersion()
{
    utsname name;
    if (uname(&name) != 0) return 0;
    return Platform_PackVersion(name.release);
}
