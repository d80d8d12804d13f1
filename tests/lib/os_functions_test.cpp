// The operating-system and device functions against the system itself:
// Python reads uname, the locale, /proc and the disks its own way, and every
// function's answer must match (quantities that move while the test runs,
// such as free memory, within a margin).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "core/RefString.h"
#include "core/ValueText.h"
#include "data/DsAsyncMap.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "lib/PythonOracle.h"
#include "gfx/Window.h"
#include "platform/DeviceInfo.h"
#include "room/AppSurface.h"
#include "room/GuiState.h"
#include "support/BuiltinCaller.h"
#include "runner/InitQBLFunctions.h"
#include "vm/FunctionRegistrars.h"

using testsupport::Num;

namespace {

// What the system says, as "key value" lines.
const char* const kSystemReader = R"(import os, shutil
u = os.uname()
env = None
for name in ('LANGUAGE', 'LC_ALL', 'LC_MESSAGES', 'LANG'):
    v = os.environ.get(name, '')
    if name == 'LANGUAGE': v = v.split(':')[0]
    if v and v not in ('C', 'POSIX') and not v.startswith('C.'):
        env = v; break
print('language', env[:2] if env and len(env) >= 2 else 'en')
region = 'unknown'
if env and '_' in env:
    rest = env.split('_', 1)[1]
    for stop in '.@': rest = rest.split(stop)[0]
    region = rest or 'unknown'
print('region', region)
print('name', u.nodename)
print('systemName', u.sysname)
print('systemVersion', u.release)
print('model', u.machine)
# The density of the machine table's x86 rows; a machine it does not name is
# of type 1, which gives 326.
print('dpi', 163 if u.machine in ('i386', 'x86_64') else 326)
parts = [int(''.join(c for c in p if c.isdigit()) or 0) for p in u.release.split('-')[0].split('.')[:3]]
parts += [0] * (3 - len(parts))
print('os_version', (parts[0] << 24) | ((parts[1] & 0xFFFF) << 12) | (parts[2] & 0xFFF))
print('cpuCount', os.sysconf('SC_NPROCESSORS_ONLN'))
mem = dict(l.split(':', 1) for l in open('/proc/meminfo'))
print('totalMemory', int(mem['MemTotal'].split()[0]) * 1024)
print('userMemory', int(mem['MemAvailable'].split()[0]) * 1024)
d = shutil.disk_usage('/')
print('totalDiskSpace', d.total)
print('freeDiskSpace', d.free)
print('maxSocketBufferSize', int(open('/proc/sys/net/core/wmem_max').read()))
connected = any(l.split()[1] == '00000000' for l in list(open('/proc/net/route'))[1:])
try:
    for l in open('/proc/net/ipv6_route'):
        w = l.split()
        if w[0] == '0' * 32 and w[1] == '00' and w[-1] != 'lo': connected = True
except OSError: pass
print('network', 1 if connected else 0)
mhz = [l for l in open('/proc/cpuinfo') if l.startswith('cpu MHz')]
print('hasFrequency', 1 if mhz else 0)
)";

// Registers the built-in functions for each test and lets the test bodies call them by name,
// without a running game. Results come back through CallText, CallNumber or Call, and script
// errors gather in Errors().
class OsFunctions : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        // Clears the function table before filling it, so registration does not add to what an
        // earlier test in the process left.
        FINALIZE_Code_Function();
        InitQBLFunctions();
    }
    void TearDown() override
    {
        // The GUI size and scale are global state and would otherwise carry over into the next
        // test.
        GuiState_Reset();
        FINALIZE_Code_Function();
    }
};

std::string MapText(CDS_Map* map, const char* key)
{
    // The key is a string value built by hand that owns its text. It is released once the search
    // is done, which is fine for the entry because that belongs to the map.
    RValue k;
    k.pRefString = RefString_Create(key);
    k.flags = 0;
    k.kind = VALUE_STRING;
    const RValue* entry = map->Find(&k);
    RELEASE_RValue(&k);
    // An entry is a pair, key first and value second, so the value is at index 1. The marker for a
    // missing key differs from an empty text.
    return entry ? STRING_RValueText(&entry[1]) : "<missing>";
}

// A missing key reads as 0, because atof finds no number in "<missing>".
double MapNumber(CDS_Map* map, const char* key) { return std::atof(MapText(map, key).c_str()); }

} // namespace

