// What the operating system tells about itself and the machine: the
// language and region of the locale, the kernel's name and release, the
// processors, memory, disks and network from /proc and the file system,
// and the screen orientations the game allows.
#pragma once

#include <cstdint>
#include <string>

// The locale's language as two letters ("en" for the C locale or none),
// from LANGUAGE, LC_ALL, LC_MESSAGES, then LANG; read once.
const char* Platform_Language();
// The locale's country ("GB" of "en_GB.UTF-8"), "unknown" when it has none.
const char* Platform_Region();
// The locale text the two above come from ("" when none is set).
std::string Platform_LocaleText();

// Dots per inch of the screen, by the machine table (Platform_Dpi).
double Platform_DpiX();
double Platform_DpiY();

// True when the system has a default route (IPv4 or IPv6).
bool Platform_NetworkConnected();

struct OsFacts {
    std::string hostName, systemName, systemVersion, machine, hardwareModel;
    double freeDiskSpace = 0, totalDiskSpace = 0;  // bytes, of the file system at /
    double cpuFrequency = 0;                       // Hz, of the first processor; 0 when unknown
    double cpuCount = 0;
    double totalMemory = 0, userMemory = 0;  // bytes: MemTotal and MemAvailable
    double maxSocketBufferSize = 0;          // bytes: net.core.wmem_max
};
OsFacts Platform_OsFacts();

// The allowed orientations: landscape 2, portrait 4, landscape flipped 1,
// portrait flipped 8; 0 is stored as 15 (all).
void RestrictOrientation(int mask);
int Platform_OrientationMask();
// The orientations the game's options support, in the same bits (0 when
// the options name none); os_lock_orientation(0) goes back to them.
void Platform_SetGameOrientations(int mask);
int Platform_GameOrientations();
// The interface orientation as game code numbers it: 0 landscape, 1
// portrait, 2 landscape flipped, 3 portrait flipped.
int GetOrientation();
