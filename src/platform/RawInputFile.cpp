/*
 * Records the keyboard and mouse state as one fixed-size snapshot per step, or reads such
 * snapshots back over the live state. IO_RawInput_Open picks the mode from the switches; after
 * that IO_Playback_Update or IO_Record is meant to run once per step on the one shared file
 * handle. The mode flags are separate from the handle: they stay set when the file fails to open,
 * is damaged or cannot be written, so a playback that lost its file still holds the input as it
 * was. IO_RawInput_Write and IO_RawInput_Apply share one table of offsets and must change
 * together.
 */
#include "platform/RawInputFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Console.h"
#include "core/RunSwitches.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/InputState.h"
#include "platform/InputString.h"
#include "platform/TouchTracking.h"

namespace {

constexpr int kRawSystemEvent = 75;

FILE* g_rawFile = nullptr;
bool g_rawPlaying = false;
bool g_rawRecording = false;
// Snapshots read since the file was opened, counted before each is checked, so the log numbers a
// damaged one from 1.
int64_t g_rawSteps = 0;

// Where playback left every device. The window's and the touches' events
// move the devices as they arrive, between steps; while a file is played
// they are not input, so each step puts the devices back first.
int32_t g_heldX[IO_MOUSE_DEVICES] = {};
int32_t g_heldY[IO_MOUSE_DEVICES] = {};

void HoldPositions()
{
    std::memcpy(g_heldX, MousePosX, sizeof g_heldX);
    std::memcpy(g_heldY, MousePosY, sizeof g_heldY);
}

void RestorePositions()
{
    // Goes through UpdateMousePos rather than writing the arrays, as applying a snapshot does for
    // device 0.
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) UpdateMousePos(d, g_heldX[d], g_heldY[d]);
}

// Field offsets of a snapshot.
constexpr size_t kLastChar = 0, kString = 4, kLastKey = 4104, kCurrentKey = 4108, kKeyDown = 4112,
                 kKeyReleased = 4368, kKeyPressed = 4624, kLastButton = 4880, kCurrentButton = 4920,
                 kButtonDown = 4960, kButtonReleased = 5010, kButtonPressed = 5060, kWheelUp = 5110,
                 kWheelDown = 5120, kMouseX = 5130, kMouseY = 5134;
// Ties the table to the file size: 5134 + 4 = 5138. Each offset is the one before plus that
// field's size, so a resized input array moves everything behind it; the string, for example,
// takes 4104 - 4 = 4100 bytes, which is 1025 words.
static_assert(kMouseY + 4 == kRawSnapshotSize);

void PutWord(uint8_t* at, uint32_t value)
{
    // Lowest byte first whatever the machine's own order: 0x11223344 is stored as 44 33 22 11.
    for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t GetWord(const uint8_t* at)
{
    // Each byte is widened before its shift, because shifting a promoted int by 24 could run into
    // the sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}
int32_t GetSigned(const uint8_t* at) { return int32_t(GetWord(at)); }

bool AllFlags(const uint8_t* at, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        if (at[i] > 1) return false;
    return true;
}

bool IsCharacter(uint32_t c) { return c <= 0x10FFFF; }

// What the runner itself can have written: flags 0 or 1, a current key and
// button numbers in range, a terminated string of characters.
bool Plausible(const uint8_t* in)
{
    if (!IsCharacter(GetWord(in + kLastChar))) return false;
    // The word after the last usable character must be 0; this keeps the length that
    // IO_RawInput_Apply counts at IO_STRING_MAX or below.
    if (GetWord(in + kString + 4 * IO_STRING_MAX) != 0) return false;
    for (int i = 0; i < IO_STRING_MAX; ++i)
        if (!IsCharacter(GetWord(in + kString + 4 * size_t(i)))) return false;
    // Compared as unsigned, so a negative number becomes a huge one and is refused by the same
    // test.
    if (GetWord(in + kCurrentKey) >= uint32_t(IO_KEY_COUNT)) return false;
    if (!AllFlags(in + kKeyDown, 3 * IO_KEY_COUNT)) return false;
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        if (GetWord(in + kLastButton + 4 * size_t(d)) > uint32_t(IO_MOUSE_BUTTONS)) return false;
        if (GetWord(in + kCurrentButton + 4 * size_t(d)) > uint32_t(IO_MOUSE_BUTTONS)) return false;
    }
    // Covers the button and wheel flags in one run, 5130 - 4960 = 170 bytes, which works only
    // while these fields lie side by side.
    return AllFlags(in + kButtonDown, kMouseX - kButtonDown);
}

void StopDamaged()
{
    DebugConsoleOutput("Input playback file is damaged at step %lld: playback stops\n", static_cast<long long>(g_rawSteps));
    std::fclose(g_rawFile);
    // With the handle null, later steps read nothing and keep the last good state; g_rawPlaying
    // stays true, so live input does not take over.
    g_rawFile = nullptr;
    const int map = CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped");
    CreateAsynEventWithDSMap(map, kRawSystemEvent);
}

} // namespace

