/*
 * Keeps the keyboard's state in g_keyboard and turns changes of it into system events. Requests
 * from game code enter through VirtualKeyboardToggle, which passes them to the back end and then
 * plays the system's part through HardwareKeyboard. Every reported change goes through
 * VirtualKeyboard_Notify, which stores status, frame and visible height before posting the event.
 * Queries only read that stored state.
 */
#include "platform/VirtualKeyboard.h"

#include <algorithm>
#include <string>

#include "core/Console.h"
#include "core/Utf8.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/DeviceInfo.h"
#include "platform/PlatformDevice.h"

namespace {

constexpr int kKeyboardSystemEvent = 75;

struct KeyboardController {
    int32_t status = kKeyboardHidden;
    KeyboardFrame rect;
    double height = 0;
    bool predictive = false;
    std::string text;
} g_keyboard;

double VisibleHeight(const KeyboardFrame& k, double wy, double wh, double scale)
{
    // Takes the parts above and below the window off the keyboard's height. A frame at y 400, 300
    // high, in a window from 0 to 600 loses 100 below and keeps 200, which is 400 pixels at scale
    // 2. A frame wholly outside can go negative, hence the limit at 0.
    const double inside = k.height - std::max(wy - k.y, 0.0) - std::max(k.y + k.height - (wy + wh), 0.0);
    return std::max(inside, 0.0) * scale;
}

bool Shown() { return g_keyboard.status == kKeyboardShowing || g_keyboard.status == kKeyboardVisible; }

void Report()
{
    const int map = CreateDsMap(3, "event_type", 0.0, "virtual keyboard status", "screen_height",
                                double(int64_t(g_keyboard.height)), static_cast<const char*>(nullptr),
                                "keyboard_status", 0.0, VirtualKeyboardStatusName(g_keyboard.status));
    CreateAsynEventWithDSMap(map, kKeyboardSystemEvent);
}

// The host's keyboard is the player's own: it lies below the window, so
// what shows of it is nothing.
void HardwareKeyboard(bool show)
{
    const double wh = Platform_WindowHeight();
    const KeyboardFrame below{0, wh, double(Platform_WindowWidth()), 0};
    // Each request yields two events, the passing state and then the settled one, so the game sees
    // the same sequence as from a keyboard that slides in or out.
    VirtualKeyboard_Notify(show ? kKeyboardShowing : kKeyboardHiding, below, 0, wh, 1);
    VirtualKeyboard_Notify(show ? kKeyboardVisible : kKeyboardHidden, below, 0, wh, 1);
}

} // namespace

const char* VirtualKeyboardStatusName(int32_t status)
{
    switch (status) {
    case kKeyboardHiding: return "hiding";
    case kKeyboardHidden: return "hidden";
    case kKeyboardShowing: return "showing";
    case kKeyboardVisible: return "visible";
    default: return "unknown";
    }
}

int32_t KeyboardTypeFor(int32_t type)
{
    switch (type) {
    case 1: return 1;  // ASCII capable
    case 2: return 3;  // URL
    case 3: return 7;  // e-mail address
    case 4: return 4;  // number pad
    case 5: return 5;  // phone pad
    case 6: return 6;  // name and phone pad
    default: return 0;
    }
}

int32_t ReturnKeyFor(int32_t returnKey)
{
    if (returnKey >= 1 && returnKey <= 9) return returnKey;
    // Values 10 and 11 trade places; 1 to 9 pass unchanged and anything else becomes 0.
    if (returnKey == 10) return 11;
    if (returnKey == 11) return 10;
    return 0;
}

int32_t CapitalisationFor(int32_t capitalisation) { return capitalisation >= 1 && capitalisation <= 3 ? capitalisation : 0; }

int VirtualKeyboardToggle(bool show, int32_t type, int32_t returnKey, int32_t capitalisation, bool, const uint32_t* text,
                          int32_t length)
{
    const PlatformBackend* backend = Platform_GetBackend();
    if (!backend) return 0;
    if (show) {
        // Correction and prediction are on whatever the game asked.
        g_keyboard.predictive = true;
        // Null or empty text keeps what the keyboard held before.
        if (text && length > 0) {
            g_keyboard.text.clear();
            for (int32_t i = 0; i < length; ++i) {
                if (text[i] > 0x10FFFF) continue;  // no character
                // Four bytes are enough because larger values than 0x10FFFF were skipped above.
                char utf8[4];
                char* at = utf8;
                utf8_add_char(&at, text[i]);
                g_keyboard.text.append(utf8, size_t(at - utf8));
            }
        }
        // The back end hears of every request, even a repeated one; only the status events depend
        // on Shown().
        if (backend->showKeyboard)
            backend->showKeyboard(true, KeyboardTypeFor(type), ReturnKeyFor(returnKey), CapitalisationFor(capitalisation));
        // Already the keyboard's owner: the system says nothing new.
        if (!Shown()) HardwareKeyboard(true);
    } else {
        if (backend->showKeyboard) backend->showKeyboard(false, 0, 0, 0);
        if (Shown()) HardwareKeyboard(false);
    }
    return 0;
}

bool VirtualKeyboardStatus() { return Platform_GetBackend() && Shown(); }

int VirtualKeyboardHeight() { return Platform_GetBackend() ? int(g_keyboard.height) : 0; }

void VirtualKeyboardSetUIset(const char* text)
{
    if (Platform_GetBackend()) g_keyboard.text = text ? text : "";
}

void VirtualKeyboard_Notify(int32_t newStatus, const KeyboardFrame& frame, double windowY, double windowHeight,
                            double scale)
{
    // Status and height have to be stored before Report, which builds the event from them.
    g_keyboard.status = newStatus;
    g_keyboard.rect = frame;
    g_keyboard.height = VisibleHeight(frame, windowY, windowHeight, scale);
    DebugConsoleOutput("[VK] Keyboard rect updated. Origin: %.1f %.1f. Size: %.1f %.1f.\n", frame.x, frame.y, frame.width,
                       frame.height);
    Report();
}

int32_t VirtualKeyboard_State() { return g_keyboard.status; }

void VirtualKeyboard_Reset() { g_keyboard = KeyboardController{}; }
