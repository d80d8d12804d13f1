/*
 * Keeps a table of heap-allocated pads, refreshes them once per GamepadUpdateM and answers button
 * and axis queries from the copies they hold. Slot 0 takes its values from two arcade arrays that
 * ArcadeSetButtonState changes between updates, while slots 1 to 4 are matched by controller id to
 * the system's list after it is polled. A pad holds its current and previous values, and presses
 * and releases come from comparing the two. Script constants are first turned into indices by the
 * two translate functions, which depend on the slot's kind. GamepadInitM has to fill the table
 * before an update does any work, and GamepadQuitM empties it again.
 */
#include "platform/Gamepads.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/GamepadControllers.h"
#include "platform/GamepadMapping.h"
#include "platform/PlatformDevice.h"

namespace {

constexpr int kPadSystemEvent = 75;
constexpr int kArcadeButtons = 8;
constexpr int kArcadeAxes = 2;
constexpr int kStandardButtons = 21;

// The slots own their pads; a process whose last game never reached its
// quit still frees them when it exits.
struct PadSlots : std::vector<QBGamePad*> {
    ~PadSlots()
    {
        for (QBGamePad* pad : *this) delete pad;
    }
};
PadSlots g_padSlots;
float g_arcadeButtons[kArcadeButtons];
// Running sums of the held directions, not the last state: opposite directions cancel out.
float g_arcadeAxes[kArcadeAxes];

// Gives -1 for a pad that is not in the table, so a pad must be stored in its slot before its
// connection changes or the event carries the wrong index.
int SlotIndex(const QBGamePad* pad)
{
    for (size_t i = 0; i < g_padSlots.size(); ++i)
        if (g_padSlots[i] == pad) return int(i);
    return -1;
}

void Discovery(const char* what, int slot)
{
    const int map = CreateDsMap(2, "event_type", 0.0, what, "pad_index", double(slot), static_cast<const char*>(nullptr));
    CreateAsynEventWithDSMap(map, kPadSystemEvent);
}

// The trailing parentheses zero the array. A count of 0 gives null, which is why the copies
// elsewhere test the count first.
float* NewValues(int count) { return count > 0 ? new float[count]() : nullptr; }

// Keeps the common front part: going from 8 to 21 values copies 8 and leaves 13 at zero, going
// from 21 to 8 drops the last 13. A new count of 0 leaves the pointer null.
void ResizeValues(float*& values, int oldCount, int newCount)
{
    float* grown = NewValues(newCount);
    if (values && grown) std::memcpy(grown, values, sizeof(float) * size_t(std::min(oldCount, newCount)));
    delete[] values;
    values = grown;
}

// The null test matters because SetGamePadCount can lengthen the table with empty entries.
bool IsSystemSlot(int slot) { return slot >= 1 && slot <= 4 && slot < int(g_padSlots.size()) && g_padSlots[slot]; }

// Disconnecting through SetConnected also zeroes both histories, so no button stays held in the
// freed slot. Kind 0 makes the translate functions refuse script constants.
void ReleasePad(QBGamePad& pad)
{
    pad.kind = 0;
    pad.SetDeviceId("");
    pad.m_guid.clear();
    pad.SetConnected(false);
    pad.controller = -1;
}

// Finds the slot among 1-4 a controller has, or gives it the lowest free one.
QBGamePad* SlotFor(const SystemController& c)
{
    // The whole range is searched for an existing match before a free slot is considered;
    // otherwise a controller in slot 3 would move to slot 1 as soon as that became free.
    for (int s = 1; s <= 4; ++s)
        if (IsSystemSlot(s) && g_padSlots[s]->connected() && g_padSlots[s]->controller == c.id) return g_padSlots[s];
    for (int s = 1; s <= 4; ++s) {
        if (!IsSystemSlot(s) || g_padSlots[s]->connected()) continue;
        // The id is written while the pad still counts as free. The caller connects it in the same
        // pass, before the next controller looks for a slot.
        g_padSlots[s]->controller = c.id;
        return g_padSlots[s];
    }
    return nullptr;
}

void UpdateSystemControllers()
{
    const int count = Controllers_Count();
    if (g_padSlots.size() >= 2) {
        for (int i = 0; i < count; ++i) {
            SystemController& c = *Controllers_At(i);
            QBGamePad* pad = SlotFor(c);
            // With all four slots taken, a further controller is passed over and tried again on
            // the next update.
            if (!pad) continue;
            Controllers_InstallPause(i);
            const float pause = Controllers_TakePause(i) ? 1.0f : 0.0f;
            // Read before SetConnected changes it, so the name and GUID are set once per
            // connection.
            const bool joined = !pad->connected();
            pad->kind = int32_t(c.kind);
            if (c.kind == ControllerKind::Extended) {
                // The counts come before Update, which copies as many floats as the counts say
                // from the controller's arrays.
                pad->UpdateCounts(kControllerButtons, kControllerAxes);
                if (joined) {
                    pad->SetDeviceId(c.description[0] ? c.description : "Extended Controller");
                    pad->m_guid = c.guid;
                    pad->SetConnected(true);
                }
                pad->Update(c.buttons, c.axes);
            } else if (c.kind == ControllerKind::Standard) {
                // The count matches the local array below, so Update reads exactly 21 floats. The
                // axis arrays are released, as this kind reports no axes.
                pad->UpdateCounts(kStandardButtons, 0);
                if (joined) {
                    pad->SetDeviceId(c.description[0] ? c.description : "Standard Controller");
                    pad->m_guid = c.guid;
                    pad->SetConnected(true);
                }
                // A standard pad has no menu button: its pause press stands in.
                float buttons[kStandardButtons];
                std::memcpy(buttons, c.buttons, sizeof buttons);
                // Index 6 is what TranslateGamepadButtonM gives for 32778. The write goes to a
                // local copy, so the controller's own readings stay as they were.
                buttons[6] = pause;
                pad->Update(buttons, nullptr);
            } else if (joined) {
                pad->SetDeviceId("Unrecognised Controller");
                pad->m_guid = c.guid;
                pad->SetConnected(true);
            }
        }
    }
    // Pads whose controller left the system's list.
    for (int s = 1; s <= 4; ++s) {
        // This runs after the assignments, so a slot freed here is first offered on the next
        // update.
        if (!IsSystemSlot(s) || !g_padSlots[s]->connected()) continue;
        if (!Controllers_Find(g_padSlots[s]->controller)) ReleasePad(*g_padSlots[s]);
    }
}

} // namespace

