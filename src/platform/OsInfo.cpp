/*
 * Collects facts from environment variables, system calls and files under /proc and /sys, and
 * holds two orientation masks. Language and region both derive from Platform_LocaleText and are
 * cached at first use, while network state and OsFacts are read anew at each call. A number in
 * OsFacts whose source cannot be read is 0, so callers must not take 0 for a measurement.
 */
#include "platform/OsInfo.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/DeviceInfo.h"
#include "platform/ViewController.h"

namespace {

int g_orientationMask = 15;
int g_gameOrientations = 0;

std::string FirstLine(const char* path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The number after "key:" in a /proc file of such lines; 0 when missing.
double ProcValue(const char* path, const char* key)
{
    std::ifstream in(path);
    std::string line;
    const size_t n = strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) != 0) continue;
        const size_t colon = line.find(':', n);
        if (colon == std::string::npos) continue;
        // atof skips the blanks and stops at the unit: "MemTotal:   2048 kB" gives 2048. The first
        // matching line wins, hence the first processor's frequency.
        return atof(line.c_str() + colon + 1);
    }
    return 0;
}

} // namespace

std::string Platform_LocaleText()
{
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        std::string text = value;
        // LANGUAGE may hold a list in order of preference; "de:en_GB" is cut to "de".
        if (strcmp(name, "LANGUAGE") == 0) text = text.substr(0, text.find(':'));
        // A C or POSIX value passes the search on to the next variable, so LANGUAGE=C with
        // LANG=fr_FR.UTF-8 gives the French locale.
        if (text.empty() || text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) continue;
        return text;
    }
    return "";
}

const char* Platform_Language()
{
    // Kept until the program ends, so the returned pointer stays valid; later changes to the
    // environment go unseen.
    static const std::string language = [] {
        const std::string locale = Platform_LocaleText();
        return locale.size() >= 2 ? locale.substr(0, 2) : std::string("en");
    }();
    return language.c_str();
}

const char* Platform_Region()
{
    static const std::string region = [] {
        const std::string locale = Platform_LocaleText();
        const size_t under = locale.find('_');
        if (under == std::string::npos) return std::string("unknown");
        // In "en_GB.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters
        // are taken. Without a suffix the length becomes huge and substr stops at the end of the
        // text.
        const std::string country = locale.substr(under + 1, locale.find_first_of(".@", under) - under - 1);
        return country.empty() ? std::string("unknown") : country;
    }();
    return region.c_str();
}

double Platform_DpiX() { return Platform_Dpi(); }
double Platform_DpiY() { return Platform_Dpi(); }

bool Platform_NetworkConnected()
{
    {
        std::ifstream in("/proc/net/route");
        std::string line;
        std::getline(in, line);  // the column names
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string device, destination;
            if (words >> device >> destination && destination == "00000000") return true;
        }
    }
    std::ifstream in("/proc/net/ipv6_route");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string destination, length;
        if (words >> destination >> length && destination == std::string(32, '0') && length == "00") {
            // The interface name is the last word of the line. A default route on the loopback
            // device reaches no network and is passed over.
            std::string word, device;
            while (words >> word) device = word;
            if (device != "lo") return true;
        }
    }
    return false;
}

OsFacts Platform_OsFacts()
{
    OsFacts f;
    utsname name;
    if (uname(&name) == 0) {
        f.hostName = name.nodename;
        f.systemName = name.sysname;
        f.systemVersion = name.release;
        f.machine = name.machine;
    }
    f.hardwareModel = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (f.hardwareModel.empty()) f.hardwareModel = f.machine;
    struct statvfs disk;
    if (statvfs("/", &disk) == 0) {
        // f_bavail leaves out blocks reserved for root. Converting before the multiplication keeps
        // large disks from overflowing an integer.
        f.freeDiskSpace = double(disk.f_bavail) * double(disk.f_frsize);
        f.totalDiskSpace = double(disk.f_blocks) * double(disk.f_frsize);
    }
    f.cpuFrequency = ProcValue("/proc/cpuinfo", "cpu MHz") * 1e6;
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    f.cpuCount = cpus > 0 ? double(cpus) : 0;
    // The file counts in units of 1024 bytes, so 2048 kB becomes 2097152.
    f.totalMemory = ProcValue("/proc/meminfo", "MemTotal") * 1024;
    f.userMemory = ProcValue("/proc/meminfo", "MemAvailable") * 1024;
    f.maxSocketBufferSize = atof(FirstLine("/proc/sys/net/core/wmem_max").c_str());
    return f;
}

void RestrictOrientation(int mask) { g_orientationMask = mask == 0 ? 15 : mask & 15; }
int Platform_OrientationMask() { return g_orientationMask; }
void Platform_SetGameOrientations(int mask) { g_gameOrientations = mask & 15; }
int Platform_GameOrientations() { return g_gameOrientations; }
int GetOrientation()
{
    switch (InterfaceOrientation()) {
    case kInterfacePortrait: return 1;
    case kInterfaceUpsideDown: return 3;
    case kInterfaceLandscapeRight: return 2;
    case kInterfaceLandscapeLeft: return 0;
    // Any value besides the four named ones gives -1.
    default: return -1;
    }
}
