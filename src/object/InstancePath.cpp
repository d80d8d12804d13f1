// Following a path: the path is placed with its point 0 at the origin,
// turned by the orientation and scaled, and the instance is moved to the
// point at its position each step.
#include <algorithm>
#include <cmath>

#include "core/MathConstants.h"
#include "object/Instance.h"
#include "object/Path.h"
#include "object/PathTable.h"

namespace {


// Assign_Path stores the end action unchecked; Adapt_Path ends the path at position 1 when it
// meets a value outside these four.
enum PathEndAction { kStop = 0, kRestart = 1, kContinue = 2, kReverse = 3 };

struct Offset {
    float x, y;
};

// (dx, dy) turned by u radians (positive turns counter-clockwise on screen)
// and scaled.
Offset Place(float dx, float dy, float u, float scale)
{
    // With u at 90 degrees and scale 1, (10, 0) becomes (0, -10), which is straight up because y
    // grows downwards.
    const float c = std::cos(u), s = std::sin(u);
    return {scale * (dx * c + dy * s), scale * (dy * c - dx * s)};
}

} // namespace

void CInstance::Assign_Path(int path, float speed, float scale, float orientation, bool relative, int endAction)
{
    CPathAndTimeline* record = PathAndTimeline();
    record->m_pathIndex = path;
    // A negative index ends the following and leaves the rest of the record as it was.
    if (path < 0) return;
    const CPath* route = Path_Data(path);
    // The negated comparison also turns away a NaN length. Adapt_Path divides by the length and
    // repeats the test for itself.
    if (!route || !(route->GetPathLength() > 0.0f)) {
        record->m_pathIndex = -1;
        return;
    }
    // A negative speed runs the path backwards, so it begins at the far end.
    const float start = speed >= 0.0f ? 0.0f : 1.0f;
    record->m_pathPosition = start;
    record->m_pathPositionPrevious = start;
    record->m_pathSpeed = speed;
    record->m_pathScale = scale;
    if (scale < 0.0f) {
        record->m_pathIndex = -1;
        return;
    }
    record->m_pathOrientation = orientation;
    record->m_pathEndAction = endAction;
    // A relative path leaves the instance where it is and takes that place as the path's point 0.
    if (relative) {
        record->m_pathXStart = x;
        record->m_pathYStart = y;
        return;
    }
    // Otherwise the instance jumps to the starting point, and the origin is the path's own point
    // 0, so an unturned path at scale 1 runs over its own coordinates.
    const PathPosition at = route->GetPosition(start);
    SetPosition(at.x, at.y);
    record->m_pathXStart = route->XPosition(0.0f);
    record->m_pathYStart = route->YPosition(0.0f);
}

bool CInstance::Adapt_Path()
{
    CPathAndTimeline* record = m_pPathAndTimeline;
    if (!record || record->m_pathIndex < 0) return false;
    const CPath* route = Path_Data(record->m_pathIndex);
    if (!route) return false;
    const float length = route->GetPathLength();
    if (!(length > 0.0f)) return false;

    const float u = record->m_pathOrientation * kPi / 180.0f;
    const float scale = record->m_pathScale;
    const float pointSpeed = route->Speed(record->m_pathPosition);
    // Position is a fraction of the length. With point speed 100, scale 1, path speed 4 and length
    // 200 the advance is 0.02, or 50 steps for the path. Scale 2 halves it, which keeps the speed
    // on screen the same.
    float advance = pointSpeed / (scale * 100.0f) * record->m_pathSpeed / length;
    // A path scaled to nothing that is not moving (0 / 0) stays where it is.
    if (std::isnan(advance)) advance = 0.0f;
    float position = std::clamp(record->m_pathPosition + advance, 0.0f, 1.0f);

    bool reached = false;
    // Comparing floats exactly works here because clamp returns the bounds themselves.
    if (position == 0.0f || position == 1.0f) {
        const float pathSpeed = record->m_pathSpeed;
        reached = pathSpeed != 0.0f;
        const bool backAtStart = position == 0.0f && pathSpeed < 0.0f;
        const bool forwardAtEnd = position == 1.0f && pathSpeed > 0.0f;
        switch (record->m_pathEndAction) {
        case kStop:
            // The index takes effect on the next call; this step still places the instance at the
            // end of the path.
            if (backAtStart || forwardAtEnd) record->m_pathIndex = -1;
            break;
        case kRestart:
            if (backAtStart) position = 1.0f;
            else if (forwardAtEnd) position = 0.0f;
            break;
        case kContinue:
            if (backAtStart || forwardAtEnd) {
                // The origin moves by the turned and scaled span from first to last point. If that
                // span is (100, 0), each forward lap starts 100 further right, just where the last
                // one ended.
                const Offset whole = Place(route->XPosition(1.0f) - route->XPosition(0.0f),
                                           route->YPosition(1.0f) - route->YPosition(0.0f), u, scale);
                const float sign = backAtStart ? -1.0f : 1.0f;
                record->m_pathXStart += sign * whole.x;
                record->m_pathYStart += sign * whole.y;
                position = backAtStart ? 1.0f : 0.0f;
            }
            break;
        case kReverse:
            if (backAtStart) record->m_pathSpeed = std::fabs(pathSpeed);
            else if (forwardAtEnd) record->m_pathSpeed = -pathSpeed;
            break;
        default:
            record->m_pathIndex = -1;
            position = 1.0f;
            break;
        }
    }
    record->m_pathPosition = position;

    const PathPosition origin = route->GetPosition(0.0f);
    const PathPosition at = route->GetPosition(position);
    // Taking off point 0 gives an offset from the origin, which is what m_pathXStart and
    // m_pathYStart hold.
    const Offset placed = Place(at.x - origin.x, at.y - origin.y, u, scale);
    const float tx = record->m_pathXStart + placed.x;
    const float ty = record->m_pathYStart + placed.y;
    // Setting both components to the distance moved turns direction along the path. SetSpeed(0.0f)
    // then zeroes them and leaves direction alone. This must come before SetPosition, while x and
    // y still hold the old place.
    SetHspeed(tx - x);
    SetVspeed(ty - y);
    // The components stay as the heading; the speed itself is 0.
    if (speed != 0.0f) SetSpeed(0.0f);
    SetPosition(tx, ty);
    return reached;
}
