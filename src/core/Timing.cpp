#include "core/Timing.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <limits>

CTimingSource g_GameTimer;

namespace {

constexpr int64_t kNotStarted = std::numeric_limits<int64_t>::min();
constexpr int64_t kMaxSingleSleep = 3000000;
// Longest fixed step taken from a rate; keeps absurdly small rates from
// overflowing the step conversion and the running time (about 31 years).
constexpr double kMaxFixedStep = 1.0e15;

// Uptime when the clock started; kNotStarted until then.
std::atomic<int64_t> s_base{kNotStarted};

int64_t UptimeMicroseconds()
{
    // CLOCK_MONOTONIC does not advance while the machine is suspended.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t StartedBase()
{
    int64_t base = s_base.load(std::memory_order_acquire);
    if (base != kNotStarted) return base;
    // Lazy start may race between threads: the first one wins and every
    // caller then measures from the same base.
    int64_t now = UptimeMicroseconds();
    if (s_base.compare_exchange_strong(base, now, std::memory_order_acq_rel)) return now;
    return base;
}

} // namespace

void Timing_Init()
{
    s_base.store(UptimeMicroseconds(), std::memory_order_release);
}

int64_t Timing_Time()
{
    int64_t base = StartedBase();
    return UptimeMicroseconds() - base;
}

int64_t Timing_ThreadProcessorTime()
{
    timespec t{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t) != 0) return 0;
    return int64_t(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
}

int64_t Timing_StartUptime()
{
    return StartedBase();
}

void Timing_Sleep(int64_t microseconds)
{
    if (microseconds <= 0) return;
    int64_t remaining = std::min(microseconds, kMaxSingleSleep);
    int64_t previous = Timing_Time();
    // A sleep cut short (a signal) is continued for the time still owed;
    // oversleeping is not paid back.
    while (remaining > 0) {
        timespec ts;
        ts.tv_sec = static_cast<time_t>(remaining / 1000000);
        ts.tv_nsec = static_cast<long>((remaining % 1000000) * 1000);
        nanosleep(&ts, nullptr);
        int64_t now = Timing_Time();
        remaining -= now - previous;
        previous = now;
    }
}

void Timing_Wait(int64_t microseconds, int)
{
    Timing_Sleep(microseconds);
}

void CTimingSource::Reset()
{
    m_elapsed.store(0, std::memory_order_relaxed);
    m_lastTime.store(GetFrameRate() > 0.0 ? Timing_Time() : 0, std::memory_order_relaxed);
    m_frameTime.store(0, std::memory_order_relaxed);
    m_paused.store(0, std::memory_order_relaxed);
}

void CTimingSource::SetFrameRate(double rate)
{
    m_rate.store(rate, std::memory_order_relaxed);
    Reset();
}

int64_t CTimingSource::Update()
{
    const double rate = GetFrameRate();
    const int64_t last = GetLastTime();
    int64_t now;
    if (rate > 0.0 && IsFixedStep()) {
        const int64_t step = static_cast<int64_t>(std::min((1.0 / rate) * 1000000.0, kMaxFixedStep));
        now = last > std::numeric_limits<int64_t>::max() - step ? std::numeric_limits<int64_t>::max()
                                                                 : last + step;
    } else {
        now = Timing_Time();
    }
    const int64_t frame = now - last;
    m_frameTime.store(frame, std::memory_order_relaxed);
    if (!IsPaused()) m_elapsed.fetch_add(frame, std::memory_order_relaxed);
    m_lastTime.store(now, std::memory_order_relaxed);
    return now;
}

double CTimingSource::GetFPS() const
{
    const double rate = GetFrameRate();
    if (rate > 0.0 && IsFixedStep()) return rate;
    const int64_t frame = GetFrameTime();
    if (frame <= 0) return 30.0;
    return 1000000.0 / static_cast<double>(frame);
}
