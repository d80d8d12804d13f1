// Virtual keys: rectangles in GUI coordinates that turn a touch into a key
// press (or a button press on device 0), for games written for a keyboard.
// Each step the touches that landed or stayed inside a key hold it down;
// only the first 32 records can press anything.
#pragma once

#include <cstdint>

class IBuffer;

constexpr int VIRTUAL_KEY_RECORDS = 128;
constexpr int VIRTUAL_KEYS_PRESSING = 32;  // records with a bit in the held word
constexpr int32_t VIRTUAL_KEY_SAVE_MARK = 854;

constexpr uint16_t VIRTUAL_KEY_IN_USE = 1;
constexpr uint16_t VIRTUAL_KEY_VISIBLE = 2;

struct VirtualKey {
    uint16_t flags;
    int16_t id;      // index in the table; script handles are id + 1
    int32_t left, top;
    int32_t right, bottom;  // exclusive
    int32_t width, height;
    int32_t reserved[2];
    int32_t key;     // 1..255; 0 presses the button instead
    int32_t button;  // device 0's button 1..5 when key is 0
};

// Number of records; 0 while the table does not exist.
extern int32_t NumSoftwareKeys;

// The table is made by the input start-up and freed at game end.
void VirtualKeys_Create();
void VirtualKeys_Destroy();

// The first free record, or null when all are in use.
VirtualKey* AllocateVirtualKey();
// Frees the record of that index; other indexes are ignored.
void FreeVirtualKey(int index);
// The record of that index, or null.
VirtualKey* VirtualKeyAt(int index);
// Every record freed (at the end of a room).
void DeleteAllVirtualKeys();

// Tests this step's touch points against the keys and presses, holds and
// releases their keys; each touch point counts once.
void ProcessVirtualKeys();

// Draws the visible keys as white rectangles after the step.
void IO_Render();
// Where IO_Render and the touch test find the GUI size (width or height -1:
// the display's); unset, the GUI is the display.
void IO_SetGuiSizeSource(void (*source)(int32_t& width, int32_t& height));

// The save block: mark, count, then 44 bytes a record.
void VirtualKeys_Serialise(IBuffer* buffer);
// Replaces the table with saved records; a count above the table's size is
// refused (false) and leaves the table as it was.
bool VirtualKeys_Restore(const VirtualKey* records, int32_t count);
