// Path constraints place bones along the path their target slot shows: at
// a position and spacing measured along it (by arc length when the path
// keeps a constant speed, else by its curves' parameter), turned to its
// tangent or toward the next bone's place.
#include <algorithm>
#include <cmath>

#include "sprite/skeleton/Constraints.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

constexpr float kPathPi = 3.14159265358979323846f;
constexpr float kPathDegRad = kPathPi / 180.0f;
// Each curve is measured as this many straight pieces.
constexpr int kPathPieces = 10;

float PathWrapRadians(float r) { return r - std::floor((r + kPathPi) / (2 * kPathPi)) * 2 * kPathPi; }

// The four control points of curve k among the world vertices.
struct PathCurve {
    float x0, y0, x1, y1, x2, y2, x3, y3;
    void At(float t, float& x, float& y) const
    {
        const float u = 1 - t, a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        x = a * x0 + b * x1 + c * x2 + d * x3;
        y = a * y0 + b * y1 + c * y2 + d * y3;
    }
    // The direction of travel at t; the chord where the curve stands still.
    float Tangent(float t) const
    {
        const float u = 1 - t;
        float dx = 3 * u * u * (x1 - x0) + 6 * u * t * (x2 - x1) + 3 * t * t * (x3 - x2);
        float dy = 3 * u * u * (y1 - y0) + 6 * u * t * (y2 - y1) + 3 * t * t * (y3 - y2);
        if (std::fabs(dx) < 1e-6f && std::fabs(dy) < 1e-6f) dx = x3 - x0, dy = y3 - y0;
        return std::atan2(dy, dx);
    }
};

PathCurve CurveOf(const std::vector<float>& world, int curve, int pointCount)
{
    // Point p holds its incoming control, itself and its outgoing control;
    // curve k runs from point k to point k + 1 (the first for a closed
    // path's last curve).
    auto vertex = [&](int index, float& x, float& y) {
        const size_t at = size_t(index % (pointCount * 3)) * 2;
        x = world[at], y = world[at + 1];
    };
    PathCurve c{};
    const int first = curve * 3 + 1;
    vertex(first, c.x0, c.y0);
    vertex(first + 1, c.x1, c.y1);
    vertex(first + 2, c.x2, c.y2);
    vertex(first + 3, c.x3, c.y3);
    return c;
}

// Places points along a path: x, y and the tangent's angle.
class PathWalker {
public:
    PathWalker(spPathConstraint* c, spPathAttachment* path) : m_c(c), m_path(path) {}

    // False when the path holds no whole curve.
    bool Prepare()
    {
        const int vertexCount = m_path->worldVerticesLength / 2;
        m_points = vertexCount / 3;
        m_curveCount = m_path->closed ? m_points : m_points - 1;
        if (m_points < 1 || m_curveCount < 1 || vertexCount % 3) return false;
        m_c->world.resize(size_t(m_path->worldVerticesLength));
        spVertexAttachment_computeWorldVertices(m_path, m_c->target, 0, m_path->worldVerticesLength, m_c->world.data(), 0,
                                                2);
        m_c->curves.assign(size_t(m_curveCount), 0.0f);
        if (m_path->constantSpeed) {
            // Lengths as the pose has the path: each curve in straight pieces.
            m_c->segments.assign(size_t(m_curveCount) * kPathPieces, 0.0f);
            float total = 0;
            for (int k = 0; k < m_curveCount; ++k) {
                const PathCurve curve = CurveOf(m_c->world, k, m_points);
                float px = curve.x0, py = curve.y0, along = 0;
                for (int s = 1; s <= kPathPieces; ++s) {
                    float x, y;
                    curve.At(float(s) / kPathPieces, x, y);
                    along += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
                    m_c->segments[size_t(k) * kPathPieces + size_t(s - 1)] = along;
                    px = x, py = y;
                }
                total += along;
                m_c->curves[size_t(k)] = total;
            }
        } else {
            // The lengths the path was made with; a curve's share of them
            // maps straight onto its parameter.
            if (m_path->lengths.size() != size_t(m_curveCount)) return false;
            for (int k = 0; k < m_curveCount; ++k) m_c->curves[size_t(k)] = m_path->lengths[size_t(k)];
        }
        m_total = m_c->curves.back();
        return m_total > 0;
    }

    float Length() const { return m_total; }

