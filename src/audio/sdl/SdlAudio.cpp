/*
 * Connects the library's output and capture devices to SDL. For output, SDL calls RenderCallback
 * on its own thread, and that mixes one block straight into SDL's buffer. For capture,
 * InputCallback brings the recorded samples down to kRate and writes them to a ring, which
 * getRecordingData empties. Both kinds of device are opened by their constructor and stay silent
 * until started, with m_state deciding which requests are accepted. The backend record at the end
 * installs the functions that open them.
 */
#include "audio/sdl/SdlAudio.h"

#include <algorithm>
#include <memory>

#include "core/Console.h"
#include "platform/sdl/library/SdlLibrary.h"

namespace qxal {
namespace {

// Bits of m_state. The first two are set together once SDL has opened the device; the third comes
// and goes with start and stop.
constexpr int kCreated = 1, kInitialised = 2, kStarted = 4;

// Read when an output is opened; changing them leaves a device that is already open as it is.
int g_sdlOutputFrequency = 48000;
int g_sdlOutputChannels = 2;

// Counts not listed fall back to stereo. The output constructor refuses 3 and 5 beforehand, so
// there only 2 takes the default.
int32_t FloatFormatFor(int channels)
{
    switch (channels) {
    case 1: return AL_FORMAT_MONO_FLOAT32;
    case 4: return AL_FORMAT_QUAD32;
    case 6: return AL_FORMAT_51CHN32;
    case 7: return AL_FORMAT_61CHN32;
    case 8: return AL_FORMAT_71CHN32;
    default: return AL_FORMAT_STEREO_FLOAT32;
    }
}

bool StartAudioSubsystem()
{
    // SDL_WasInit answers non-zero when audio is already running, so the subsystem is not started
    // again; SDL_InitSubSystem answers 0 on success.
    return Sdl().SDL_WasInit(SDL_INIT_AUDIO) || Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

} // namespace

ALCdevice_sdl::ALCdevice_sdl(int frequency, int channels)
{
    // A constructor has no result, so each early return below leaves an error on the device for
    // the opener to find.
    bool channelsOk = channels == 1 || channels == 2 || channels == 4 || channels == 6 || channels == 7 || channels == 8;
    if (!channelsOk || frequency < 8000 || frequency > 192000) {
        log::_prelog(2, "Error: Audio output format is unsupported (%d Hz, %d channels)\n", frequency, channels);
        SetError(AL_INVALID_OPERATION);
        return;
    }
    if (!StartAudioSubsystem()) {
        log::_prelog(2, "Error: Failed to find audio output component\n");
        SetError(AL_INVALID_OPERATION);
        return;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(channels);
    // Counted in frames: at 48,000 Hz each callback covers about 21 ms.
    want.samples = 1024;
    want.callback = RenderCallback;
    want.userdata = this;
    // No changes allowed: SDL converts to what the hardware takes, so the
    // mix always has the layout asked for.
    m_device = Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        log::_prelog(2, "Error: Failed to create audio output unit [%d]\n", -1);
        DebugConsoleOutput("SDL audio: %s\n", Sdl().SDL_GetError());
        SetError(AL_INVALID_OPERATION);
        return;
    }
    // SDL opens devices paused, so the callback cannot run before the fields below are filled in.
    m_state = kCreated | kInitialised;
    format = FloatFormatFor(have.channels);
    speakerCount = have.channels;
    this->frequency = static_cast<uint32_t>(have.freq);
}

ALCdevice_sdl::~ALCdevice_sdl() { Deinit(); }

// Clears the handle and the state, so a second call, such as the destructor's, does nothing.
void ALCdevice_sdl::Deinit()
{
    if (m_state & kStarted) Sdl().SDL_PauseAudioDevice(m_device, 1);
    if (m_state & kCreated) Sdl().SDL_CloseAudioDevice(m_device);
    m_device = 0;
    m_state = 0;
}

void ALCdevice_sdl::startPlayback()
{
    if (m_state & kStarted) {
        log::_prelog(3, "Warning: Audio output start request rejected - device is already active\n");
        return;
    }
    if ((m_state & (kCreated | kInitialised)) != (kCreated | kInitialised)) {
        log::_prelog(3, "Warning: Audio output start request rejected - device has not been initialised\n");
        return;
    }
    Sdl().SDL_PauseAudioDevice(m_device, 0);
    m_state |= kStarted;
}

void ALCdevice_sdl::stopPlayback()
{
    if (!(m_state & kStarted)) {
        log::_prelog(3, "Warning: Audio output stop request rejected - device is already inactive\n");
        return;
    }
    if (!(m_state & kInitialised)) {
        log::_prelog(3, "Warning: Audio output stop request rejected - device has not been initialised\n");
        return;
    }
    Sdl().SDL_PauseAudioDevice(m_device, 1);
    m_state &= ~kStarted;
}

void ALCdevice_sdl::RenderCallback(void* self, Uint8* stream, int length)
{
    auto* device = static_cast<ALCdevice_sdl*>(self);
    // SDL gives the length in bytes: 8,192 bytes of stereo floats are 8,192 / (2 × 4) = 1,024
    // frames.
    uint32_t frames = static_cast<uint32_t>(length) / (static_cast<uint32_t>(device->Channels()) * sizeof(float));
    device->Resync(frames);
    aluMixData(device, stream, frames, true);
    // Comes after the mix, so the block just rendered started from the old source positions.
    aluAdvanceSource(device, frames);
}

ALCdevice_capture_sdl::ALCdevice_capture_sdl(const char*, int sessionRate)
{
    format = AL_FORMAT_MONO16;
    // Convert only lowers the rate, so a session rate below kRate is refused; this keeps m_ratio
    // at 1 or more.
    if (sessionRate < static_cast<int>(kRate) || !StartAudioSubsystem()) {
        log::_prelog(2, "Error: Failed to set input format for audio input unit [%d]\n", sessionRate);
        return;
    }
    SDL_AudioSpec want = {}, have = {};
    want.freq = sessionRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = InputCallback;
    want.userdata = this;
    // The null name asks SDL for the default device, so the name given to the constructor has no
    // effect; the 1 selects recording.
    m_device = Sdl().SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (m_device == 0) {
        log::_prelog(2, "Error: Failed to create audio input unit [%d]\n", -1);
        DebugConsoleOutput("SDL audio capture: %s\n", Sdl().SDL_GetError());
        return;
    }
    m_state = kCreated | kInitialised;
    // Recorded frames for each sample kept: a ratio of 3 turns three frames into one.
    m_ratio = static_cast<double>(have.freq) / kRate;
}

ALCdevice_capture_sdl::~ALCdevice_capture_sdl()
{
    if (m_state & kStarted) Sdl().SDL_PauseAudioDevice(m_device, 1);
    if (m_state & kCreated) Sdl().SDL_CloseAudioDevice(m_device);
}

void ALCdevice_capture_sdl::startRecording()
{
    if (m_state & kStarted) {
        log::_prelog(3, "Warning: Audio input start request rejected - device is already active\n");
        return;
    }
    if (!(m_state & kInitialised)) {
        log::_prelog(3, "Warning: Audio input start request rejected - device has not been initialised\n");
        return;
    }
    Sdl().SDL_PauseAudioDevice(m_device, 0);
    m_state |= kStarted;
}

void ALCdevice_capture_sdl::stopRecording()
{
    if (!(m_state & kStarted)) {
        log::_prelog(3, "Warning: Audio input stop request rejected - device is already inactive\n");
        return;
    }
    if (!(m_state & kInitialised)) {
        log::_prelog(3, "Warning: Audio input stop request rejected - device has not been initialised\n");
        return;
    }
    Sdl().SDL_PauseAudioDevice(m_device, 1);
    m_state &= ~kStarted;
}

int ALCdevice_capture_sdl::getRecordingData(void* buffer, int samples)
{
    if (!(m_state & kStarted)) {
        log::_prelog(3, "Warning: Audio input data request rejected - device is inactive\n");
        return 0;
    }
    if (!(m_state & kInitialised)) {
        log::_prelog(3, "Warning: Audio input data request rejected - device has not been initialised\n");
        return 0;
    }
    // Samples are 16-bit, so 100 samples ask the ring for 200 bytes; a negative count asks for
    // none.
    return static_cast<int>(m_ring.Read(buffer, static_cast<uint32_t>(std::max(samples, 0)) * 2));
}

int ALCdevice_capture_sdl::getRecordingDataLen()
{
    if (!(m_state & kStarted)) {
        log::_prelog(3, "Warning: Audio input data size request rejected - device is inactive\n");
        return 0;
    }
    if (!(m_state & kInitialised)) {
        log::_prelog(3, "Warning: Audio input data size request rejected - device has not been initialised\n");
        return 0;
    }
    return static_cast<int>(m_ring.LengthUsed() / 2);
}

// Lowers the recording to kRate, one scratch buffer at a time, and returns the samples made. With
// a ratio of 3 and six frames, the first sample is frame 0 as it is and the second blends frames 0
// to 2; the position then reaches 6 and the pass ends with two samples.
int ALCdevice_capture_sdl::Convert(const int16_t* recorded, uint32_t frames)
{
    int made = 0;
    // A pass of this many frames makes at most the scratch's 1,024 samples.
    const uint32_t chunk = static_cast<uint32_t>((kScratchSamples - 1) * m_ratio);
    // Fixed point with 16384 as one frame: a ratio of 1.5 gives 24576, and the position moves
    // through frames 0, 1, 3, 4.
    const int64_t step = static_cast<int64_t>(m_ratio * 16384);
    while (frames > 0) {
        uint32_t n = std::min(frames, chunk);
        int64_t a = 0;
        uint32_t s = 0;
        int32_t v = recorded[0];
        int c = 0;
        for (;;) {
            m_scratch[c++] = static_cast<int16_t>(v);
            a += step;
            int64_t k = a / 16384;
            // Leaving before k reaches n keeps the reads below inside this pass; the second test
            // keeps c inside the scratch.
            if (k >= n || c == kScratchSamples) break;
            v = recorded[s];
            while (s < k) {
                // A running average in which the newest frame weighs half. The sum is made in 32
                // bits, so two loud samples cannot overflow.
                v = (recorded[s] + v) >> 1;
                ++s;
            }
        }
        m_ring.Write(m_scratch, static_cast<uint32_t>(c) * 2);
        made += c;
        recorded += n;
        frames -= n;
    }
    return made;
}

void ALCdevice_capture_sdl::InputCallback(void* self, Uint8* stream, int length)
{
    // The recording is mono and 16-bit, so two bytes make one frame.
    static_cast<ALCdevice_capture_sdl*>(self)->Convert(reinterpret_cast<const int16_t*>(stream),
                                                       static_cast<uint32_t>(length) / 2);
}

// Has to be called before SdlAudio_OpenOutput to count. The values are checked only when the
// device is built.
void SdlAudio_SetOutputFormat(int frequency, int channels)
{
    g_sdlOutputFrequency = frequency;
    g_sdlOutputChannels = channels;
}

ALCdevice* SdlAudio_OpenOutput() { return new ALCdevice_sdl(g_sdlOutputFrequency, g_sdlOutputChannels); }

ALCdevice* SdlAudio_OpenCapture(const char* name) { return new ALCdevice_capture_sdl(name, 48000); }

} // namespace qxal

namespace {

void SdlInstallDevices()
{
    qxal::SetOutputDeviceFactory(qxal::SdlAudio_OpenOutput);
    qxal::SetCaptureDeviceFactory(qxal::SdlAudio_OpenCapture);
}

// Clears the factories only; devices already opened stay open and belong to whoever holds them.
void SdlRemoveDevices()
{
    qxal::SetOutputDeviceFactory(nullptr);
    qxal::SetCaptureDeviceFactory(nullptr);
}

constexpr AudioBackend kSdlAudio = {"sdl", SdlInstallDevices, SdlRemoveDevices};

} // namespace

// The record has static storage, so the pointer stays valid and must not be freed.
const AudioBackend* SdlAudioBackend() { return &kSdlAudio; }
