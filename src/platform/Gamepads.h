// The five gamepad slots game code reads: slot 0 is the arcade controller,
// whose button presses arrive as state bits; slots 1-4 are the system's
// game controllers (GamepadControllers.h), assigned to the lowest free slot
// as they join. The input step copies the readings in once per frame, so a
// button's pressed and released states last exactly one frame.
#pragma once

#include <cstdint>
#include <string>

#include "core/RValue.h"

struct SGamepadMapping;

// Bits of a translated button or axis index.
constexpr int32_t kPadOtherKind = 0x1000;  // a button query reads an axis, an axis query a button
constexpr int32_t kPadNegative = 0x2000;   // with kPadOtherKind on a button query: the axis's negative half
constexpr int32_t kPadSpare = 0x4000;
constexpr int32_t kPadInverted = 0x8000;   // on an axis query: the axis turned round

constexpr int kGamepadSlots = 5;

class QBGamePad {
public:
    QBGamePad(int buttons, int axes);
    ~QBGamePad();
    QBGamePad(const QBGamePad&) = delete;
    QBGamePad& operator=(const QBGamePad&) = delete;

    void Clear();
    void SetConnected(bool connected);
    void SetDeviceId(const char* text);
    void UpdateCounts(int buttons, int axes);
    void Update(const float* buttons, const float* axes);

    int ButtonCount() const { return m_connected ? m_buttonCount : 0; }
    int AxisCount() const { return m_connected ? m_axisCount : 0; }
    int HatCount() const { return m_connected ? m_hatCount : 0; }
    float ButtonValue(int index) const;
    bool ButtonDown(int index) const;
    bool ButtonPressed(int index) const;
    bool ButtonReleased(int index) const;
    float AxisValue(int index) const;
    int HatValue(int index) const;
    void SetColour(int) {}
    void SetMotorSpeeds(float left, float right);
    RValue* GetOption(const char* name);
    bool SetOption(const char* name, const RValue& value);

    void AddMapping(const char* text);
    void RemoveMapping();
    // Null when the slot has no mapping.
    const SGamepadMapping* Mapping() const { return m_mapping; }
    const char* GetGuid() const { return m_guid.empty() ? nullptr : m_guid.c_str(); }

    // A recording's view of the slot: its connection, kind, counts and both
    // histories (buttons now, buttons before, axes now, axes before). Restore
    // refuses counts a slot cannot have.
    struct Snapshot {
        int32_t connected = 0, kind = 0, buttons = 0, axes = 0;
        float values[2 * 26 + 2 * 4] = {};
    };
    void Save(Snapshot& out) const;
    bool Restore(const Snapshot& in);

    bool connected() const { return m_connected; }
    const char* description() const { return m_description; }
    float threshold = 0.5f;
    float deadZone = 0.0f;
    float motorLeft = 0.0f, motorRight = 0.0f;

    // Which system controller holds the slot (-1 none), its kind, and its
    // GUID as the back end names it (empty when it has none).
    int64_t controller = -1;
    int32_t kind = 0;
    std::string m_guid;

private:
    float Button(const float* values, int index) const;
    void DropMapping();

    bool m_connected = false;
    int m_buttonCount = 0, m_axisCount = 0, m_hatCount = 0;
    float* m_previousButtons = nullptr;
    float* m_buttons = nullptr;
    float* m_axes = nullptr;
    float* m_previousAxes = nullptr;
    SGamepadMapping* m_mapping = nullptr;
    char m_description[512] = {};
};

// The slot table.
int GamepadCount();
QBGamePad* Gamepad(int slot);
void SetGamePadCount(int count);

// Life cycle: slots made when the game is prepared, read once per frame by
// the input update, gone at game end; a restart tells game code again of
// every connected pad.
void GamepadInitM();
void GamepadUpdateM();
void GamepadQuitM();
void GamePadRestart();
inline int GamepadSupportedM() { return 1; }

// A script constant (32769..32788) as a slot's button or axis index; codes
// below 32768 pass unchanged, others give -1.
int32_t TranslateGamepadButtonM(int slot, int32_t code);
int32_t TranslateGamepadAxisM(int slot, int32_t code);

// The arcade controller's state bits, pressed or released.
void ArcadeSetButtonState(int bit, bool pressed);
