/*
 * Turns per-frame figures into series to plot: marker times against elapsed seconds in ring
 * buffers, memory and object counts in paired vectors. AddFrame stacks markers 1 onward into a
 * running sum, while AddPair adds and drops on both sides together, so that a pair's vectors stay
 * equally long.
 */
#include "debug/OverlayHistories.h"

#include <cmath>

void PlotHistory::Add(float x, float y)
{
    if (int32_t(m_points.size()) < kCapacity) {
        m_points.push_back({x, y});
        return;
    }
    m_points[size_t(m_offset)] = {x, y};
    m_offset = (m_offset + 1) % kCapacity;
}

void FrameTimeHistories::AddFrame(float delta, const MarkerSpan* markers, int32_t count)
{
    if (count <= 0) return;
    if (int32_t(m_histories.size()) != count) m_histories.assign(size_t(count), PlotHistory());
    m_elapsed += delta;
    auto seconds = [&](int32_t k) { return float(double(markers[k].end - markers[k].start) / 1e6); };
    m_histories[0].Add(m_elapsed, seconds(0));
    if (count < 2) return;
    float sum = 0;
    for (int32_t k = 1; k < count; ++k) {
        sum += seconds(k);
        m_histories[size_t(k)].Add(m_elapsed, sum);
    }
    // A frame whose sum reaches 1/30 s leaves the axis maximum alone, so one slow frame cannot
    // stretch it for good. Otherwise the sum rounds up to a power of ten: 0.004 s has a log10 of
    // about -2.4, raised to -2, giving 0.01.
    if (sum > 0 && sum < 1.0f / 30.0f) {
        const double ceiling = std::pow(10.0, std::ceil(std::log10(double(sum))));
        if (ceiling > m_yMaximum) m_yMaximum = ceiling;
    }
}

MemoryHistories::MemoryHistories()
{
    m_used.reserve(kLimit + 1);
    m_free.reserve(kLimit + 1);
    m_touched.reserve(kLimit + 1);
    m_collected.reserve(kLimit + 1);
}

namespace {

template <typename T>
void AddPair(std::vector<T>& a, std::vector<T>& b, T x, T y, size_t limit)
{
    if (a.size() >= limit) {
        a.erase(a.begin());
        b.erase(b.begin());
    }
    a.push_back(x);
    b.push_back(y);
}

} // namespace

void MemoryHistories::AddMemory(double usedMB, double freeMB) { AddPair(m_used, m_free, usedMB, freeMB, kLimit); }

void MemoryHistories::AddObjects(int32_t touched, int32_t collected)
{
    AddPair(m_touched, m_collected, touched, collected, kLimit);
}
