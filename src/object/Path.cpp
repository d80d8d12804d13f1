// The path record: point edits, the computed points and their distances,
// and positions along the route.
#include "object/Path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

const PathPoint g_wayPoint{0.0f, 0.0f, 1.0f};

namespace {

PathPoint Mid(const PathPoint& a, const PathPoint& b)
{
    return {(a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.speed + b.speed) / 2.0f};
}

float SquaredDistance(const PathPoint& a, const PathPoint& b)
{
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return dx * dx + dy * dy;
}

PathPosition At(const PathComputedPoint& p) { return {p.x, p.y, p.speed}; }

} // namespace

void CPath::LoadFromChunk(const YYPathRecord* record)
{
    m_kind = record->kind;
    m_closed = record->closed != 0;
    m_precision = record->precision;
    m_points.assign(record->count, PathPoint{});
    // The points follow the record unaligned to anything but 4 bytes.
    if (record->count > 0)
        std::memcpy(m_points.data(), reinterpret_cast<const uint8_t*>(record) + sizeof(YYPathRecord),
                    size_t(record->count) * sizeof(PathPoint));
    m_points.shrink_to_fit();
    Recompute();
}

void CPath::Assign(const CPath& source)
{
    if (&source == this) return;
    m_kind = source.m_kind;
    m_closed = source.m_closed;
    m_precision = source.m_precision;
    m_points = source.m_points;
    Recompute();
}

void CPath::Clear()
{
    m_points.clear();
    m_points.shrink_to_fit();
    m_computed.clear();
    m_computed.shrink_to_fit();
    Recompute();
}

void CPath::SetKind(int kind)
{
    m_kind = kind == kSmooth ? kSmooth : kStraight;
    Recompute();
}

void CPath::SetClosed(bool closed)
{
    m_closed = closed;
    Recompute();
}

void CPath::SetPrecision(int precision)
{
    m_precision = std::clamp(precision, 0, kMaxPrecision);
    Recompute();
}

int CPath::AddPoint(float x, float y, float speed)
{
    InsertPoint(GetCount(), x, y, speed);
    return GetCount() - 1;
}

void CPath::InsertPoint(int index, float x, float y, float speed)
{
    if (index < 0 || index > GetCount()) return;
    m_points.insert(m_points.begin() + index, PathPoint{x, y, speed});
    Recompute();
}

void CPath::ChangePoint(int index, float x, float y, float speed)
{
    if (index < 0 || index >= GetCount()) return;
    m_points[size_t(index)] = {x, y, speed};
    Recompute();
}

void CPath::DeletePoint(int index)
{
    if (index < 0 || index >= GetCount()) return;
    m_points.erase(m_points.begin() + index);
    Recompute();
}

const PathPoint* CPath::GetPoint(int index) const
{
    return index >= 0 && index < GetCount() ? &m_points[size_t(index)] : &g_wayPoint;
}

void CPath::AddComputed(const PathPoint& p) { m_computed.push_back({p.x, p.y, p.speed, 0.0f}); }

void CPath::ComputeLinear()
{
    m_computed.clear();
    if (m_points.empty()) return;
    for (const PathPoint& p : m_points) AddComputed(p);
    if (m_closed) AddComputed(m_points[0]);
}

void CPath::SubdividePiece(int depth, const PathPoint& a, const PathPoint& b, const PathPoint& c)
{
    if (depth == 0) return;
    const PathPoint m{(a.x + 2.0f * b.x + c.x) / 4.0f, (a.y + 2.0f * b.y + c.y) / 4.0f,
                      (a.speed + 2.0f * b.speed + c.speed) / 4.0f};
    if (SquaredDistance(a, b) > 16.0f) SubdividePiece(depth - 1, a, Mid(a, b), m);
    AddComputed(m);
    if (SquaredDistance(b, c) > 16.0f) SubdividePiece(depth - 1, m, Mid(b, c), c);
}

void CPath::ComputeCurved()
{
    m_computed.clear();
    const int n = GetCount();
    if (n == 0) return;
    // A precision read from the game data is kept as stored, but the route
    // goes no deeper than the setter allows: a negative one (no depth
    // limit, only the 4-unit rule) or a huge one on long pieces would ask
    // for billions of points, and even depth 16 let each 12-byte point of a
    // damaged file take a megabyte. At depth 8 legs of up to a thousand
    // units still come down to the 4-unit rule.
    const int depth = m_precision < 0 ? kMaxPrecision : std::min(m_precision, kMaxPrecision);
    if (!m_closed) AddComputed(m_points[0]);
    const int pieces = m_closed ? n : n - 2;
    for (int i = 0; i < pieces; ++i) {
        const PathPoint& p0 = m_points[size_t(i % n)];
        const PathPoint& p1 = m_points[size_t((i + 1) % n)];
        const PathPoint& p2 = m_points[size_t((i + 2) % n)];
        SubdividePiece(depth, Mid(p0, p1), p1, Mid(p1, p2));
    }
    if (!m_closed) {
        AddComputed(m_points[size_t(n - 1)]);
    } else if (!m_computed.empty()) {
        // At precision 0 the pieces yield nothing: there is no first point to
        // return to, and the route stays empty.
        m_computed.push_back(m_computed[0]);
    }
}

void CPath::Recompute()
{
    if (m_kind == kSmooth) ComputeCurved();
    else ComputeLinear();
    m_length = 0.0f;
    if (m_computed.empty()) return;
    m_computed[0].distance = 0.0f;
    for (size_t k = 1; k < m_computed.size(); ++k) {
        const float dx = m_computed[k].x - m_computed[k - 1].x;
        const float dy = m_computed[k].y - m_computed[k - 1].y;
        m_computed[k].distance = m_computed[k - 1].distance + std::sqrt(dx * dx + dy * dy);
    }
    m_length = m_computed.back().distance;
}

PathPosition CPath::GetPosition(float t) const
{
    const size_t m = m_computed.size();
    if (m == 0) return {};
    if (m == 1 || m_length == 0.0f) return At(m_computed[0]);
    // A NaN fraction reads as the start.
    if (!(t > 0.0f)) return At(m_computed[0]);
    if (t >= 1.0f) return At(m_computed[m - 1]);
    const float d = t * m_length;
    // The first segment (k, k + 1), k <= m - 3, that ends beyond d; else the last.
    const auto ends = m_computed.begin() + 1;
    const auto found = std::upper_bound(ends, m_computed.end() - 1, d,
                                        [](float value, const PathComputedPoint& p) { return value < p.distance; });
    const size_t k = size_t(found - ends);
    const PathComputedPoint& a = m_computed[k];
    const PathComputedPoint& b = m_computed[k + 1];
    if (a.distance == b.distance) return At(a);
    const float w = (d - a.distance) / (b.distance - a.distance);
    return {a.x + (b.x - a.x) * w, a.y + (b.y - a.y) * w, a.speed + (b.speed - a.speed) * w};
}
