/*
 * Turns device state into a compact bit string for each player and back into structs that scripts
 * can read. A definition maps labels to input codes, and its sorted order and the widths from
 * InputBits fix the bit layout, so PollInput and CreateInputStruct must walk it in the same way.
 * The session fills one buffer with the input of all players, and CommitInputBuffer splits it into
 * current and previous copies for each player. Presses and releases come from comparing those two.
 * Set the definition before InitInputBuffers, which sizes the buffers from it.
 */
#include "net/bindings/RollbackInput.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/HashMap.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "gfx/Window.h"
#include "platform/InputState.h"
#include "vm/StructRuntime.h"
#include "vm/VariableTable.h"

namespace Rollback {

namespace {

struct InputModule {
    std::vector<InputEntry> definition;
    int inputSize = 0;
    int players = 0;
    // The local player's packed input, rewritten by each PollInput, whose returned pointer refers
    // to this buffer.
    InputBuffer poll;
    std::vector<std::unique_ptr<InputBuffer>> current;
    std::vector<std::unique_ptr<InputBuffer>> previous;
    // The input of the last committed frame for all players in a row, with player i starting at i
    // * inputSize.
    InputBuffer state;
    // Same layout as state, but for the frame about to run. The session writes it through
    // GetInputBuffer.
    InputBuffer synced;
    std::map<int, std::vector<InputEntry>> mocks;
    GamepadSource gamepads;
};

InputModule& Input()
{
    static InputModule module;
    return module;
}

// Axes form the end of the gamepad range, so an axis code passes this test too and code that tells
// them apart must test further.
bool IsGamepadCode(int32_t code) { return code >= kGamepadFirst && code <= kGamepadLast; }
bool IsTrigger(int32_t code) { return code == kGamepadTriggerL || code == kGamepadTriggerR; }
bool IsAxis(int32_t code) { return code >= kGamepadAxisFirst && code <= kGamepadLast; }

bool HasGamepad()
{
    const GamepadSource& g = Input().gamepads;
    // Without a source set by SetGamepadSource the function pointer is null and no gamepad is
    // reported.
    return g.slotCount && g.slotCount() > 0;
}

// Writes the highest bit of the value first, filling each byte from its lowest bit up. The value
// 375 in 9 bits is 101110111, which at position 0 gives the bytes 221 and 1. There is no bounds
// check, so the caller must make sure the bits fit.
void WriteBits(uint8_t* bytes, int& position, int width, uint32_t value)
{
    for (int k = 0; k < width; ++k, ++position) {
        const uint32_t bit = (value >> (width - 1 - k)) & 1u;
        if (bit) bytes[position / 8] |= uint8_t(1u << (position % 8));
        else bytes[position / 8] &= uint8_t(~(1u << (position % 8)));
    }
}

// Mirror of WriteBits. Bits past the end of the buffer read as 0, and the position still moves on
// by the full width.
uint32_t ReadBits(const uint8_t* bytes, int size, int& position, int width)
{
    uint32_t value = 0;
    for (int k = 0; k < width; ++k, ++position) {
        const int byte = position / 8;
        const uint32_t bit = byte < size ? (bytes[byte] >> (position % 8)) & 1u : 0u;
        value = value << 1 | bit;
    }
    return value;
}

void RoomMouse(int& outX, int& outY)
{
    int x = 0, y = 0;
    GR_Window_Views_Convert(MousePosX[0], 0, x, y, true);
    outX = x;
    GR_Window_Views_Convert(0, MousePosY[0], x, y, true);
    outY = y;
}

// The packed value of an entry from the local device.
uint32_t ReadDevice(int32_t code)
{
    if (code >= 1 && code <= 5) return IO_Button_Down(code, 0) ? 1 : 0;
    if (IsGamepadCode(code)) {
        if (!HasGamepad()) return 0;
        const GamepadSource& g = Input().gamepads;
        // A trigger from 0 to 1 becomes 0 to 250, which fits 8 bits. Half pressed gives 125, and
        // CreateInputStruct divides by 250 to get 0.5 back.
        if (IsTrigger(code)) return g.buttonValue ? uint32_t(int32_t(g.buttonValue(0, code) * 250.0f)) : 0;
        // An axis from -1 to 1 becomes 0 to 500, which fits 9 bits. The value 0.5 gives 375, read
        // back as 375 / 500 * 2 - 1 = 0.5.
        if (IsAxis(code))
            return g.axisValue ? uint32_t(int32_t((g.axisValue(0, code) + 1.0f) * 500.0f * 0.5f)) : 0;
        return g.buttonDown && g.buttonDown(0, code) ? 1 : 0;
    }
    switch (code) {
    case kMouseRoomX:
    case kMouseRoomY: {
        int x = 0, y = 0;
        RoomMouse(x, y);
        // The full 32 bits are kept, so a negative coordinate such as -5 survives and is cast back
        // to signed when read.
        return uint32_t(code == kMouseRoomX ? x : y);
    }
    case kMouseWindowX:
        // Masked to the 14 bits this code has in the layout, a range of 0 to 16383.
        return uint32_t(MousePosX[0]) & 0x3FFF;
    case kMouseWindowY:
        return uint32_t(MousePosY[0]) & 0x3FFF;
    case kWheelUp:
        return IO_Wheel_Up(0) ? 1 : 0;
    case kWheelDown:
        return IO_Wheel_Down(0) ? 1 : 0;
    default:
        // Codes 1 to 5 were taken above as mouse buttons. A code outside 0 to 255 that matched
        // nothing else reads as not pressed.
        return code >= 0 && code <= 255 && IO_Key_Down(code) ? 1 : 0;
    }
}

// The variables of an object in its map's storage order.
template <typename F>
void ForEachVariable(QXObjectBase* object, F&& f)
{
    StructVarsMap* map = object->m_pVars;
    const auto* elements = map->GetElements();
    for (int i = 0; i < map->GetCapacity(); ++i) {
        // Skips free slots as well as entries whose value is null or unset.
        if (!map->IsUsed(i) || !elements[i].v || elements[i].v->kind == VALUE_UNSET) continue;
        f(Code_Variable_Find_Name(0, elements[i].k), elements[i].v);
    }
}

bool IsNumber(const RValue* v)
{
    const uint32_t k = v->Kind();
    return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
}

// Call only after IsNumber: the default case reads val, which holds reals and booleans.
double NumberOf(const RValue* v)
{
    switch (v->Kind()) {
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return double(v->v64);
    default:
        return v->val;
    }
}

void Resize(std::vector<std::unique_ptr<InputBuffer>>& list, int n, int size)
{
    if (int(list.size()) > n) list.resize(size_t(n));
    while (int(list.size()) < n) list.push_back(std::make_unique<InputBuffer>());
    // Buffers that already have this size keep their bytes, since SetSize then returns early.
    for (auto& buffer : list) buffer->SetSize(size);
}

} // namespace

// These widths define the packed layout. ReadDevice must produce values that fit them, and
// CreateInputStruct repeats 32, 14, 8 and 9 as literals, so change them together.
int InputBits(int32_t code)
{
    if (IsTrigger(code)) return 8;
    if (IsAxis(code)) return 9;
    if (code == kMouseRoomX || code == kMouseRoomY) return 32;
    if (code == kMouseWindowX || code == kMouseWindowY) return 14;
    return 1;
}

void SetGamepadSource(const GamepadSource& source) { Input().gamepads = source; }

void InputBuffer::SetSize(int n)
{
    // The same size keeps the contents. A different one clears all bytes to zero, and a negative
    // size gives an empty buffer.
    if (n == GetSize()) return;
    m_bytes.assign(size_t(std::max(n, 0)), 0);
}

bool compareInput(const InputEntry& a, const InputEntry& b) { return a.code < b.code; }

void SetInputDefinition(QXObjectBase* definition)
{
    InputModule& m = Input();
    if (!definition || !definition->m_pVars) {
        QXError("Empty input definition.");
        return;
    }
    m.definition.clear();
    // Covers the whole definition, so a code may not appear twice even under different labels.
    std::set<int32_t> seen;
    int bits = 0;
    ForEachVariable(definition, [&](const char* name, const RValue* value) {
        std::vector<int32_t> codes;
        if (IsNumber(value)) {
            codes.push_back(int32_t(NumberOf(value)));
        } else if (value->Kind() == VALUE_ARRAY && value->pRefArray) {
            for (int32_t i = 0; i < value->pRefArray->m_length; ++i) {
                const RValue* element = &value->pRefArray->m_pItems[i];
                if (!IsNumber(element)) {
                    QXError("Input definition with label %s is not a real value or array of reals.", name);
                    return;
                }
                codes.push_back(int32_t(NumberOf(element)));
            }
        } else {
            QXError("Input definition with label %s is not a real value or array of reals.", name);
            return;
        }
        for (int32_t code : codes) {
            if (!seen.insert(code).second) {
                QXError("Input definition contains constant %d twice which is not allowed.", int(code));
                return;
            }
            bits += InputBits(code);
            DebugConsoleOutput("Pushing '%s' with keycode '%d' to input definition, size %d bits.\n", name, int(code),
                               bits);
            m.definition.push_back({name, code});
        }
    });
    // Sorting by code makes the bit layout independent of the order in which the struct's map
    // stores its variables.
    std::stable_sort(m.definition.begin(), m.definition.end(), compareInput);
    // Rounds up to whole bytes: 12 bits need 2 bytes, and 17 bits need 3.
    const int size = (bits + 7) / 8;
    if (size > kMaxInputBytes) {
        // The session carries at most 30 bytes a player: a longer definition
        // would overrun its input record.
        m.definition.clear();
        QXError("Input definition needs %d bytes but a player's input can hold at most %d.", size, kMaxInputBytes);
        return;
    }
    m.inputSize = size;
}

void SetMockInputDefinition(int player, QXObjectBase* definition)
{
    if (!definition || !definition->m_pVars) {
        QXError("Empty mock input definition for player_id %d.", player);
        return;
    }
    std::vector<InputEntry> list;
    // One value that is not a number rejects the whole mock definition, and the player's earlier
    // one stays. Entries are neither sorted nor limited in size, because mocks are never packed.
    bool failed = false;
    ForEachVariable(definition, [&](const char* name, const RValue* value) {
        if (failed) return;
        if (!IsNumber(value)) {
            failed = true;
            QXError("Mock definition contains non-real value.");
            return;
        }
        const int32_t code = int32_t(NumberOf(value));
        DebugConsoleOutput("Pushing '%s' with keycode '%d' to mock input definition for player_id %d.\n", name,
                           int(code), player);
        list.push_back({name, code});
    });
    if (!failed) Input().mocks[player] = std::move(list);
}

void MakeDefaultInputDefinition()
{
    InputModule& m = Input();
    // A definition set by the game takes precedence over these keys.
    if (!m.definition.empty()) return;
    m.definition = {{"w", 87},     {"a", 65},      {"s", 83},    {"d", 68},    {"z", 90},    {"x", 88},
                    {"c", 67},     {"space", 32},  {"up", 38},   {"left", 37}, {"down", 40}, {"right", 39}};
    std::stable_sort(m.definition.begin(), m.definition.end(), compareInput);
    m.inputSize = (12 + 7) / 8;
}

const std::vector<InputEntry>& GetInputDefinition() { return Input().definition; }

void ClearInputDefinition()
{
    Input().definition.clear();
    Input().inputSize = 0;
}

uint8_t* PollInput()
{
    InputModule& m = Input();
    m.poll.SetSize(m.inputSize);
    uint8_t* bytes = m.poll.GetBuffer();
    // Needed because SetSize leaves old bytes when the size is unchanged. It also keeps the unused
    // bits of the last byte at zero.
    memset(bytes, 0, size_t(m.poll.GetSize()));
    int position = 0;
    for (const InputEntry& entry : m.definition) {
        const int width = InputBits(entry.code);
        // Stops before an entry that would not fit. With 2 bytes and position 8, a 9-bit axis
        // would need (8 + 9 + 7) / 8 = 3 bytes.
        if ((position + width + 7) / 8 > m.poll.GetSize()) break;
        WriteBits(bytes, position, width, ReadDevice(entry.code));
    }
    return bytes;
}

void CreateInputStruct(RValue* result, int player, bool useMock)
{
    InputModule& m = Input();
    // Created before the range check, so an invalid player still yields an empty struct.
    QXObjectBase* out = JS_NewPlainStruct(result);
    if (player < 0 || player >= m.players) {
        QXError("Input player_id %d is out of range.", player);
        return;
    }
    const uint8_t* now = m.current[size_t(player)]->GetBuffer();
    const uint8_t* before = m.previous[size_t(player)]->GetBuffer();
    const int size = m.current[size_t(player)]->GetSize();
    std::map<std::string, double> set;
    const auto put = [&](const std::string& key, double value) {
        auto found = set.find(key);
        // For a label with several codes the first non-zero value stays, while a zero is replaced
        // by the next one. With left on codes 37 and 65, holding either gives 1.
        if (found != set.end() && found->second != 0) return;
        set[key] = value;
        out->Add(key.c_str(), value, 0);
    };
    int position = 0;
    for (const InputEntry& entry : m.definition) {
        const int32_t code = entry.code;
        const int width = InputBits(code);
        if (code == kMouseRoomX || code == kMouseRoomY) {
            put(entry.name, double(float(int32_t(ReadBits(now, size, position, 32)))));
        } else if (code == kMouseWindowX || code == kMouseWindowY) {
            put(entry.name, double(ReadBits(now, size, position, 14)));
        } else if (IsTrigger(code)) {
            put(entry.name, double(float(ReadBits(now, size, position, 8)) / 250.0f));
        } else if (IsAxis(code)) {
            put(entry.name, double(float(ReadBits(now, size, position, 9)) / 500.0f * 2.0f - 1.0f));
        } else {
            // Both frames are read from the same bit offset, so the previous one needs its own
            // copy of the position, which the first read moves on.
            int at = position;
            const uint32_t down = ReadBits(now, size, position, width);
            const uint32_t was = ReadBits(before, size, at, width);
            put(entry.name, down);
            // Down now and up before gives pressed 1 and released 0. A key held through both
            // frames gives 0 for both.
            put(entry.name + "_pressed", down && !was ? 1 : 0);
            put(entry.name + "_released", !down && was ? 1 : 0);
        }
    }
    // Mock entries are read straight from the local devices, not from the committed buffers, and
    // their presses and releases come from the device functions.
    if (!useMock) return;
    auto mock = m.mocks.find(player);
    if (mock == m.mocks.end()) return;
    const auto setBools = [&](const std::string& name, bool down, bool pressed, bool released) {
        out->Add(name.c_str(), down, 0);
        out->Add((name + "_pressed").c_str(), pressed, 0);
        out->Add((name + "_released").c_str(), released, 0);
    };
    for (const InputEntry& entry : mock->second) {
        const int32_t code = entry.code;
        if (code >= 1 && code <= 5) {
            setBools(entry.name, IO_Button_Down(code, 0), IO_Button_Pressed(code, 0), IO_Button_Released(code, 0));
        } else if (IsGamepadCode(code)) {
            // Without a gamepad the label is left out rather than added as zero.
            if (!HasGamepad()) continue;
            const GamepadSource& g = m.gamepads;
            if (IsAxis(code)) {
                out->Add(entry.name.c_str(), double(g.axisValue ? g.axisValue(0, code) : 0.0f), 0);
            } else if (IsTrigger(code)) {
                out->Add(entry.name.c_str(), double(g.buttonValue ? g.buttonValue(0, code) : 0.0f), 0);
            } else {
                setBools(entry.name, g.buttonDown && g.buttonDown(0, code), g.buttonPressed && g.buttonPressed(0, code),
                         g.buttonReleased && g.buttonReleased(0, code));
            }
        } else if (code == kMouseRoomX || code == kMouseRoomY) {
            int x = 0, y = 0;
            GR_Window_Views_Convert(MousePosX[0], MousePosY[0], x, y, true);
            out->Add(entry.name.c_str(), double(code == kMouseRoomX ? x : y), 0);
        } else if (code == kMouseWindowX || code == kMouseWindowY) {
            out->Add(entry.name.c_str(), double(code == kMouseWindowX ? MousePosX[0] : MousePosY[0]), 0);
        } else {
            setBools(entry.name, IO_Key_Down(code), IO_Key_Pressed(code), IO_Key_Released(code));
        }
    }
}

// With 4 players and 2 bytes each, state and synced take 8 bytes, and player 3 starts at byte 6.
void InitInputBuffers(int players)
{
    InputModule& m = Input();
    m.players = std::max(players, 0);
    m.poll.SetSize(m.inputSize);
    Resize(m.current, m.players, m.inputSize);
    Resize(m.previous, m.players, m.inputSize);
    m.state.SetSize(m.players * m.inputSize);
    m.synced.SetSize(m.players * m.inputSize);
}

// The definition stays, as ClearInputDefinition is what drops it. With players at 0,
// CreateInputStruct refuses every id and a commit copies nothing.
void ResetInputBuffers()
{
    InputModule& m = Input();
    m.mocks.clear();
    m.current.clear();
    m.previous.clear();
    m.players = 0;
}

void CommitInputBuffer()
{
    InputModule& m = Input();
    const int size = m.inputSize;
    // Leaves everything as it was if the buffers are too short for the present definition, which
    // prevents reading past their end.
    if (m.state.GetSize() < m.players * size || m.synced.GetSize() < m.players * size) return;
    for (int i = 0; i < m.players; ++i) {
        if (m.previous[size_t(i)]->GetSize() != size || m.current[size_t(i)]->GetSize() != size) continue;
        // Previous is taken from state rather than from current, so bytes written through
        // GetInputState count as the last frame's input.
        memcpy(m.previous[size_t(i)]->GetBuffer(), m.state.GetBuffer() + i * size, size_t(size));
        memcpy(m.current[size_t(i)]->GetBuffer(), m.synced.GetBuffer() + i * size, size_t(size));
    }
    // Must come last, because the loop still needs the old state for the previous copies.
    memcpy(m.state.GetBuffer(), m.synced.GetBuffer(), size_t(m.players * size));
}

int GetInputSize() { return Input().inputSize; }
int GetInputPlayers() { return Input().players; }
InputBuffer& GetInputBuffer() { return Input().synced; }
InputBuffer& GetInputState() { return Input().state; }

} // namespace Rollback
