/*
 * Answers orientation, tilt and safe-area queries from little state: the forced orientation, the
 * last sensor reading and whether the sensor was started. A forced value replaces the window's
 * shape in InterfaceOrientation, and so is also what the next ForceNewOrientation checks, until
 * ViewController_Reset clears it. Tilt is pulled on demand, with each TiltValue call either
 * starting the sensor or reading it.
 */
#include "platform/ViewController.h"

#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/DeviceInfo.h"
#include "platform/OsInfo.h"
#include "platform/PlatformDevice.h"

namespace {

constexpr int kViewSystemEvent = 75;

int g_forced = 0;  // 0: none forced, the window's shape decides
bool g_accelerometerStarted = false;
float g_tilt[3] = {};

// Allowed-set bits: 1 landscape right, 2 landscape left, 4 portrait, 8 upside down.
int AllowedBit(int orientation)
{
    switch (orientation) {
    case kInterfaceLandscapeLeft: return 2;
    case kInterfaceLandscapeRight: return 1;
    case kInterfacePortrait: return 4;
    case kInterfaceUpsideDown: return 8;
    default: return 0;
    }
}

} // namespace

int InterfaceOrientation()
{
    if (g_forced) return g_forced;
    return Platform_WindowWidth() >= Platform_WindowHeight() ? kInterfaceLandscapeLeft : kInterfacePortrait;
}

int ForcedInterfaceOrientation() { return g_forced; }

void ForceNewOrientation()
{
    const int current = InterfaceOrientation();
    const int allowed = Platform_OrientationMask();
    if (allowed & AllowedBit(current)) return;
    int next = current;
    // For a 1280 by 720 window and a mask of 12, landscape left (bit 2) is not allowed but bit 4
    // is, so portrait is chosen. A mask with none of the four bits leaves next at current, which
    // is then forced all the same.
    if (allowed & (1 | 2 | 4)) next = (allowed & 2) ? kInterfaceLandscapeLeft : (allowed & 1) ? kInterfaceLandscapeRight : kInterfacePortrait;
    else if (allowed & 8) next = kInterfaceUpsideDown;
    g_forced = next;
}

void ViewController_Reset()
{
    g_forced = 0;
    g_accelerometerStarted = false;
    g_tilt[0] = g_tilt[1] = g_tilt[2] = 0.0f;
}

bool ShouldAutorotateTo(int orientation)
{
    const int bit = AllowedBit(orientation);
    // An orientation that has no bit is not refused.
    return bit == 0 || (Platform_OrientationMask() & bit) != 0;
}

void StartAccelerometerIfNeeded()
{
    if (!g_accelerometerStarted) {
        g_accelerometerStarted = true;
        Platform_StartAccelerometer();
        return;  // the first query sees no reading yet
    }
    Platform_ReadAccelerometer(g_tilt);
}

float TiltValue(int axis)
{
    StartAccelerometerIfNeeded();
    // An axis outside 0 to 2 reads as level, yet the query still starts or reads the sensor.
    return axis >= 0 && axis < 3 ? g_tilt[axis] : 0.0f;
}

void UpdateInsetInfo()
{
    const float scale = Platform_ContentScale();
    if (scale == 0.0f) return;
    // A desktop window has no edge the system draws over: every inset is 0.
    const float top = 0, bottom = 0, left = 0, right = 0;
    const int map = CreateDsMap(5, "type", 0.0, "DisplayLayoutInfo", "safeinsettop", double(int(top * scale)), static_cast<const char*>(nullptr),
                                "safeinsetbottom", double(int(bottom * scale)), static_cast<const char*>(nullptr), "safeinsetleft",
                                double(int(left * scale)), static_cast<const char*>(nullptr), "safeinsetright", double(int(right * scale)), static_cast<const char*>(nullptr));
    CreateAsynEventWithDSMap(map, kViewSystemEvent);
}
