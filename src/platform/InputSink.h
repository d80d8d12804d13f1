// The input recorder that game code drives: it records chosen parts of the
// input state of every step into a buffer, with the random generator's
// state in front, saves it zlib-compressed into the save area, and plays a
// saved recording back over the live input, so a run can be replayed with
// the same input and the same random numbers. Messages go to the console.
#pragma once

#include <cstdint>

// What a recording holds, as bits of its flags.
constexpr int32_t kInputSinkDevice0 = 1;     // mouse device 0
constexpr int32_t kInputSinkAllDevices = 2;  // all ten devices
constexpr int32_t kInputSinkKeyboard = 4;    // keys, the last key and character, the typed text
constexpr int32_t kInputSinkGamepads = 8;    // the gamepad slots' connection, kind and values

// The format version at the head of every recording.
constexpr int32_t kInputSinkVersion = 20833;

class IBuffer;

class cInputSink {
public:
    cInputSink();
    ~cInputSink();
    cInputSink(const cInputSink&) = delete;
    cInputSink& operator=(const cInputSink&) = delete;

    void StartRecording(int32_t flags);
    // Stops recording and writes the recording to the save area; the record
    // buffer is kept when nothing could be written.
    void SaveRecording(const char* name);
    // Reads a recording from the bundle, else the save area, and takes its
    // random state; playback starts with StartPlayback. False, with nothing
    // to play, when the file is missing, damaged or of another version.
    bool LoadPlaybackBuffer(const char* name);
    void StartPlayback();
    // The end of the live update of a step: records the step, or overwrites
    // it with the next recorded frame.
    void Update();
    // Stops and forgets everything (the game ends).
    void Reset();

    bool Recording() const { return m_recording; }
    bool Playing() const { return m_playing; }

private:
    void RecordFrame();
    void PlaybackFrame();
    void StopPlayback(const char* why);

    char* m_label = nullptr;
    int32_t m_reserved = 0;
    IBuffer* m_record = nullptr;
    IBuffer* m_playback = nullptr;
    int32_t m_frameCount = 0;
    int32_t m_frameCountPosition = 0;
    int32_t m_playbackSize = 0;
    int32_t m_flags = 0;
    int32_t m_lastStringLength = 0;
    bool m_playing = false;
    bool m_recording = false;
};

extern cInputSink* pInputSink;