    void Place(float along, float& x, float& y, float& angle) const
    {
        if (m_path->closed) {
            along = std::fmod(along, m_total);
            if (along < 0) along += m_total;
        } else if (along < 0 || along > m_total) {
            // Past an end of an open path: on along the end's tangent.
            const bool before = along < 0;
            const PathCurve curve = CurveOf(m_c->world, before ? 0 : m_curveCount - 1, m_points);
            const float t = before ? 0.0f : 1.0f;
            float ex, ey;
            curve.At(t, ex, ey);
            angle = curve.Tangent(t);
            const float beyond = before ? along : along - m_total;
            x = ex + beyond * std::cos(angle);
            y = ey + beyond * std::sin(angle);
            return;
        }
        int k = 0;
        while (k < m_curveCount - 1 && along > m_c->curves[size_t(k)]) ++k;
        const float start = k ? m_c->curves[size_t(k) - 1] : 0.0f;
        float t;
        if (m_path->constantSpeed) {
            const float inside = along - start;
            const float* pieces = &m_c->segments[size_t(k) * kPathPieces];
            int s = 0;
            while (s < kPathPieces - 1 && inside > pieces[s]) ++s;
            const float from = s ? pieces[s - 1] : 0.0f, span = pieces[s] - from;
            t = (float(s) + (span > 0 ? (inside - from) / span : 0.0f)) / kPathPieces;
        } else {
            const float span = m_c->curves[size_t(k)] - start;
            t = span > 0 ? (along - start) / span : 0.0f;
        }
        t = std::clamp(t, 0.0f, 1.0f);
        const PathCurve curve = CurveOf(m_c->world, k, m_points);
        curve.At(t, x, y);
        angle = curve.Tangent(t);
    }

private:
    spPathConstraint* m_c;
    spPathAttachment* m_path;
    int m_points = 0, m_curveCount = 0;
    float m_total = 0;
};

}  // namespace

void spPathConstraint_update(spPathConstraint* self)
{
    if (!self->target || self->bones.empty()) return;
    spAttachment* attachment = self->target->attachment;
    if (!attachment || attachment->type != SP_ATTACHMENT_PATH) return;
    if (self->mixRotate == 0 && self->mixX == 0 && self->mixY == 0) return;
    auto* path = static_cast<spPathAttachment*>(attachment);
    PathWalker walker(self, path);
    if (!walker.Prepare()) return;
    const spPathConstraintData* d = self->data;
    const size_t boneCount = self->bones.size();
    const bool tangent = d->rotateMode == SP_ROTATE_MODE_TANGENT;
    const bool scale = d->rotateMode == SP_ROTATE_MODE_CHAIN_SCALE;
    const bool lengthSpacing = d->spacingMode == SP_SPACING_MODE_LENGTH;
    // The bones' world lengths: spacing by length, and scaling to fit.
    self->lengths.assign(boneCount, 0.0f);
    float lengthSum = 0;
    for (size_t i = 0; i < boneCount; ++i) {
        const spBone* bone = self->bones[i];
        self->lengths[i] = bone->data->length * std::sqrt(bone->a * bone->a + bone->c * bone->c);
        lengthSum += self->lengths[i];
    }
    // Where each bone starts along the path; chains also need where the
    // last one ends.
    const float pathLength = walker.Length();
    const bool relativeSpacing = d->spacingMode == SP_SPACING_MODE_PERCENT || d->spacingMode == SP_SPACING_MODE_PROPORTIONAL;
    const size_t placeCount = tangent ? boneCount : boneCount + 1;
    self->positions.assign(placeCount * 3, 0.0f);
    float along = self->position * (d->positionMode == SP_POSITION_MODE_PERCENT ? pathLength : 1.0f);
    for (size_t i = 0; i < placeCount; ++i) {
        if (i > 0) {
            float space = self->spacing;
            if (lengthSpacing) space += self->lengths[i - 1];
            else if (d->spacingMode == SP_SPACING_MODE_PROPORTIONAL)
                space = lengthSum > 0 ? self->spacing * self->lengths[i - 1] / lengthSum : 0.0f;
            along += relativeSpacing ? space * pathLength : space;
        }
        walker.Place(along, self->positions[3 * i], self->positions[3 * i + 1], self->positions[3 * i + 2]);
    }
    // A reflected path bone turns the offset the other way in the world.
    const spBone* pathBone = self->target->bone;
    const float reflect = pathBone->a * pathBone->d - pathBone->b * pathBone->c > 0 ? 1.0f : -1.0f;
    const float offset = d->offsetRotation * kPathDegRad * reflect;
    for (size_t i = 0; i < boneCount; ++i) {
        spBone* bone = self->bones[i];
        const float* place = &self->positions[3 * i];
        bone->worldX += (place[0] - bone->worldX) * self->mixX;
        bone->worldY += (place[1] - bone->worldY) * self->mixY;
        if (self->mixRotate != 0) {
            float aim = place[2];
            if (!tangent) {
                const float* next = &self->positions[3 * (i + 1)];
                const float dx = next[0] - bone->worldX, dy = next[1] - bone->worldY;
                aim = std::atan2(dy, dx);
                if (scale && self->lengths[i] > 0.0001f) {
                    const float k = (std::sqrt(dx * dx + dy * dy) / self->lengths[i] - 1) * self->mixRotate + 1;
                    bone->a *= k;
                    bone->c *= k;
                }
            }
            const float r = PathWrapRadians(aim - std::atan2(bone->c, bone->a) + offset) * self->mixRotate;
            const float cosr = std::cos(r), sinr = std::sin(r);
            const float a = bone->a, b = bone->b, c = bone->c, dd = bone->d;
            bone->a = cosr * a - sinr * c;
            bone->b = cosr * b - sinr * dd;
            bone->c = sinr * a + cosr * c;
            bone->d = sinr * b + cosr * dd;
        }
        spBone_updateAppliedTransform(bone);
    }
}
