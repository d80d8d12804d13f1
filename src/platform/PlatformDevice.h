// The platform's devices as the runtime drives them: the window, message
// boxes and game code's dialogs, opening URLs, power saving and gamepads. The work goes through a back end: a
// table of operations that the host chooses at start-up (the headless back
// end in platform/headless has no devices).
#pragma once

#include <cstdint>
#include <string>

struct DialogRequest;
struct SGamepadMapping;

struct PlatformBackend {
    const char* name;
    // Makes the game's window at that size; removes it at shut-down.
    void (*openWindow)(int width, int height);
    void (*closeWindow)();
    // Shows a message to the player and returns when it is dismissed.
    void (*showMessage)(const char* text);
    // Lets the device dim or sleep (true) or keeps it awake (false).
    void (*setPowerSave)(bool enable);
    // Starts looking for game controllers at game start; brings the table
    // of system controllers (GamepadControllers.h) up to date once a frame.
    void (*openGamepads)();
    void (*pollGamepads)();
    // The window's title, place on the desktop, client size and full-screen
    // state. A back end without a desktop window ignores the setters and
    // answers false from the getters.
    void (*setWindowCaption)(const char* text);
    void (*setWindowPosition)(int x, int y);
    void (*setWindowSize)(int width, int height);
    void (*setWindowFullscreen)(bool on);
    bool (*getWindowPosition)(int& x, int& y);
    bool (*getWindowFullscreen)(bool& on);
    // Shows a dialog game code asked for; the answer goes back by the
    // request's id (InputQuery::SetResult), at once or later. Null: the
    // platform has no dialogs and answers them at once itself.
    void (*showDialog)(const DialogRequest& request);
    // Hands a URL to the desktop's opener. Null: nothing can be opened here.
    void (*openUrl)(const char* url);
    // Reads the controller through the mapping game code gave its slot from
    // now on; null: through the mapping it had before. Null entry: the back
    // end reads every controller in its one fixed layout.
    void (*applyGamepadMapping)(int64_t controller, const SGamepadMapping* mapping);
    // Text entry for the on-screen keyboard starts (with the keyboard kind,
    // return key and capitalisation asked for) or ends. Null: nothing to do.
    void (*showKeyboard)(bool show, int keyboardType, int returnKey, int capitalisation);
    // The motion sensor: start it (false: there is none), then read it in
    // units of gravity (false: no new reading). Null: no sensor.
    bool (*startAccelerometer)();
    bool (*readAccelerometer)(float xyz[3]);
    // Pixels per window point; null: 1.
    float (*contentScale)();
    // The desktop's clipboard: whether it holds text, the text (false when
    // none), and putting text on it. Null: no desktop clipboard, and the
    // text is kept within the process.
    bool (*hasClipboardText)();
    bool (*getClipboardText)(std::string& text);
    void (*setClipboardText)(const char* text);
    // Haptic feedback through a controller's or device's rumble: the level
    // it offers (0 none, 1 basic, 2 every strength), and one pulse of that
    // strength (0 to 1) lasting that many milliseconds. Null: no haptics.
    int (*hapticLevel)();
    void (*hapticPulse)(float strength, int milliseconds);
};

// The back end's haptic level (0 without haptics) and one pulse on it
// (nothing without haptics).
int Platform_HapticLevel();
void Platform_HapticPulse(float strength, int milliseconds);

// Chooses the back end every device call goes to; set by the host before
// the runner starts.
void Platform_SetBackend(const PlatformBackend* backend);
const PlatformBackend* Platform_GetBackend();

// Shows a message to the player. Headless hosts only log it, so nothing blocks.
void ShowMessageSync(const char* text);
void CreateDesktopWindow(int width, int height);
void qxDestroyWindow();
void QXPowersaveEnable(bool enable);
// Asks the system to open the URL; without a back end that can, the request
// is only logged. Answers 0.
int OpenURL(const char* url);
void Platform_OpenGamepads();
void Platform_PollGamepads();
void Platform_ApplyGamepadMapping(int64_t controller, const SGamepadMapping* mapping);
void Platform_StartAccelerometer();
void Platform_ReadAccelerometer(float xyz[3]);
// 0 without a back end (no view to measure).
float Platform_ContentScale();
// The desktop window, where the back end has one; without one the getters
// answer false and leave their outputs alone.
void Platform_SetWindowCaption(const char* text);
void Platform_SetWindowPosition(int x, int y);
void Platform_ResizeWindow(int width, int height);
void Platform_SetWindowFullscreen(bool on);
bool Platform_GetWindowPosition(int& x, int& y);
bool Platform_GetWindowFullscreen(bool& on);
// The clipboard's text through the back end (or the process's own).
bool Platform_ClipboardHasText();
bool Platform_GetClipboardText(std::string& text);
void Platform_SetClipboardText(const char* text);
