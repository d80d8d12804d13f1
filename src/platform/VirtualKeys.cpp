/*
 * Keeps a heap table of key records and turns touches into the IO_ key and button arrays.
 * ProcessVirtualKeys gathers the touches into one word with a bit per key, compares it with the
 * word of the previous call in s_LastHeld, and lets PressKey write the presses and releases. While
 * no table exists NumSoftwareKeys is 0, so the loops over the records do nothing. Save data is
 * written field by field but restored as whole records.
 */
#include "platform/VirtualKeys.h"

#include <cstring>

#include "core/Saturate.h"
#include "data/Buffer.h"
#include "debug/GraphicsPerf.h"
#include "gfx/VertexBatch.h"
#include "gfx/Window.h"
#include "platform/DeviceInfo.h"
#include "platform/InputState.h"
#include "platform/TouchTracking.h"

int32_t NumSoftwareKeys;

namespace {

VirtualKey* s_Keys = nullptr;
uint32_t s_LastHeld = 0;
void (*s_GuiSize)(int32_t&, int32_t&) = nullptr;

bool InUse(const VirtualKey& k) { return (k.flags & VIRTUAL_KEY_IN_USE) != 0; }

void GuiSize(int32_t& width, int32_t& height)
{
    width = height = -1;
    // The source may leave either value at -1, and each then falls back to the window on its own.
    if (s_GuiSize) s_GuiSize(width, height);
    if (width < 0) width = Platform_WindowWidth();
    if (height < 0) height = Platform_WindowHeight();
}

void PressKey(const VirtualKey& k, bool held, bool changed)
{
    if (k.key >= 1 && k.key < IO_KEY_COUNT) {
        // A held key is written down on every call, but up only when it was just let go; otherwise
        // an idle virtual key would keep clearing the same key pressed on a real keyboard.
        if (held) {
            IO_KeyDown[k.key] = 1;
            if (changed) IO_KeyPressed[k.key] = 1;
        } else if (changed) {
            IO_KeyDown[k.key] = 0;
            IO_KeyReleased[k.key] = 1;
        }
        return;
    }
    // Key 0 stands for a button of device 0; records with neither a key nor
    // a button press nothing.
    if (k.key != 0 || k.button < 1 || k.button > IO_MOUSE_BUTTONS || !changed) return;
    const int slot = k.button - 1;
    IO_ButtonDown[slot] = held ? 1 : 0;
    if (held) IO_ButtonPressed[slot] = 1;
    else IO_ButtonReleased[slot] = 1;
}

struct RenderVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};

} // namespace

void VirtualKeys_Create()
{
    delete[] s_Keys;
    s_Keys = new VirtualKey[VIRTUAL_KEY_RECORDS]{};
    for (int i = 0; i < VIRTUAL_KEY_RECORDS; ++i) s_Keys[i].id = static_cast<int16_t>(i);
    NumSoftwareKeys = VIRTUAL_KEY_RECORDS;
    s_LastHeld = 0;
}

void VirtualKeys_Destroy()
{
    delete[] s_Keys;
    s_Keys = nullptr;
    NumSoftwareKeys = 0;
    s_LastHeld = 0;
}

VirtualKey* AllocateVirtualKey()
{
    // The record is found but not marked: until the caller sets its flags, the next call returns
    // the same one.
    for (int i = 0; i < NumSoftwareKeys; ++i)
        if (s_Keys[i].flags == 0) return &s_Keys[i];
    return nullptr;
}

void FreeVirtualKey(int index)
{
    if (VirtualKey* k = VirtualKeyAt(index)) k->flags = 0;
}

VirtualKey* VirtualKeyAt(int index)
{
    return s_Keys && index >= 0 && index < NumSoftwareKeys ? &s_Keys[index] : nullptr;
}

void DeleteAllVirtualKeys()
{
    for (int i = 0; i < NumSoftwareKeys; ++i) s_Keys[i].flags = 0;
}

