// A video file decoded on a worker thread of its own: the worker opens the
// file, reads its first video stream and keeps a few frames ahead, each
// converted to packed RGBA rows (width * 4 bytes, no gap) with its time.
// The main thread takes the frame due at its playback clock, asks for seeks
// and stops the worker. Frame memory is allocated once when the file opens;
// taking a frame swaps buffers, so playing allocates nothing.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VideoDecoder {
public:
    // What the worker made of the file so far.
    enum class State : int32_t { Opening = 0, Ready = 1, Failed = 2 };

    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Starts the worker on the file; it opens only plain local files.
    void Start(const std::string& path);
    // Ends the worker and forgets the file; safe to call at any time.
    void Stop();
    // Why no video can play (FFmpeg's libraries could not be opened), once
    // a worker tried them; null otherwise.
    static const char* LibrariesMissing();

    State GetState();
    // The frame size and the stream's length, valid once Ready.
    int Width();
    int Height();
    int64_t DurationUs();

    // Drops the frames decoded so far and has the worker go on from the
    // frame shown at that time.
    void Seek(int64_t us);
    // Moves the newest frame due at the clock into frame (swapping its
    // buffer, which must have been sized by PrepareFrame). False when no
    // new frame is due.
    bool TakeFrameAt(int64_t clockUs, std::vector<uint8_t>& frame, int64_t* ptsUs);
    // Sizes a buffer for TakeFrameAt (Ready only).
    void PrepareFrame(std::vector<uint8_t>& frame);
    // The stream ended and every frame was taken; the end time of the last
    // frame in endUs.
    bool Ended(int64_t* endUs);

private:
    struct Slot {
        std::vector<uint8_t> rgba;
        int64_t ptsUs = 0;
    };
    void Run(std::string path);
    void Publish(State state);

    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    // Everything below is guarded by m_mutex.
    State m_state = State::Opening;
    bool m_stop = false;
    // The running worker's own stop flag, which FFmpeg's interrupt check and
    // the decoding loop read without taking the mutex.
    std::atomic<bool>* m_stopFlag = nullptr;
    int m_width = 0;
    int m_height = 0;
    int64_t m_durationUs = 0;
    // Frames in decoding order, m_count of them from m_head in the ring.
    std::vector<Slot> m_ring;
    int m_head = 0;
    int m_count = 0;
    bool m_endOfStream = false;
    int64_t m_lastEndUs = 0;
    // A seek waiting for the worker; the generation tells frames decoded
    // before it from those after it.
    bool m_seekPending = false;
    int64_t m_seekUs = 0;
    uint32_t m_generation = 0;
};