TEST_F(OsFunctions, EveryAnswerMatchesWhatTheSystemSays)
{
    std::vector<std::string> lines;
    // Without the reader's answers there is nothing to compare with, so the test stops here.
    ASSERT_TRUE(mathtest::RunPython(kSystemReader, &lines));
    std::map<std::string, std::string> system;
    for (const std::string& line : lines) {
        // Splits at the first space only, so a value that contains spaces stays whole.
        const size_t space = line.find(' ');
        system[line.substr(0, space)] = line.substr(space + 1);
    }
    // A key that the reader did not print gives an empty text and so 0.
    const auto number = [&](const char* key) { return std::atof(system[key].c_str()); };

    // Plain answers, name by name.
    EXPECT_EQ(CallText("os_get_language", {}), system["language"]);
    EXPECT_EQ(CallText("os_get_region", {}), system["region"]);
    // The configuration name and the domain are fixed answers, not read from the system.
    EXPECT_EQ(CallText("os_get_config", {}), "Default");
    EXPECT_EQ(CallText("url_get_domain", {Num(1)}), "localhost");
    EXPECT_EQ(CallNumber("os_is_network_connected", {}), number("network"));
    // Modes 0 to 3 give the same answer as no argument at all and raise no error. The empty list
    // is checked before mode 4 is tried, so the one message after it must come from that call.
    for (int mode = 0; mode < 4; ++mode) EXPECT_EQ(CallNumber("os_is_network_connected", {Num(mode)}), number("network"));
    EXPECT_TRUE(Errors().empty());
    CallNumber("os_is_network_connected", {Num(4)});
    EXPECT_EQ(Errors(), std::vector<std::string>{
                            "os_is_network_connected called with unsupported attempt_connection parameter (4)"});
    for (const char* axis : {"device_get_tilt_x", "device_get_tilt_y", "device_get_tilt_z"})
        EXPECT_EQ(CallNumber(axis, {}), 0) << axis << ": no motion sensor";
    EXPECT_EQ(CallNumber("display_get_dpi_x", {}), number("dpi"));
    EXPECT_EQ(CallNumber("display_get_dpi_y", {}), number("dpi"));
    // Both names of the keypad query answer 0.
    EXPECT_EQ(CallNumber("device_is_keypad_open", {}), 0);
    EXPECT_EQ(CallNumber("Tamlo_IsKeypadOpen", {}), 0);
    EXPECT_EQ(CallNumber("window_has_focus", {}), 1);
    EXPECT_EQ(CallNumber("code_is_compiled", {}), 0);
    EXPECT_EQ(CallNumber("os_request_permission", {Num(1)}), 0);
    EXPECT_EQ(CallNumber("os_check_permission", {Num(1)}), 0);
    EXPECT_EQ(CallNumber("os_is_paused", {}), 0);
    EXPECT_EQ(CallNumber("device_mouse_raw_x", {Num(10)}), 0);
    EXPECT_EQ(CallNumber("device_mouse_raw_y", {Num(-1)}), 0);
    // The version is packed as major << 24, minor << 12 and patch. A release of 6.8.0-45 drops the
    // part after the dash and gives 6 * 16777216 + 8 * 4096 = 100696064.
    EXPECT_EQ(Platform_OsVersion(), int32_t(number("os_version"))) << "os_version";
    // The two variables are initialised in the order written, so t0 is the earlier reading. Equal
    // readings are allowed, as the clock may not advance between the calls.
    const double t0 = CallNumber("get_timer", {}), t1 = CallNumber("get_timer", {});
    EXPECT_GE(t1, t0);

    // The device's facts.
    RValue info = Call("os_get_info", {});
    ASSERT_EQ(info.Kind(), VALUE_REF);
    // The result is a reference to a ds_map. Its low 32 bits are the map's index; the upper half
    // is masked off.
    CDS_Map* map = GetDsMap(int(info.v64 & 0xFFFFFFFF));
    ASSERT_NE(map, nullptr);
    for (const char* key : {"name", "systemName", "systemVersion", "model"})
        EXPECT_EQ(MapText(map, key), system[key]) << key;
    // These amounts do not change while the test runs, so they must match exactly.
    for (const char* key : {"cpuCount", "totalMemory", "totalDiskSpace", "maxSocketBufferSize"})
        EXPECT_EQ(MapNumber(map, key), number(key)) << key;
    // These move while the test runs.
    EXPECT_NEAR(MapNumber(map, "userMemory"), number("userMemory"), number("totalMemory") * 0.05);
    // Allows 256 MiB of change on disk; the memory check above allows a twentieth of the total,
    // about 0.8 GiB on a machine with 16 GiB.
    EXPECT_NEAR(MapNumber(map, "freeDiskSpace"), number("freeDiskSpace"), 256.0 * 1024 * 1024);
    // Some machines list no "cpu MHz" in /proc/cpuinfo, and the clock varies where they do. The
    // test therefore only asks that a frequency is reported exactly when the system lists one.
    EXPECT_EQ(MapNumber(map, "cpuFrequency") > 0, number("hasFrequency") == 1);
    EXPECT_EQ(MapNumber(map, "busFrequency"), 0) << "not available";
    EXPECT_EQ(MapText(map, "is64bit"), "1");
    // These two depend on the machine and have no counterpart in the reader, so it is enough that
    // the map holds them.
    EXPECT_NE(MapText(map, "udid"), "<missing>");
    EXPECT_NE(MapText(map, "GL_MAX_TEXTURE_SIZE"), "<missing>");
    RELEASE_RValue(&info);
}