QBGamePad::QBGamePad(int buttons, int axes)
    : m_buttonCount(buttons > 0 ? buttons : 0), m_axisCount(axes > 0 ? axes : 0)
{
    m_previousButtons = NewValues(m_buttonCount);
    m_buttons = NewValues(m_buttonCount);
    m_axes = NewValues(m_axisCount);
    m_previousAxes = NewValues(m_axisCount);
    Clear();
}

QBGamePad::~QBGamePad()
{
    DropMapping();
    delete[] m_previousButtons;
    delete[] m_buttons;
    delete[] m_axes;
    delete[] m_previousAxes;
}

void QBGamePad::Clear()
{
    if (m_buttonCount) {
        std::memset(m_buttons, 0, sizeof(float) * size_t(m_buttonCount));
        std::memset(m_previousButtons, 0, sizeof(float) * size_t(m_buttonCount));
    }
    if (m_axisCount) {
        std::memset(m_axes, 0, sizeof(float) * size_t(m_axisCount));
        std::memset(m_previousAxes, 0, sizeof(float) * size_t(m_axisCount));
    }
}

// The event is posted on a change only, so repeating a state is silent. Disconnecting clears the
// values even when the pad was already disconnected.
void QBGamePad::SetConnected(bool connected)
{
    if (connected != m_connected) {
        m_connected = connected;
        Discovery(connected ? "gamepad discovered" : "gamepad lost", SlotIndex(this));
    }
    if (!m_connected) Clear();
}

void QBGamePad::SetDeviceId(const char* text)
{
    if (!text || std::strcmp(text, m_description) == 0) return;
    // At most 511 characters are kept; the last byte is set by hand because strncpy adds no
    // terminator when the text fills the space.
    std::strncpy(m_description, text, sizeof m_description - 1);
    m_description[sizeof m_description - 1] = '\0';
}