void IO_RawInput_Write(uint8_t out[kRawSnapshotSize])
{
    PutWord(out + kLastChar, IO_LastChar);
    // Only the text up to its end: what an earlier, longer text left behind
    // the terminator is not input and would make equal states differ.
    bool ended = false;
    for (int i = 0; i <= IO_STRING_MAX; ++i) {
        // Once a terminator is seen, ended stays true and every later word is written as 0.
        ended = ended || IO_InputString[i] == 0;
        PutWord(out + kString + 4 * size_t(i), ended ? 0u : IO_InputString[i]);
    }
    PutWord(out + kLastKey, uint32_t(IO_LastKey));
    PutWord(out + kCurrentKey, uint32_t(IO_CurrentKey));
    std::memcpy(out + kKeyDown, IO_KeyDown, IO_KEY_COUNT);
    std::memcpy(out + kKeyReleased, IO_KeyReleased, IO_KEY_COUNT);
    std::memcpy(out + kKeyPressed, IO_KeyPressed, IO_KEY_COUNT);
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        PutWord(out + kLastButton + 4 * size_t(d), uint32_t(IO_LastButton[d]));
        PutWord(out + kCurrentButton + 4 * size_t(d), uint32_t(IO_CurrentButton[d]));
    }
    std::memcpy(out + kButtonDown, IO_ButtonDown, sizeof IO_ButtonDown);
    std::memcpy(out + kButtonReleased, IO_ButtonReleased, sizeof IO_ButtonReleased);
    std::memcpy(out + kButtonPressed, IO_ButtonPressed, sizeof IO_ButtonPressed);
    std::memcpy(out + kWheelUp, IO_WheelUp, sizeof IO_WheelUp);
    std::memcpy(out + kWheelDown, IO_WheelDown, sizeof IO_WheelDown);
    PutWord(out + kMouseX, uint32_t(MouseX));
    PutWord(out + kMouseY, uint32_t(MouseY));
}

