#include "platform/sdl/SdlInput.h"

#include "core/Utf8.h"
#include "platform/HardwareKeys.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputState.h"
#include "platform/TouchTracking.h"
#include "platform/sdl/library/SdlLibrary.h"

namespace {

// Event type for a character typed without a key change: it edits the
// keyboard string and changes no key.
constexpr int kTextOnly = 2;

// Window points to drawable pixels, taken from the window an event names.
void FollowContentScale(Uint32 windowId)
{
    SDL_Window* window = Sdl().SDL_GetWindowFromID(windowId);
    if (!window) return;
    int w = 0, h = 0, pw = 0, ph = 0;
    Sdl().SDL_GetWindowSize(window, &w, &h);
    Sdl().SDL_GL_GetDrawableSize(window, &pw, &ph);
    if (w > 0 && pw > 0) Touch_SetContentScale(double(pw) / double(w));
}

void Key(const SDL_KeyboardEvent& e, int type)
{
    // Characters come with the text events that follow the key; only those
    // a key types without a text event (tab, keypad enter) stay with it.
    const TranslatedKey t = TranslateHidKey(uint32_t(e.keysym.scancode), 0);
    if (!t.translated) return;
    RegisterRunnerKeyEvent(type, int(t.key), type == IO_KEY_EVENT_DOWN ? int(t.character) : 0);
}

void Text(const char* utf8)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        const char* at = reinterpret_cast<const char*>(p);
        const uint32_t cp = utf8_extract_char(&at);
        p = reinterpret_cast<const unsigned char*>(at);
        if (cp != 0) RegisterRunnerKeyEvent(kTextOnly, 0, int(cp));
    }
}

int RunnerButton(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 1;
    case SDL_BUTTON_RIGHT: return 2;
    case SDL_BUTTON_MIDDLE: return 3;
    case SDL_BUTTON_X1: return 4;
    case SDL_BUTTON_X2: return 5;
    default: return 0;
    }
}

// SDL's finger ids are signed; the pointer's identities keep the top bit.
uint64_t FingerTouch(SDL_FingerID finger) { return uint64_t(finger) & ~TOUCH_POINTER; }

// Fingers arrive in 0..1 of the window; touches want view points.
void FingerPoint(const SDL_TouchFingerEvent& e, double& x, double& y)
{
    int w = 0, h = 0;
    if (SDL_Window* window = Sdl().SDL_GetWindowFromID(e.windowID)) Sdl().SDL_GetWindowSize(window, &w, &h);
    x = double(e.x) * w;
    y = double(e.y) * h;
}

} // namespace

void SdlInput_HandleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_KEYDOWN:
        Key(event.key, IO_KEY_EVENT_DOWN);
        break;
    case SDL_KEYUP:
        Key(event.key, IO_KEY_EVENT_UP);
        break;
    case SDL_TEXTINPUT:
        Text(event.text.text);
        break;
    case SDL_MOUSEMOTION:
        if (event.motion.which == SDL_TOUCH_MOUSEID) break;  // a finger's echo
        FollowContentScale(event.motion.windowID);
        Pointer_Move(event.motion.x, event.motion.y);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.which == SDL_TOUCH_MOUSEID) break;
        FollowContentScale(event.button.windowID);
        Pointer_Button(RunnerButton(event.button.button), event.type == SDL_MOUSEBUTTONDOWN, event.button.x,
                       event.button.y);
        break;
    case SDL_MOUSEWHEEL: {
        if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
        const int dy = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        IO_WheelDelta += float(dy);
        break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        if (event.tfinger.touchId == SDL_MOUSE_TOUCHID) break;  // the mouse's echo
        double x, y;
        FingerPoint(event.tfinger, x, y);
        const uint64_t touch = FingerTouch(event.tfinger.fingerId);
        if (event.type == SDL_FINGERDOWN) Touch_Began(touch, x, y, TOUCH_BUTTON_PRIMARY);
        else if (event.type == SDL_FINGERMOTION) Touch_Moved(touch, x, y);
        else Touch_Ended(touch);
        break;
    }
    default:
        break;
    }
}
