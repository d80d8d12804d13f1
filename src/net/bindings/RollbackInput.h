// Rollback input: the input definition (named key codes), the packing of
// the local device's state into a few bytes per player, the runner-side
// buffers of those bytes, and the struct game code reads back from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class QXObjectBase;

namespace Rollback {

// Key codes with a packing of their own.
constexpr int32_t kGamepadFirst = 32769;
constexpr int32_t kGamepadTriggerL = 32775;
constexpr int32_t kGamepadTriggerR = 32776;
constexpr int32_t kGamepadAxisFirst = 32785;
constexpr int32_t kGamepadLast = 32788;
constexpr int32_t kMouseRoomX = 40960;
constexpr int32_t kMouseRoomY = 40961;
constexpr int32_t kMouseWindowX = 40962;
constexpr int32_t kMouseWindowY = 40963;
constexpr int32_t kWheelUp = 40964;
constexpr int32_t kWheelDown = 40965;
// What one player's input may take in the session's input record.
constexpr int kMaxInputBytes = 30;

struct InputEntry {
    std::string name;
    int32_t code;
};

// Bits an entry of this key code takes.
int InputBits(int32_t code);

// The gamepads as rollback input reads them (slot 0 only). The platform
// hands over its gamepads here; until it does there is no slot and every
// gamepad entry reads 0.
struct GamepadSource {
    int (*slotCount)() = nullptr;
    bool (*buttonDown)(int slot, int32_t code) = nullptr;
    bool (*buttonPressed)(int slot, int32_t code) = nullptr;
    bool (*buttonReleased)(int slot, int32_t code) = nullptr;
    float (*buttonValue)(int slot, int32_t code) = nullptr;  // 0 to 1
    float (*axisValue)(int slot, int32_t code) = nullptr;    // -1 to 1
};
void SetGamepadSource(const GamepadSource& source);

class InputBuffer {
public:
    InputBuffer() = default;
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;
    void SetSize(int n);
    uint8_t* GetBuffer() { return m_bytes.data(); }
    int GetSize() const { return int(m_bytes.size()); }

private:
    std::vector<uint8_t> m_bytes;
};

bool compareInput(const InputEntry& a, const InputEntry& b);

// Replaces the definition with the variables of a struct or instance.
void SetInputDefinition(QXObjectBase* definition);
void SetMockInputDefinition(int player, QXObjectBase* definition);
void MakeDefaultInputDefinition();
const std::vector<InputEntry>& GetInputDefinition();
// Forgets the definition (a new game's start).
void ClearInputDefinition();

// The poll buffer, filled from the local device.
uint8_t* PollInput();
// A new struct of the player's input; useMock: the session is a sync test.
void CreateInputStruct(RValue* result, int player, bool useMock);

void InitInputBuffers(int players);
void ResetInputBuffers();
void CommitInputBuffer();
int GetInputSize();
int GetInputPlayers();
// The synchronised input (every player's bytes of the frame to simulate).
InputBuffer& GetInputBuffer();
// Every player's bytes of the last committed frame.
InputBuffer& GetInputState();

} // namespace Rollback
