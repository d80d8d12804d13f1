/*
 * Records input by copying the state arrays the step has just filled into a growing buffer, and
 * replays it by writing the saved values back into those same arrays. Once per step Update passes
 * control to the frame writer or the frame reader, and the start methods refuse to run both at
 * once. Frames carry no tags or lengths, so the two must handle the same fields in the same order
 * under the same flags. A recording has to be loaded before playback has anything to read, and
 * loading also sets the random generator.
 */
#include "platform/InputSink.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/Random.h"
#include "data/Buffer.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "platform/Gamepads.h"
#include "platform/InputState.h"
#include "platform/InputString.h"

namespace {

// Subtype of the system's asynchronous events.
constexpr int kSystemEvent = 75;
// A recording's header: version, seed, index, 16 state words, reserved,
// frame count, flags, then the label.
constexpr int32_t kFrameCountOffset = 80;
// Playback stops when fewer bytes than this are left.
constexpr uint32_t kPlaybackTail = 16;

// The all-devices bit wins when both mouse bits are set; with neither the count is 0 and a frame
// holds no mouse data.
int DeviceCount(int32_t flags)
{
    if (flags & kInputSinkAllDevices) return IO_MOUSE_DEVICES;
    return (flags & kInputSinkDevice0) ? 1 : 0;
}

// Reads a run of 32-bit values; false, reading no further, at the end.
struct FrameReader {
    // Failure sticks: once one read fails, ok stays false and every later value is 0, so a caller
    // can read a whole group and test ok once afterwards.
    IBuffer& b;
    bool ok = true;
    int32_t S32()
    {
        int32_t v = 0;
        if (ok && !b.ReadS32(&v)) ok = false;
        return ok ? v : 0;
    }
    uint32_t U32() { return uint32_t(S32()); }
    // Any nonzero value becomes 1, so the state arrays receive only 0 or 1 whatever the recording
    // holds.
    uint8_t Flag() { return S32() != 0 ? 1 : 0; }
};

} // namespace

cInputSink* pInputSink = new cInputSink;

cInputSink::cInputSink() = default;
cInputSink::~cInputSink() { Reset(); }

// Safe to repeat, since deleting null does nothing and each pointer is nulled afterwards. IO_Quit
// and the destructor both come through here.
void cInputSink::Reset()
{
    delete m_record;
    delete m_playback;
    m_record = m_playback = nullptr;
    if (m_label) MemoryManager::Free(m_label);
    m_label = nullptr;
    m_frameCount = m_frameCountPosition = m_playbackSize = m_flags = m_lastStringLength = 0;
    m_playing = m_recording = false;
}

void cInputSink::StartRecording(int32_t flags)
{
    if (m_playing) return (void)DebugConsoleOutput("Input already playing back, can't record\n");
    if (m_recording) return (void)DebugConsoleOutput("Input already recording, can't record\n");
    // A buffer left by a failed save still blocks a new recording until a later save succeeds or
    // Reset drops it.
    if (m_record) return (void)DebugConsoleOutput("Record buffer already set, can't record\n");
    m_record = new IBuffer(1024, eBuffer_Format_Grow, 1);
    m_recording = true;
    m_flags = flags;
    m_frameCount = 0;
    RndState rnd;
    GetRndState(&rnd);
    m_record->WriteS32(kInputSinkVersion);
    m_record->WriteU32(rnd.seed);
    m_record->WriteU32(rnd.index);
    for (uint32_t word : rnd.state) m_record->WriteU32(word);
    m_record->WriteS32(m_reserved);
    // The count is not known yet, so a zero is written here and SaveRecording patches it. Up to
    // this point the header takes 4 + 4 + 4 + 16 * 4 + 4 = 80 bytes.
    m_frameCountPosition = int32_t(m_record->Position());
    m_record->WriteS32(0);
    m_record->WriteS32(m_flags);
    // Without a label a lone terminator is still written, because the loader reads up to a
    // terminator to find where the first frame starts.
    const char* label = m_label ? m_label : "";
    m_record->Write(label, 1, strlen(label) + 1);
    // Text already in the keyboard string is not part of the recording; the first frame counts its
    // change from this length.
    m_lastStringLength = IO_String_Curr;
}