bool IO_RawInput_Apply(const uint8_t in[kRawSnapshotSize])
{
    // The whole snapshot is checked before the first assignment, so a refused one leaves the state
    // untouched rather than half replaced.
    if (!Plausible(in)) return false;
    IO_LastChar = GetWord(in + kLastChar);
    int length = 0;
    for (int i = 0; i <= IO_STRING_MAX; ++i) {
        IO_InputString[i] = IO_WorkingString[i] = GetWord(in + kString + 4 * size_t(i));
        // Counts only the unbroken run from the start: for a, b, 0, c it reaches 2 and stays
        // there, since at index 3 length no longer equals i. The loop below then clears the c.
        if (IO_InputString[i] && length == i) ++length;
    }
    // The string ends at its first terminator.
    for (int i = length; i <= IO_STRING_MAX; ++i) IO_InputString[i] = IO_WorkingString[i] = 0;
    IO_String_Curr = length;
    IO_LastKey = GetSigned(in + kLastKey);
    IO_CurrentKey = GetSigned(in + kCurrentKey);
    std::memcpy(IO_KeyDown, in + kKeyDown, IO_KEY_COUNT);
    std::memcpy(IO_KeyReleased, in + kKeyReleased, IO_KEY_COUNT);
    std::memcpy(IO_KeyPressed, in + kKeyPressed, IO_KEY_COUNT);
    for (int d = 0; d < IO_MOUSE_DEVICES; ++d) {
        IO_LastButton[d] = GetSigned(in + kLastButton + 4 * size_t(d));
        IO_CurrentButton[d] = GetSigned(in + kCurrentButton + 4 * size_t(d));
    }
    std::memcpy(IO_ButtonDown, in + kButtonDown, sizeof IO_ButtonDown);
    std::memcpy(IO_ButtonReleased, in + kButtonReleased, sizeof IO_ButtonReleased);
    std::memcpy(IO_ButtonPressed, in + kButtonPressed, sizeof IO_ButtonPressed);
    std::memcpy(IO_WheelUp, in + kWheelUp, sizeof IO_WheelUp);
    std::memcpy(IO_WheelDown, in + kWheelDown, sizeof IO_WheelDown);
    // Through the device position too: mouse_x reads device 0's.
    UpdateMousePos(0, GetSigned(in + kMouseX), GetSigned(in + kMouseY));
    return true;
}

void IO_RawInput_Close()
{
    if (g_rawFile) std::fclose(g_rawFile);
    g_rawFile = nullptr;
    g_rawPlaying = g_rawRecording = false;
}

void IO_RawInput_Open()
{
    IO_RawInput_Close();
    g_rawSteps = 0;
    const RunnerSwitches& s = g_Switches;
    if (s.playback && !s.playbackFile.empty()) {
        g_rawPlaying = true;
        // Taken before the file is opened, so even a playback whose file is missing has positions
        // to put back at each step.
        HoldPositions();
        g_rawFile = std::fopen(s.playbackFile.c_str(), "rb");
        if (!g_rawFile)
            DebugConsoleOutput("Unable to open input playback file %s (%s)\n", s.playbackFile.c_str(), std::strerror(errno));
    } else if (s.recording && !s.recordFile.empty()) {
        g_rawRecording = true;
        // Appending whole snapshots: a run cut short leaves every step it
        // finished readable.
        g_rawFile = std::fopen(s.recordFile.c_str(), "w+b");
        if (!g_rawFile)
            DebugConsoleOutput("Unable to open input record file %s (%s)\n", s.recordFile.c_str(), std::strerror(errno));
    }
    // Must come before the first read or write on the stream. Without a buffer, each snapshot goes
    // to the system as it is written.
    if (g_rawFile) std::setvbuf(g_rawFile, nullptr, _IONBF, 0);
}

bool IO_RawInput_Playing() { return g_rawPlaying; }
bool IO_RawInput_Recording() { return g_rawRecording; }

void IO_Playback_Update()
{
    // Has to precede the snapshot, which carries a position for device 0 only; the other devices
    // keep what is restored here.
    RestorePositions();
    uint8_t snapshot[kRawSnapshotSize];
    // A last snapshot cut short is no snapshot: the file has ended.
    if (g_rawFile && std::fread(snapshot, 1, sizeof snapshot, g_rawFile) == sizeof snapshot) {
        ++g_rawSteps;
        if (!IO_RawInput_Apply(snapshot)) StopDamaged();
    }
    // Saves the position just applied, or the restored ones again if nothing was read, for the
    // start of the next step.
    HoldPositions();
}

void IO_Record()
{
    if (!g_rawFile || !g_rawRecording) return;
    uint8_t snapshot[kRawSnapshotSize];
    IO_RawInput_Write(snapshot);
    if (std::fwrite(snapshot, 1, sizeof snapshot, g_rawFile) != sizeof snapshot || std::fflush(g_rawFile) != 0) {
        // The message comes before fclose, which could change errno. Clearing the handle makes
        // later calls return at once, so the failure is logged a single time.
        DebugConsoleOutput("Unable to write input record file (%s): recording stops\n", std::strerror(errno));
        std::fclose(g_rawFile);
        g_rawFile = nullptr;
    }
}
