// Microsecond clock, thread sleeps and the frame timing source.
#pragma once

#include <atomic>
#include <cstdint>

// Starts (or restarts) the clock: Timing_Time reads 0 from now on.
void Timing_Init();
// Microseconds since the clock started; starts it on first use.
int64_t Timing_Time();
// Uptime in microseconds at which the clock started; adding Timing_Time
// gives the absolute uptime (used to seed from the clock).
int64_t Timing_StartUptime();
// Processor time the calling thread has used, in microseconds: unlike the
// wall clock it leaves out the time other programs held the processor.
int64_t Timing_ThreadProcessorTime();
// Pauses the calling thread; a single call never pauses longer than 3 s.
void Timing_Sleep(int64_t microseconds);
// Same as Timing_Sleep; the flag is accepted for the frame loop's call.
void Timing_Wait(int64_t microseconds, int flag = 0);

// Turns the clock into frame times, either measured or as a fixed step of
// 1/rate seconds per update. Other threads (audio, collector, display link)
// read it while the frame thread updates it, hence the atomics.
class CTimingSource {
public:
    CTimingSource() = default;

    void Reset();
    void SetFrameRate(double rate);
    // Advances the source by one frame; returns the new last time.
    int64_t Update();
    double GetFPS() const;

    double GetFrameRate() const { return m_rate.load(std::memory_order_relaxed); }
    bool IsFixedStep() const { return m_fixedStep.load(std::memory_order_acquire) != 0; }
    void SetFixedStep(bool on) { m_fixedStep.store(on ? 1 : 0, std::memory_order_release); }
    bool IsPaused() const { return m_paused.load(std::memory_order_relaxed) != 0; }
    void SetPaused(bool on) { m_paused.store(on ? 1 : 0, std::memory_order_relaxed); }

    int64_t GetElapsed() const { return m_elapsed.load(std::memory_order_relaxed); }
    int64_t GetLastTime() const { return m_lastTime.load(std::memory_order_relaxed); }
    int64_t GetFrameTime() const { return m_frameTime.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> m_elapsed{0};
    std::atomic<int64_t> m_lastTime{0};
    std::atomic<uint8_t> m_paused{0};
    std::atomic<uint8_t> m_fixedStep{1};
    std::atomic<double> m_rate{0.0};
    std::atomic<int64_t> m_frameTime{0};
};

// The game's frame timer: rate 0 and fixed step on until the game sets its speed.
extern CTimingSource g_GameTimer;
