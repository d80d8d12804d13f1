/*
 * Holds the window size it is given and answers questions about the machine and system from uname.
 * The machine name leads to the device kind, and both lead to the density; each of these is worked
 * out on first use and kept.
 */
#include "platform/DeviceInfo.h"

#include <cstdlib>
#include <string>
#include <sys/utsname.h>

#include "platform/MachineTable.h"

namespace {

int32_t g_windowWidth = 0;
int32_t g_windowHeight = 0;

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

const char* Platform_MachineName()
{
    // The static string owns the characters, so the returned pointer stays valid between calls; it
    // is empty if uname fails.
    static const std::string name = [] {
        utsname u;
        return uname(&u) == 0 ? std::string(u.machine) : std::string();
    }();
    return name.c_str();
}

int32_t Platform_DeviceKind()
{
    static const int32_t kind = Machine_DeviceType(Platform_MachineName());
    return kind;
}

double Platform_Dpi()
{
    static const double dpi = Machine_Dpi(Platform_MachineName(), Platform_DeviceKind());
    return dpi;
}

int32_t Platform_PackVersion(const char* text)
{
    uint32_t parts[3] = {0, 0, 0};
    for (int i = 0; i < 3 && text; ++i) {
        parts[i] = ReadPart(text);
        // Text after a part that is not a dot ends the parse, so "6.1-rc2" leaves the third part
        // 0.
        if (*text != '.') break;
        ++text;
    }
    // "6.1.0-13-amd64" packs to 6 << 24 | 1 << 12 | 0, which is 0x06001000.
    return int32_t(parts[0] << 24 | (parts[1] & 0xFFFF) << 12 | (parts[2] & 0xFFF));
}

int32_t Platform_OsVersion()
{
    utsname name;
    if (uname(&name) != 0) return 0;
    return Platform_PackVersion(name.release);
}