// Both histories are resized together, since Update swaps their pointers and relies on equal
// lengths.
void QBGamePad::UpdateCounts(int buttons, int axes)
{
    if (buttons < 0) buttons = 0;
    if (axes < 0) axes = 0;
    if (buttons != m_buttonCount) {
        ResizeValues(m_buttons, m_buttonCount, buttons);
        ResizeValues(m_previousButtons, m_buttonCount, buttons);
        m_buttonCount = buttons;
    }
    if (axes != m_axisCount) {
        ResizeValues(m_axes, m_axisCount, axes);
        ResizeValues(m_previousAxes, m_axisCount, axes);
        m_axisCount = axes;
    }
}

void QBGamePad::Update(const float* buttons, const float* axes)
{
    // The swap makes the last current values the previous ones without allocating. The arrays that
    // are now current hold older data, so they are refilled from the previous ones first; a null
    // argument therefore means "unchanged". With button 0 at 1, Update(nullptr, nullptr) leaves 1
    // in both histories and ButtonPressed(0) is false.
    std::swap(m_previousButtons, m_buttons);
    std::swap(m_previousAxes, m_axes);
    if (m_buttonCount) std::memcpy(m_buttons, m_previousButtons, sizeof(float) * size_t(m_buttonCount));
    if (m_axisCount) std::memcpy(m_axes, m_previousAxes, sizeof(float) * size_t(m_axisCount));
    if (buttons && m_buttonCount) std::memcpy(m_buttons, buttons, sizeof(float) * size_t(m_buttonCount));
    if (axes && m_axisCount) std::memcpy(m_axes, axes, sizeof(float) * size_t(m_axisCount));
}

// A button's value from one of the two histories; an axis read as a button
// gives its half beyond the dead zone.
float QBGamePad::Button(const float* values, int index) const
{
    if (index < 0) return 0.0f;
    if (index & kPadOtherKind) {
        // Index 0x3001 is the negative half of axis 1: at -0.7 with a dead zone of 0.2 it gives
        // 0.7, at +0.7 it gives 0. The value is not rescaled as in AxisValue.
        const int axis = index & ~(kPadOtherKind | kPadNegative | kPadSpare);
        if (axis >= m_axisCount) return 0.0f;
        // The history passed in picks the matching axis history, so edge tests work for axes too;
        // values must be one of the pad's two button arrays.
        const float v = (values == m_buttons ? m_axes : m_previousAxes)[axis];
        if (index & kPadNegative) return v < -deadZone ? std::fabs(v) : 0.0f;
        return v > deadZone ? v : 0.0f;
    }
    const int plain = index & ~(kPadNegative | kPadSpare);
    return plain < m_buttonCount ? values[plain] : 0.0f;
}

float QBGamePad::ButtonValue(int index) const { return Button(m_buttons, index); }
bool QBGamePad::ButtonDown(int index) const { return ButtonValue(index) >= threshold; }

bool QBGamePad::ButtonPressed(int index) const
{
    // With a threshold of 0.5, going from 0.2 to 0.6 is a press until the next Update. Both sides
    // use the present threshold, so changing it alone creates no edge.
    return Button(m_buttons, index) >= threshold && Button(m_previousButtons, index) < threshold;
}

bool QBGamePad::ButtonReleased(int index) const
{
    return Button(m_buttons, index) < threshold && Button(m_previousButtons, index) >= threshold;
}

float QBGamePad::AxisValue(int index) const
{
    if (index < 0) return 0.0f;
    if (index & kPadOtherKind) {
        const int button = index & ~(kPadOtherKind | kPadNegative | kPadSpare | kPadInverted);
        // The inverted bit has no effect on a button read as an axis.
        return button < m_buttonCount ? m_buttons[button] : 0.0f;
    }
    const int axis = index & ~(kPadNegative | kPadSpare | kPadInverted);
    if (axis >= m_axisCount) return 0.0f;
    float v = m_axes[axis];
    const float d = deadZone;
    // Rescales so that output starts at 0 on the edge of the dead zone and still reaches 1: with
    // 0.2, an input of -0.6 gives -(0.6 - 0.2) / 0.8 = -0.5. A dead zone of 1 or more is handled
    // apart to avoid dividing by zero.
    if (d > 0.0f) {
        const float magnitude = std::fabs(v);
        if (magnitude < d) v = 0.0f;
        else if (d >= 1.0f) v = v < 0.0f ? -1.0f : 1.0f;
        else v = (v < 0.0f ? -1.0f : 1.0f) * (magnitude - d) / (1.0f - d);
    }
    return (index & kPadInverted) ? -v : v;
}