void cInputSink::RecordFrame()
{
    if (!m_recording) return (void)DebugConsoleOutput("Not recording, can't record frame\n");
    if (!m_record) return (void)DebugConsoleOutput("Unable to find RecordBuffer, can't record frame\n");
    IBuffer& b = *m_record;
    ++m_frameCount;
    for (int d = 0; d < DeviceCount(m_flags); ++d) {
        b.WriteS32(MousePosX[d]);
        b.WriteS32(MousePosY[d]);
        b.WriteS32(IO_LastButton[d]);
        b.WriteS32(IO_CurrentButton[d]);
        for (int button = 1; button <= IO_MOUSE_BUTTONS; ++button) {
            // Down, released, pressed is the order PlaybackFrame reads back; the keys below use it
            // too.
            b.WriteS32(IO_Button_Down(button, d));
            b.WriteS32(IO_Button_Released(button, d));
            b.WriteS32(IO_Button_Pressed(button, d));
        }
        b.WriteS32(IO_WheelUp[d]);
        b.WriteS32(IO_WheelDown[d]);
    }
    if (m_flags & kInputSinkKeyboard) {
        b.WriteS32(IO_LastKey);
        b.WriteS32(IO_CurrentKey);
        b.WriteU32(IO_LastChar);
        // Only the change in the string is stored. Going from length 3 to 5 gives n = 2 and writes
        // characters 3 and 4; going from 5 to 4 gives n = -1 and writes no characters, and
        // playback shortens its string by one.
        const int32_t length = IO_String_Curr, n = length - m_lastStringLength;
        b.WriteS32(n);
        for (int32_t i = length - n; n >= 1 && i < length; ++i) b.WriteU32(IO_InputString[i]);
        for (int key = 0; key < IO_KEY_COUNT; ++key) {
            b.WriteS32(IO_KeyDown[key]);
            b.WriteS32(IO_KeyReleased[key]);
            b.WriteS32(IO_KeyPressed[key]);
        }
        b.WriteS32(IO_AnySpecialKeysPressed);
        b.WriteS32(IO_AnySpecialKeysReleased);
        b.WriteS32(IO_AnySpecialKeysDown);
    }
    if (m_flags & kInputSinkGamepads) {
        for (int slot = 0; slot < kGamepadSlots; ++slot) {
            QBGamePad::Snapshot pad;
            // A slot without a gamepad is written from the untouched snapshot, so every slot keeps
            // its place in the frame.
            if (const QBGamePad* p = Gamepad(slot)) p->Save(pad);
            b.WriteS32(pad.connected);
            b.WriteS32(pad.kind);
            b.WriteS32(pad.buttons);
            b.WriteS32(pad.axes);
            for (int i = 0; i < 2 * (pad.buttons + pad.axes); ++i) {
                uint32_t bits;
                // The four bytes are copied unconverted, so playback gets back the exact bit
                // pattern.
                std::memcpy(&bits, &pad.values[i], sizeof bits);
                b.WriteU32(bits);
            }
        }
    }
    m_lastStringLength = IO_String_Curr;
}

void cInputSink::SaveRecording(const char* name)
{
    // Recording ends even if the save fails below.
    m_recording = false;
    if (!m_record) return (void)DebugConsoleOutput("Unable to find RecordBuffer, can't save recording\n");
    const uint32_t end = m_record->UsedSize();
    // The final count must go in before Compress reads the buffer.
    std::memcpy(m_record->Data() + m_frameCountPosition, &m_frameCount, sizeof m_frameCount);
    // Only the bytes written: a grow buffer's spare room would replay as
    // frames in which nothing is held and every device sits at 0, 0.
    uint32_t length = 0;
    uint8_t* packed = m_record->Compress(0, int32_t(end), &length);
    if (!packed || length == 0) {
        if (packed) MemoryManager::Free(packed);
        return (void)DebugConsoleOutput("Unable to Compress buffer\n");
    }
    LoadSave::WriteFile(name, packed, length);
    MemoryManager::Free(packed);
    delete m_record;
    m_record = nullptr;
}

