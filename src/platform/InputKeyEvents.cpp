#include "platform/InputKeyEvents.h"

#include <cstring>

#include "data/IniFile.h"
#include "platform/InputState.h"
#include "platform/InputString.h"

int32_t ClickOnTap = 1;

namespace {

struct KeyEvent {
    KeyEvent* next;
    int32_t type;
    int32_t key;
    int32_t character;
};

// Records are reused from a free list, so the step never allocates once the
// list has grown to the busiest burst of input.
struct KeyQueue {
    KeyEvent* head = nullptr;
    KeyEvent* tail = nullptr;

    void Append(KeyEvent* e)
    {
        e->next = nullptr;
        if (tail) tail->next = e;
        else head = e;
        tail = e;
    }
};

KeyQueue s_Queue;
KeyEvent* s_Free = nullptr;
InputOverlay* s_Overlay = nullptr;
bool s_WorkingStringPrimed = false;

KeyEvent* TakeRecord()
{
    if (!s_Free) return new KeyEvent{};
    KeyEvent* e = s_Free;
    s_Free = e->next;
    return e;
}

void FreeRecord(KeyEvent* e)
{
    e->next = s_Free;
    s_Free = e;
}

void Queue(int type, int key, int character)
{
    KeyEvent* e = TakeRecord();
    e->type = type;
    e->key = IO_Keymap_Get(key);
    e->character = character;
    if (type == IO_KEY_EVENT_DOWN && IO_LastUniqueKey != IO_CurrentKey) IO_LastUniqueKey = IO_CurrentKey;
    s_Queue.Append(e);
}

void ForwardToOverlay(const KeyEvent& e)
{
    // The overlay gets both: a key that types a character (tab, enter) is
    // still a key to its text fields. Text without a key (the window's text
    // events) is typed too; a key going up types nothing.
    if (e.character != 0 && e.type != IO_KEY_EVENT_UP) s_Overlay->AddChar(static_cast<uint32_t>(e.character));
    if (e.key >= 1 && e.key <= 255 && (e.type == IO_KEY_EVENT_DOWN || e.type == IO_KEY_EVENT_UP))
        s_Overlay->AddKey(e.key, e.type == IO_KEY_EVENT_DOWN);
}

void ApplyKeyState(const KeyEvent& e)
{
    const int key = e.key;
    if (e.type == IO_KEY_EVENT_UP) {
        if (IO_KeyDown[key]) IO_KeyReleased[key] = 1;
        IO_KeyDown[key] = 0;
    } else if (e.type == IO_KEY_EVENT_DOWN) {
        if (!IO_KeyDown[key]) IO_KeyPressed[key] = 1;
        IO_LastKey = key;
        const int unique = IO_LastUniqueKey;
        IO_CurrentKey = (IO_Key_Down(unique) && unique != key) ? unique : 0;
        IO_KeyDown[key] = 1;
    }
    IO_KeysProcessedThisFrame[key] = 1;
}

void ApplySpecialKey(const KeyEvent& e)
{
    if (e.type == IO_KEY_EVENT_UP) {
        IO_AnySpecialKeysReleased = 1;
    } else if (e.type == IO_KEY_EVENT_DOWN) {
        IO_AnySpecialKeysPressed = 1;
        IO_AnySpecialKeysDown = 1;
    }
}

// The generic modifier reads as the union of its two sides, whatever events
// named it directly.
void DeriveModifier(int generic, int left, int right)
{
    const bool down = IO_KeyDown[left] || IO_KeyDown[right];
    IO_KeyDown[generic] = down;
    IO_KeyPressed[generic] = IO_KeyPressed[left] || IO_KeyPressed[right];
    IO_KeyReleased[generic] = (IO_KeyReleased[left] || IO_KeyReleased[right]) && !down;
}

} // namespace

void RegisterRunnerKeyEvent(int type, int key, int character) { Queue(type, key, character); }

void RegisteriOSKeyEvent(int type, int key, int character, int /*flag*/) { Queue(type, key, character); }

void IO_KeyEvents_Clear()
{
    while (KeyEvent* e = s_Queue.head) {
        s_Queue.head = e->next;
        FreeRecord(e);
    }
    s_Queue.tail = nullptr;
}

void IO_SetInputOverlay(InputOverlay* overlay) { s_Overlay = overlay; }

void IO_ProcessKeyEvents()
{
    if (!s_WorkingStringPrimed) {
        std::memcpy(IO_WorkingString, IO_InputString, sizeof IO_WorkingString);
        s_WorkingStringPrimed = true;
    }
    std::memset(IO_KeysProcessedThisFrame, 0, sizeof IO_KeysProcessedThisFrame);
    IO_AnySpecialKeysPressed = 0;
    IO_AnySpecialKeysReleased = 0;
    IO_AnySpecialKeysDown = 0;

    // Detach the queue: records put back for the next step start a new one,
    // ahead of anything that arrives later.
    KeyEvent* e = s_Queue.head;
    s_Queue = KeyQueue{};

    while (e) {
        KeyEvent* next = e->next;
        const bool ordinary = e->key >= 1 && e->key <= 255;
        if (ordinary && IO_KeysProcessedThisFrame[e->key]) {
            // The key already changed this step: apply this one next step.
            // Putting it back before the overlay sees it means the overlay
            // gets each event once.
            s_Queue.Append(e);
            e = next;
            continue;
        }
        if (s_Overlay) {
            ForwardToOverlay(*e);
            if (s_Overlay->WantsKeyboard()) {
                FreeRecord(e);
                e = next;
                continue;
            }
        }
        if (ordinary) ApplyKeyState(*e);
        else ApplySpecialKey(*e);
        // A key going up types nothing: its character was typed when it went down.
        if (e->type != IO_KEY_EVENT_UP) IO_String_Edit(e->key, static_cast<uint32_t>(e->character));
        FreeRecord(e);
        e = next;
    }

    DeriveModifier(16, 160, 161);
    DeriveModifier(17, 162, 163);
    DeriveModifier(18, 164, 165);
    IO_String_Publish();
}

void IO_SetupM(IniFile* options)
{
    // Without an options document the setting is what one without the key gives.
    ClickOnTap = options ? options->ReadInt("IPAD_OPTIONS", "CLICK_ON_TAP", 0) : 0;
}
