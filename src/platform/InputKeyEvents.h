// Key events from the platform (hardware keys, the on-screen keyboard) and
// from the script functions that simulate keys. They are queued when they
// arrive and applied by the next step's update, in arrival order, each key
// changing state at most once per step.
#pragma once

#include <cstdint>

class IniFile;

// Event types: 0 key went down, 1 key went up; any other type changes no key
// state but still types its character.
constexpr int IO_KEY_EVENT_DOWN = 0;
constexpr int IO_KEY_EVENT_UP = 1;

// Queues an event from the platform: the key is translated through the key
// map now; character is the code point typed with the key, 0 for none.
void RegisterRunnerKeyEvent(int type, int key, int character);
// Same, for callers that pass a flag (the key-simulation script functions
// pass 0); the flag does not change how the event is applied.
void RegisteriOSKeyEvent(int type, int key, int character, int flag);
// Drops every queued key event.
void IO_KeyEvents_Clear();

// The keyboard half of the step's update: applies the queued events, derives
// the generic shift, control and alt keys and publishes the keyboard string.
void IO_ProcessKeyEvents();

// The debug overlay sees every key (runner key codes 1..255, down or up) and
// every character typed before the game does, and takes them while it wants
// the keyboard.
class InputOverlay {
public:
    virtual ~InputOverlay() = default;
    virtual void AddChar(uint32_t character) = 0;
    virtual void AddKey(int overlayKey, bool down) = 0;
    virtual bool WantsKeyboard() const = 0;
};
// Null detaches the overlay.
void IO_SetInputOverlay(InputOverlay* overlay);

// Whether a tap counts as a click (the options' "CLICK_ON_TAP").
extern int32_t ClickOnTap;
void IO_SetupM(IniFile* options);