// The GUI's size: fixed, or following the window at a scale.
TEST_F(OsFunctions, GuiSizeFollowsTheSettings)
{
    // Read first, since the scaled sizes below are worked out from it.
    const int window = GR_Window_Get_Width();
    EXPECT_EQ(CallNumber("display_set_gui_size", {Num(640), Num(360)}), 0);
    EXPECT_EQ(CallNumber("display_get_gui_width", {}), 640);
    EXPECT_EQ(CallNumber("display_get_gui_height", {}), 360);
    CallNumber("display_set_gui_maximise", {Num(2), Num(2)});
    // The width is cut to a whole number: a window 1365 wide at scale 2 would give 682, not 683.
    EXPECT_EQ(CallNumber("display_get_gui_width", {}), std::trunc(window / 2.0));
    // Without arguments the GUI takes the window's own size again.
    CallNumber("display_set_gui_maximise", {});
    EXPECT_EQ(CallNumber("display_get_gui_width", {}), window);
    // The pair -1, -1 means the default scale of 1. With any other second value, as in the next
    // call, -1 is taken as a real scale and makes the width negative.
    CallNumber("display_set_gui_maximize", {Num(-1), Num(-1)});
    EXPECT_EQ(GUI_X_Scale, 1.0);
    EXPECT_EQ(GUI_Y_Scale, 1.0);
    CallNumber("display_set_gui_maximise", {Num(-1), Num(2)});
    EXPECT_EQ(CallNumber("display_get_gui_width", {}), -window);
    CallNumber("display_set_gui_maximise", {Num(0), Num(0)});
    EXPECT_EQ(CallNumber("display_get_gui_width", {}), window) << "a scale of 0 reads as 1";
    // A scale of 0, or one that is not a number, leaves no finite GUI edge:
    // the GUI rectangle holds 0 there, not an integer made from infinity or
    // from no number at all.
    for (double scale : {0.0, std::nan("")}) {
        CallNumber("display_set_gui_maximise", {Num(scale), Num(scale)});
        // Filled with 1 so that a 0 afterwards shows the edge was written. The matrices are not
        // needed and are passed as null.
        float rect[4] = {1, 1, 1, 1};
        Calc_GUI_Matrices_And_Rect(nullptr, nullptr, rect);
        for (float edge : rect) EXPECT_EQ(edge, 0.0f) << scale;
    }
    CallNumber("display_set_gui_maximise", {Num(0), Num(0)});
    // Device 10 gives undefined, not a number or an error.
    RValue none = Call("device_mouse_x_to_gui", {Num(10)});
    EXPECT_EQ(none.Kind(), VALUE_UNDEFINED);
    none = Call("video_draw", {});
    EXPECT_EQ(testsupport::Shown(none), "array [ -2,ref surface -1,ref surface -1 ]") << "no video player";
    // The array holds memory and must be released before the variable is used again; the undefined
    // value before it and the real after it need no release.
    RELEASE_RValue(&none);
    none = Call("video_get_status", {});
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_TRUE(Errors().empty());
}

// Without a desktop clipboard the text game code set is the text it reads
// back, whatever bytes it holds.
TEST_F(OsFunctions, ClipboardKeepsTheTextSetWithoutADesktop)
{
    // The empty text comes last, when another text is already stored, so the round also shows that
    // setting "" replaces it and makes clipboard_has_text answer 0.
    for (const std::string text : {"plain", "two\nlines", "naïve ✓", ""}) {
        EXPECT_EQ(CallNumber("clipboard_set_text", {testsupport::Str(text)}), 0);
        EXPECT_EQ(CallNumber("clipboard_has_text", {}), text.empty() ? 0 : 1) << text;
        EXPECT_EQ(CallText("clipboard_get_text", {}), text);
    }
    EXPECT_TRUE(Errors().empty());
}