void ProcessVirtualKeys()
{
    if (!s_Keys) return;
    uint32_t held = 0;
    // The held word has 32 bits, so the shifts below must stay under 32.
    const int pressing = NumSoftwareKeys < VIRTUAL_KEYS_PRESSING ? NumSoftwareKeys : VIRTUAL_KEYS_PRESSING;
    for (TouchEvent& e : InputEvents) {
        if (e.flags >= 0) continue;
        // The keys lie in GUI space; touches arrive in window pixels.
        float gx, gy;
        ConvertRawToGUI(float(e.x), float(e.y), gx, gy);
        const int32_t p = TruncSaturated32(gx);
        const int32_t q = TruncSaturated32(gy);
        for (int j = 0; j < pressing; ++j) {
            const VirtualKey& k = s_Keys[j];
            // Right and bottom are exclusive: a key from 10 to 20 takes 10 to 19, so two keys that
            // share an edge never both get the touch. Overlapping keys do.
            if (InUse(k) && k.left <= p && p < k.right && k.top <= q && q < k.bottom) held |= 1u << j;
        }
        e.flags = 0;  // each touch point counts once
    }
    // With keys 0 and 1 held before (binary 011) and 1 and 2 now (110), changed is 101: key 0 is
    // released, key 2 pressed, and key 1 merely stays down.
    const uint32_t changed = held ^ s_LastHeld;
    for (int j = 0; j < pressing; ++j) {
        const uint32_t bit = 1u << j;
        if (InUse(s_Keys[j])) PressKey(s_Keys[j], (held & bit) != 0, (changed & bit) != 0);
    }
    s_LastHeld = held;
}

void IO_SetGuiSizeSource(void (*source)(int32_t&, int32_t&)) { s_GuiSize = source; }

void IO_Render()
{
    // This count sizes the vertex allocation, so the drawing loop below must use the same
    // visibility test or it would write past the end.
    int visible = 0;
    for (int i = 0; i < NumSoftwareKeys; ++i)
        if (s_Keys[i].flags & VIRTUAL_KEY_VISIBLE) ++visible;
    if (visible == 0) return;
    int32_t guiW, guiH;
    GuiSize(guiW, guiH);
    const float displayW = float(Platform_WindowWidth());
    const float displayH = float(Platform_WindowHeight());
    if (guiW <= 0 || guiH <= 0) return;
    // In window pixels, whatever matrices and states the game's drawing left.
    GraphicsPerf::BeginDebugDraw();
    auto* v = static_cast<RenderVertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, nullptr, kLayoutTextured, visible * 6));
    for (int i = 0; i < NumSoftwareKeys; ++i) {
        const VirtualKey& k = s_Keys[i];
        if (!(k.flags & VIRTUAL_KEY_VISIBLE)) continue;
        // Scales from GUI to window: in a GUI 320 wide and a window 1280 wide, a left edge of 80
        // lands at 320.
        const float l = float(k.left) / float(guiW) * displayW;
        const float r = float(k.right) / float(guiW) * displayW;
        const float t = float(k.top) / float(guiH) * displayH;
        const float b = float(k.bottom) / float(guiH) * displayH;
        const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
        for (const auto& c : corners) *v++ = {c[0], c[1], 0.5f, 0xFFFFFFFFu, 0.0f, 0.0f};
    }
    GraphicsPerf::EndDebugDraw();
}

void VirtualKeys_Serialise(IBuffer* buffer)
{
    buffer->WriteS32(VIRTUAL_KEY_SAVE_MARK);
    buffer->WriteS32(NumSoftwareKeys);
    for (int i = 0; i < NumSoftwareKeys; ++i) {
        const VirtualKey& k = s_Keys[i];
        // Two 16-bit fields, flags first, in one little-endian word.
        buffer->WriteS32(int32_t(uint32_t(k.flags) | uint32_t(uint16_t(k.id)) << 16));
        // The order follows the fields of VirtualKey, since VirtualKeys_Restore copies records as
        // raw memory; a change to one needs the other.
        const int32_t words[10] = {k.left,  k.top,         k.right,       k.bottom, k.width,
                                   k.height, k.reserved[0], k.reserved[1], k.key,    k.button};
        for (int32_t w : words) buffer->WriteS32(w);
    }
}

bool VirtualKeys_Restore(const VirtualKey* records, int32_t count)
{
    // The table has a fixed size: a save that claims more records than it
    // holds is damaged, not a reason to write past it.
    if (count < 0 || count > VIRTUAL_KEY_RECORDS) return false;
    if (!s_Keys) VirtualKeys_Create();
    std::memset(s_Keys, 0, sizeof(VirtualKey) * VIRTUAL_KEY_RECORDS);
    std::memcpy(s_Keys, records, sizeof(VirtualKey) * size_t(count));
    // The clearing above also wiped the ids, so records past the restored ones get theirs back.
    for (int i = count; i < VIRTUAL_KEY_RECORDS; ++i) s_Keys[i].id = int16_t(i);
    NumSoftwareKeys = count;
    return true;
}