int QBGamePad::HatValue(int) const { return 0; }  // no pad here has hats

// Clamps to 0..1, so 1.7 becomes 1; NaN becomes 0.
void QBGamePad::SetMotorSpeeds(float left, float right)
{
    motorLeft = std::fmin(std::fmax(left, 0.0f), 1.0f);
    motorRight = std::fmin(std::fmax(right, 0.0f), 1.0f);
    if (std::isnan(left)) motorLeft = 0.0f;
    if (std::isnan(right)) motorRight = 0.0f;
}

// The platform creates no options.
RValue* QBGamePad::GetOption(const char*) { return nullptr; }
bool QBGamePad::SetOption(const char*, const RValue&) { return false; }

void QBGamePad::DropMapping()
{
    // A mapping in the hardware list belongs to that list, so the slot just lets go of it.
    if (m_mapping && !m_mapping->inList) delete m_mapping;
    m_mapping = nullptr;
}

void QBGamePad::AddMapping(const char* text)
{
    // The old mapping goes before the text is parsed, so text must not point into it. Text that
    // cannot be parsed leaves the slot with no mapping, and null is passed on.
    DropMapping();
    m_mapping = SGamepadMapping::CreateFromString(text);
    Platform_ApplyGamepadMapping(controller, m_mapping);
}

void QBGamePad::RemoveMapping()
{
    DropMapping();
    Platform_ApplyGamepadMapping(controller, nullptr);
}

void QBGamePad::Save(Snapshot& out) const
{
    out.connected = m_connected ? 1 : 0;
    out.kind = kind;
    out.buttons = m_buttonCount;
    out.axes = m_axisCount;
    // Values are packed by the actual counts: with 2 buttons the axes start at index 4. Restore
    // has to read the same layout.
    float* at = out.values;
    const size_t b = size_t(m_buttonCount), a = size_t(m_axisCount);
    if (b) std::memcpy(at, m_buttons, b * sizeof(float)), std::memcpy(at + b, m_previousButtons, b * sizeof(float));
    at += 2 * b;
    if (a) std::memcpy(at, m_axes, a * sizeof(float)), std::memcpy(at + a, m_previousAxes, a * sizeof(float));
}

bool QBGamePad::Restore(const Snapshot& in)
{
    // All checks come before the first change, so a refused snapshot leaves the pad as it was.
    if (in.buttons < 0 || in.buttons > kControllerButtons || in.axes < 0 || in.axes > kControllerAxes) return false;
    if (in.kind < 0 || in.kind > 2 || (in.connected != 0 && in.connected != 1)) return false;
    kind = in.kind;
    UpdateCounts(in.buttons, in.axes);
    const float* at = in.values;
    const size_t b = size_t(m_buttonCount), a = size_t(m_axisCount);
    if (b) std::memcpy(m_buttons, at, b * sizeof(float)), std::memcpy(m_previousButtons, at + b, b * sizeof(float));
    at += 2 * b;
    if (a) std::memcpy(m_axes, at, a * sizeof(float)), std::memcpy(m_previousAxes, at + a, a * sizeof(float));
    // Sets the flag directly, because SetConnected(false) would clear the histories just copied
    // in.
    if ((in.connected != 0) != m_connected) {
        m_connected = in.connected != 0;
        Discovery(m_connected ? "gamepad discovered" : "gamepad lost", SlotIndex(this));
    }
    return true;
}

int GamepadCount() { return int(g_padSlots.size()); }
QBGamePad* Gamepad(int slot) { return slot >= 0 && slot < int(g_padSlots.size()) ? g_padSlots[slot] : nullptr; }

// Shrinking deletes the surplus pads without a "gamepad lost" event; growing adds null entries
// that the caller must fill.
void SetGamePadCount(int count)
{
    DebugConsoleOutput("Attempting to set gamepadcount to %d\n", count);
    if (count < 0) count = 0;
    if (count == int(g_padSlots.size())) return;
    for (size_t i = size_t(count); i < g_padSlots.size(); ++i) delete g_padSlots[i];
    g_padSlots.resize(size_t(count), nullptr);
}

