// The figures the overlay's watching windows plot, kept apart from their
// drawing: the frame-time histories of the timing markers and the memory
// and collector histories. Adding a point never allocates once made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A ring of (x, y) points: appends until full, then overwrites the oldest.
class PlotHistory {
public:
    static constexpr int32_t kCapacity = 2000;
    PlotHistory() { m_points.reserve(kCapacity); }
    void Add(float x, float y);
    int32_t Size() const { return int32_t(m_points.size()); }
    // Where the oldest point lies once the ring is full (0 before).
    int32_t Offset() const { return m_offset; }
    const float* Xs() const { return m_points.empty() ? nullptr : &m_points[0].x; }
    const float* Ys() const { return m_points.empty() ? nullptr : &m_points[0].y; }
    static constexpr int kStride = 8;

private:
    struct Point {
        float x, y;
    };
    std::vector<Point> m_points;
    int32_t m_offset = 0;
};

// One frame's timing marker: start and end in microseconds.
struct MarkerSpan {
    int64_t start = 0, end = 0;
};

// The frame-time window's histories: history 0 the whole frame, history k
// the running sum of markers 1..k.
class FrameTimeHistories {
public:
    // One drawn frame: delta seconds since the last, and the frame's markers
    // (marker 0 the whole frame). A change in the marker count starts every
    // history again.
    void AddFrame(float delta, const MarkerSpan* markers, int32_t count);
    const std::vector<PlotHistory>& Histories() const { return m_histories; }
    double YMaximum() const { return m_yMaximum; }
    float Elapsed() const { return m_elapsed; }

private:
    std::vector<PlotHistory> m_histories;
    double m_yMaximum = 0;  // never shrinks
    float m_elapsed = 0;
};

// The memory window's histories, at most 999 entries each; the oldest pair
// goes before a new one is added to a full history.
class MemoryHistories {
public:
    static constexpr size_t kLimit = 999;
    static constexpr int32_t kRange = 1000;
    MemoryHistories();
    void AddMemory(double usedMB, double freeMB);
    void AddObjects(int32_t touched, int32_t collected);
    // After the window's draw.
    void FrameDrawn() { ++m_draws; }
    // The graphs' x range starts here and spans kRange frames.
    int32_t FirstX() const { return m_draws > kRange ? m_draws - kRange : 0; }
    int32_t Draws() const { return m_draws; }
    const std::vector<double>& Used() const { return m_used; }
    const std::vector<double>& Free() const { return m_free; }
    const std::vector<int32_t>& Touched() const { return m_touched; }
    const std::vector<int32_t>& Collected() const { return m_collected; }

private:
    std::vector<double> m_used, m_free;
    std::vector<int32_t> m_touched, m_collected;
    int32_t m_draws = 0;
};
