// A path: control points, each with a speed factor, and the dense list of
// points computed from them (straight segments, or a smooth curve through
// the edge midpoints subdivided to a precision). Every change recomputes the
// dense list and its length at once, so a reader never sees stale data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// speed is a percentage of the speed at which an instance follows the path.
struct PathPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
};

// A computed point also holds its distance along the computed polyline.
struct PathComputedPoint {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 0.0f;
    float distance = 0.0f;
};

struct PathPosition {
    float x = 0.0f;
    float y = 0.0f;
    float speed = 100.0f;
};

// The point handed out for an index that names no point.
extern const PathPoint g_wayPoint;

// A path record inside the game data file.
struct YYPathRecord {
    uint32_t name;
    int32_t kind;
    int32_t closed;
    int32_t precision;
    uint32_t count;
    // count points of x, y, speed follow.
};

class CPath {
public:
    static constexpr int kStraight = 0;
    static constexpr int kSmooth = 1;
    static constexpr int kMaxPrecision = 8;

    // No points, straight, closed, precision 4.
    CPath() = default;

    // Kind, closedness and precision as stored, then the record's points.
    void LoadFromChunk(const YYPathRecord* record);
    void Assign(const CPath& source);
    // Drops every point; kind, closedness and precision stay.
    void Clear();

    // Any kind but smooth is stored as straight.
    void SetKind(int kind);
    void SetClosed(bool closed);
    // Clamped to 0..8.
    void SetPrecision(int precision);

    int AddPoint(float x, float y, float speed);
    // index 0..count (count appends); any other index does nothing.
    void InsertPoint(int index, float x, float y, float speed);
    void ChangePoint(int index, float x, float y, float speed);
    void DeletePoint(int index);
    // The point, or g_wayPoint for an index that names none.
    const PathPoint* GetPoint(int index) const;

    // The position and speed at fraction t (clamped to 0..1) of the length.
    PathPosition GetPosition(float t) const;
    float XPosition(float t) const { return GetPosition(t).x; }
    float YPosition(float t) const { return GetPosition(t).y; }
    float Speed(float t) const { return GetPosition(t).speed; }

    // Mirror, Flip, Rotate and Scale work about the centre of the points'
    // bounding box; no transform changes a speed.
    void Reverse();
    void Mirror();
    void Flip();
    // Degrees; with y growing downwards a positive angle turns the path
    // counter-clockwise on screen.
    void Rotate(float degrees);
    void Scale(float xscale, float yscale);
    void Shift(float dx, float dy);
    // Adds the other path's points after this path's; other may be this path.
    void Append(const CPath* other);

    // Draws the route as a line strip sampled about every 4 units: relative
    // puts the path's start at (x, y), absolute adds (x, y) to its own
    // coordinates.
    void Draw(float x, float y, bool absolute) const;

    float GetPathLength() const { return m_length; }
    int GetCount() const { return int(m_points.size()); }
    int GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int GetPrecision() const { return m_precision; }
    int GetComputedCount() const { return int(m_computed.size()); }
    const PathComputedPoint& GetComputed(int index) const { return m_computed[size_t(index)]; }

    void ComputeLinear();
    void ComputeCurved();

private:
    void Recompute();
    void SubdividePiece(int depth, const PathPoint& a, const PathPoint& b, const PathPoint& c);
    void AddComputed(const PathPoint& p);
    // map(u, v, nu, nv) sets the new offset (nu, nv) from the centre for (u, v).
    template <typename Map>
    void TransformAboutCentre(Map map);

    std::vector<PathPoint> m_points;
    std::vector<PathComputedPoint> m_computed;
    int m_kind = kStraight;
    bool m_closed = true;
    int m_precision = 4;
    float m_length = 0.0f;
};
