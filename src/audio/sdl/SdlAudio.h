// The SDL audio back end: the library's output device is an SDL audio
// device fed with float samples by its callback, and its capture device an
// SDL capture device whose samples are converted to 16,000 per second.
#pragma once

#include <SDL.h>

#include <memory>

#include "audio/front/AudioFront.h"
#include "audio/lib/Records.h"
#include "audio/lib/RingBuffer.h"

namespace qxal {

class ALCdevice_sdl : public ALCdevice_struct {
public:
    // Leaves AL_INVALID_OPERATION when the device cannot open, or cannot
    // take the rate or the channel count.
    ALCdevice_sdl(int frequency, int channels);
    ~ALCdevice_sdl() override;
    void startPlayback() override;
    void stopPlayback() override;
    void pausePlayback() override { stopPlayback(); }
    void resumePlayback() override { startPlayback(); }

    static void RenderCallback(void* self, Uint8* stream, int length);

private:
    void Deinit();
    SDL_AudioDeviceID m_device = 0;
    int m_state = 0;
};

class ALCdevice_capture_sdl : public ALCdevice_struct {
public:
    static constexpr uint32_t kRate = 16000;
    static constexpr int kScratchSamples = 1024;

    ALCdevice_capture_sdl(const char* name, int sessionRate);
    ~ALCdevice_capture_sdl() override;
    void startRecording() override;
    void stopRecording() override;
    int getRecordingData(void* buffer, int samples) override;
    int getRecordingDataLen() override;

    // Converts frames recorded at the session rate to 16,000 per second and
    // stores them; bounded so that no pass makes more than the scratch holds.
    // Answers the samples made.
    int Convert(const int16_t* recorded, uint32_t frames);
    static void InputCallback(void* self, Uint8* stream, int length);
    static const char* GetDeviceString() { return "default"; }

private:
    SDL_AudioDeviceID m_device = 0;
    int m_state = 0;
    double m_ratio = 3.0;
    int16_t m_scratch[kScratchSamples] = {};
    QXRingBuffer m_ring{32000};
};

// The output device is opened at this rate and channel count (48,000 and
// 2 unless a host or test asks otherwise).
void SdlAudio_SetOutputFormat(int frequency, int channels);
// Factories the back end installs into the library.
ALCdevice* SdlAudio_OpenOutput();
ALCdevice* SdlAudio_OpenCapture(const char* name);

} // namespace qxal

const AudioBackend* SdlAudioBackend();
