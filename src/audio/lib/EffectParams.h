// What the effects share beyond their base: handing a parameter from the
// game thread to the mix thread without a lock, and keeping values that are
// not numbers out of their memory.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace qxal {

constexpr double kLargestDouble = std::numeric_limits<double>::max();
// Effects keep per-channel state for at most this many channels.
constexpr int kEffectChannels = 8;

// A value the game thread posts and the mix thread takes at the start of its
// next block: the mix thread alone owns the record the value goes into, so a
// ramp or glide is never restarted halfway through a step. A later post
// before the take replaces the earlier one.
template <class T>
class PostedValue {
public:
    void Post(T value)
    {
        m_value.store(value, std::memory_order_relaxed);
        m_posted.store(true, std::memory_order_release);
    }
    bool Take(T* out)
    {
        if (!m_posted.load(std::memory_order_relaxed) || !m_posted.exchange(false, std::memory_order_acquire))
            return false;
        *out = m_value.load(std::memory_order_relaxed);
        return true;
    }

private:
    std::atomic<T> m_value{};
    std::atomic<bool> m_posted{false};
};

// A set of coefficients written whole by the game thread and read whole by
// the mix thread (a sequence count around the stores): a block never runs
// with half of an old set and half of a new one.
template <size_t N>
class PublishedCoefficients {
public:
    void Publish(const double (&values)[N])
    {
        uint32_t s = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (size_t i = 0; i < N; ++i) m_values[i].store(values[i], std::memory_order_relaxed);
        m_sequence.store(s + 2, std::memory_order_release);
    }
    void Read(double (&out)[N]) const
    {
        for (;;) {
            uint32_t before = m_sequence.load(std::memory_order_acquire);
            for (size_t i = 0; i < N; ++i) out[i] = m_values[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1u) && m_sequence.load(std::memory_order_relaxed) == before) return;
        }
    }

private:
    std::atomic<uint32_t> m_sequence{0};
    std::atomic<double> m_values[N] = {};
};

// A sample that is not a finite number enters an effect's memory as
// silence: one bad sample must not poison a feedback loop for good.
inline float FiniteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }
inline double FiniteOrZero(double x) { return std::isfinite(x) ? x : 0.0; }

// Reads element i of a parameter array that may be absent.
inline double ParamAt(const double* params, int i) { return params ? params[i] : 0.0; }

} // namespace qxal
