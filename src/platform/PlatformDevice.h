// The platform's devices as the runtime drives them: the window, message
// boxes and game code's dialogs, opening URLs, power saving and gamepads. The work goes through a back end: a
// table of operations that the host chooses at start-up (the headless back
// end in platform/headless has no devices).
#pragma once

#include <string>

struct DialogRequest;

struct PlatformBackend {
    const char* name;
    // Makes the game's window at that size; removes it at shut-down.
    void (*openWindow)(int width, int height);
    void (*closeWindow)();
    // Shows a message to the player and returns when it is dismissed.
    void (*showMessage)(const char* text);
    // Lets the device dim or sleep (true) or keeps it awake (false).
    void (*setPowerSave)(bool enable);
    // Finds the gamepads at game start; looks for them again on request.
    void (*openGamepads)();
    void (*restartGamepads)();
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
    // The desktop's clipboard: whether it holds text, the text (false when
    // none), and putting text on it. Null: no desktop clipboard, and the
    // text is kept within the process.
    bool (*hasClipboardText)();
    bool (*getClipboardText)(std::string& text);
    void (*setClipboardText)(const char* text);
};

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
void GamepadInitM();
void GamePadRestart();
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