bool cInputSink::LoadPlaybackBuffer(const char* name)
{
    uint32_t length = 0;
    // The bundle is tried first, so a bundled recording hides one of the same name in the save
    // area.
    char* bytes = LoadSave::BundleFileExists(name) ? LoadSave::ReadBundleFile(name, &length)
                  : LoadSave::SaveFileExists(name)   ? LoadSave::ReadSaveFile(name, &length)
                                                     : nullptr;
    if (!bytes) {
        DebugConsoleOutput("Unable to load file unable to playback input %s\n", name);
        return false;
    }
    IBuffer packed(bytes, length);
    MemoryManager::Free(bytes);
    uint32_t size = 0;
    uint8_t* unpacked = packed.Decompress(&size);
    // The previous recording goes before the new one is checked, so a failed load leaves nothing
    // to play.
    delete m_playback;
    m_playback = nullptr;
    if (!unpacked) {
        DebugConsoleOutput("Unable to load file unable to playback input %s\n", name);
        return false;
    }
    m_playback = new IBuffer(unpacked, int32_t(size), eBuffer_Format_Fixed, 1, true);
    m_playback->SetUsedSize(size);
    FrameReader r{*m_playback};
    const int32_t version = r.S32();
    // Data too short to hold a version reads as 0 and is turned away here as well.
    if (version != kInputSinkVersion) {
        // Played, it would be read as input that was never given.
        DebugConsoleOutput("Version mismatch in input playback %d to %d \n", version, kInputSinkVersion);
        delete m_playback;
        m_playback = nullptr;
        return false;
    }
    RndState rnd;
    rnd.seed = r.U32();
    rnd.index = r.U32();
    for (uint32_t& word : rnd.state) word = r.U32();
    // Read only to move past it to the frame count.
    r.S32();  // reserved
    const int32_t frames = r.S32(), flags = r.S32();
    uint32_t labelLength = 0;
    // A random state no run can have marks a damaged recording.
    char* label = r.ok && RndStateCanRun(rnd) ? m_playback->ReadTerminatedString(&labelLength) : nullptr;
    if (!label) {
        DebugConsoleOutput("Unable to load file unable to playback input %s\n", name);
        delete m_playback;
        m_playback = nullptr;
        return false;
    }
    // Done only after every check has passed, so a rejected file leaves the running generator
    // alone.
    SetRndState(&rnd);
    m_frameCount = frames;
    m_flags = flags;
    if (m_label) MemoryManager::Free(m_label);
    m_label = label;
    m_playbackSize = int32_t(size);
    DebugConsoleOutput("Found input playback of %d frames \n", m_frameCount);
    return true;
}

// Reading continues from the buffer's current position, which after a load is the first frame;
// nothing here rewinds it.
void cInputSink::StartPlayback()
{
    if (m_playing) return (void)DebugConsoleOutput("Input already playing back\n");
    if (m_recording) return (void)DebugConsoleOutput("Input already recording, can't playback\n");
    m_playing = true;
}

// The buffer stays allocated; only the playing flag is cleared, and a system event tells the game
// that playback is over.
void cInputSink::StopPlayback(const char* why)
{
    DebugConsoleOutput("%s %d\n", why, m_playbackSize);
    m_playing = false;
    const int map = CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped");
    CreateAsynEventWithDSMap(map, kSystemEvent);
}