void GamepadInitM()
{
    // Frees the pads of an earlier run, so calling this twice does not leak.
    GamepadQuitM();
    std::memset(g_arcadeButtons, 0, sizeof g_arcadeButtons);
    std::memset(g_arcadeAxes, 0, sizeof g_arcadeAxes);
    SetGamePadCount(kGamepadSlots);
    g_padSlots[0] = new QBGamePad(kArcadeButtons, kArcadeAxes);
    for (int s = 1; s < kGamepadSlots; ++s) g_padSlots[s] = new QBGamePad(kControllerButtons, kControllerAxes);
    for (QBGamePad* pad : g_padSlots) pad->SetConnected(false);
    Platform_OpenGamepads();
}

void GamepadUpdateM()
{
    if (g_padSlots.empty()) return;
    g_padSlots[0]->Update(g_arcadeButtons, g_arcadeAxes);
    // Polling comes first so that the slots are filled from this frame's readings.
    Platform_PollGamepads();
    UpdateSystemControllers();
}

void GamepadQuitM()
{
    for (QBGamePad* pad : g_padSlots) delete pad;
    g_padSlots.clear();
}

void GamePadRestart()
{
    for (size_t s = 0; s < g_padSlots.size(); ++s)
        if (g_padSlots[s] && g_padSlots[s]->connected()) Discovery("gamepad discovered", int(s));
}

int32_t TranslateGamepadButtonM(int slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot == 0) {
        if (code >= 32769 && code <= 32776) return code - 32769;
        return -1;
    }
    // Kind 0 is what a released slot has, so its constants give -1.
    if (!IsSystemSlot(slot) || g_padSlots[slot]->kind == 0) return -1;
    const bool extended = g_padSlots[slot]->kind == 2;
    switch (code) {
    case 32769: return 11;
    case 32770: return 12;
    case 32771: return 13;
    case 32772: return 14;
    case 32773: return 15;
    case 32774: return 16;
    // Indices 21 and 22 lie past a standard pad's 21 buttons. Others past the end, such as 25, are
    // returned for both kinds and read as 0 there.
    case 32775: return extended ? 21 : -1;
    case 32776: return extended ? 22 : -1;
    case 32777: return 25;
    case 32778: return 6;
    // The targets do not follow the order of the codes (32779 gives 24, 32780 gives 23), so this
    // cannot become a plain offset.
    case 32779: return 24;
    case 32780: return 23;
    case 32781: return 17;
    case 32782: return 18;
    case 32783: return 19;
    case 32784: return 20;
    default: return -1;
    }
}

int32_t TranslateGamepadAxisM(int slot, int32_t code)
{
    if (code < 32768) return code;
    if (slot == 0) {
        if (code == 32785) return 0;
        // Bit 1 adds 1 to arcade axis 1, and the inverted flag makes AxisValue report it as -1.
        if (code == 32786) return 1 | kPadInverted;
        return -1;
    }
    if (!IsSystemSlot(slot) || g_padSlots[slot]->kind != 2) return -1;
    if (code >= 32785 && code <= 32788) return code - 32785;
    return -1;
}

// Takes one bit per call; a combined mask matches no case. Axes add on press and subtract on
// release, so each press needs exactly one release. A press and release between two updates leaves
// no trace.
void ArcadeSetButtonState(int bit, bool pressed)
{
    const float value = pressed ? 1.0f : 0.0f;
    const float step = pressed ? 1.0f : -1.0f;
    switch (bit) {
    case 1: g_arcadeAxes[1] += step; break;
    case 2: g_arcadeAxes[0] += step; break;
    case 4: g_arcadeAxes[1] -= step; break;
    case 8: g_arcadeAxes[0] -= step; break;
    case 16: g_arcadeButtons[2] = value; break;
    case 32: g_arcadeButtons[0] = value; break;
    case 64: g_arcadeButtons[3] = value; break;
    case 128: g_arcadeButtons[1] = value; break;
    case 256: g_arcadeButtons[4] = value; break;
    case 512: g_arcadeButtons[5] = value; break;
    case 1024: g_arcadeButtons[6] = value; break;
    case 2048: g_arcadeButtons[7] = value; break;
    default: break;
    }
}