void cInputSink::PlaybackFrame()
{
    if (m_recording) return (void)DebugConsoleOutput("Recording, can't playback frame\n");
    if (!m_playback) return (void)DebugConsoleOutput("Unable to find PlayBuffer, can't playback frame\n");
    IBuffer& b = *m_playback;
    // The end is judged by bytes, not by the frame count. With a size of 1000, a frame is read at
    // position 984 but not at 985.
    if (b.Position() + kPlaybackTail > uint32_t(m_playbackSize))
        return StopPlayback("Ending playback as we have reached the end of the buffer");
    FrameReader r{b};
    for (int d = 0; d < DeviceCount(m_flags) && r.ok; ++d) {
        MousePosX[d] = r.S32();
        MousePosY[d] = r.S32();
        IO_LastButton[d] = r.S32();
        IO_CurrentButton[d] = r.S32();
        for (int button = 0; button < IO_MOUSE_BUTTONS; ++button) {
            // The same element the recorder reached through the accessors with button + 1: device
            // 1's first button is element 5.
            const int slot = d * IO_MOUSE_BUTTONS + button;
            IO_ButtonDown[slot] = r.Flag();
            IO_ButtonReleased[slot] = r.Flag();
            IO_ButtonPressed[slot] = r.Flag();
        }
        IO_WheelUp[d] = r.Flag();
        IO_WheelDown[d] = r.Flag();
    }
    if ((m_flags & kInputSinkKeyboard) && r.ok) {
        IO_LastKey = r.S32();
        IO_CurrentKey = r.S32();
        IO_LastChar = r.U32();
        const int32_t n = r.S32();
        // The typed characters join the working string, which the next
        // step publishes; what would not fit is read past.
        int32_t length = std::clamp(IO_String_Curr, 0, IO_STRING_MAX);
        // All n characters are consumed even when the string is full, or the key states after them
        // would be misread. From length 1022 with n = 5, two are stored and three dropped.
        for (int32_t i = 0; i < n && r.ok; ++i) {
            const uint32_t ch = r.U32();
            if (length < IO_STRING_MAX) IO_WorkingString[length++] = ch;
        }
        // A negative n deletes from the end, stopping at empty: length 3 with n = -5 gives 0.
        if (n < 0) length = std::max(0, length + n);
        IO_String_Curr = length;
        // length can equal IO_STRING_MAX, so the working string needs one element beyond that for
        // the terminator.
        IO_WorkingString[length] = 0;
        for (int key = 0; key < IO_KEY_COUNT; ++key) {
            IO_KeyDown[key] = r.Flag();
            IO_KeyReleased[key] = r.Flag();
            IO_KeyPressed[key] = r.Flag();
        }
        IO_AnySpecialKeysPressed = r.Flag();
        IO_AnySpecialKeysReleased = r.Flag();
        IO_AnySpecialKeysDown = r.Flag();
    }
    if ((m_flags & kInputSinkGamepads) && r.ok) {
        for (int slot = 0; slot < kGamepadSlots && r.ok; ++slot) {
            QBGamePad::Snapshot pad;
            pad.connected = r.S32();
            pad.kind = r.S32();
            pad.buttons = r.S32();
            pad.axes = r.S32();
            // Counts no slot can have: the rest of the frame cannot be read.
            if (pad.buttons < 0 || pad.buttons > 26 || pad.axes < 0 || pad.axes > 4) {
                r.ok = false;
                break;
            }
            // The limits above cap this at 2 * (26 + 4) = 60 values.
            for (int i = 0; i < 2 * (pad.buttons + pad.axes); ++i) {
                const uint32_t bits = r.U32();
                std::memcpy(&pad.values[i], &bits, sizeof bits);
            }
            QBGamePad* p = Gamepad(slot);
            // Restore sees only a fully read snapshot. Data for a slot with no gamepad is read and
            // dropped; a refused restore ends playback.
            if (r.ok && p && !p->Restore(pad)) r.ok = false;
        }
    }
    // Values applied before the failure stay in the input state for this step.
    if (!r.ok) StopPlayback("Ending playback as we have reached the end of the buffer");
}

void cInputSink::Update()
{
    if (m_recording) RecordFrame();
    else if (m_playing) PlaybackFrame();
}
