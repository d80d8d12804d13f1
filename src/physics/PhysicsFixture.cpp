/*
 * Keeps descriptions of fixtures, looked up by id, and turns their points into shapes the library
 * accepts. Setting a shape discards the previous one; circles, boxes and edges are ready at once,
 * while polygons and chains collect points through AddShapePoint and are built by Finalise.
 * Finalise keeps the points and rebuilds from them, so it can run again for another body or after
 * more points. The factory's table owns the descriptions, and each description owns the storage
 * its raw shape pointers lead into.
 */
#include "physics/PhysicsFixture.h"

#include <algorithm>
#include <unordered_map>

#include "core/Error.h"
#include "object/Instance.h"
#include "object/ObjectTable.h"

namespace {

// Built on first use, so it does not depend on the order in which static objects are initialised.
std::unordered_map<uint32_t, std::unique_ptr<CPhysicsFixture>>& FixtureTable()
{
    static std::unordered_map<uint32_t, std::unique_ptr<CPhysicsFixture>> table;
    return table;
}
uint32_t g_nextFixtureId = 1;

// Twice the signed area of the triangle a, b, c: (0, 0), (1, 0), (1, 1) gives 1, and the reverse
// order gives -1.
float PolygonTurn(b2Vec2 a, b2Vec2 b, b2Vec2 c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

// The convex hull of the points (gift wrapping from the rightmost point, as
// the library builds its own polygons), in the library's winding; points
// closer than its weld distance are taken once. Fewer than 3 corners: none.
std::vector<b2Vec2> ConvexHull(const std::vector<b2Vec2>& input)
{
    std::vector<b2Vec2> points;
    for (const b2Vec2& p : input) {
        const bool unique = std::none_of(points.begin(), points.end(), [&](const b2Vec2& q) {
            return b2DistanceSquared(p, q) < (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
        });
        if (unique) points.push_back(p);
    }
    if (points.size() < 3) return {};
    size_t first = 0;
    for (size_t i = 1; i < points.size(); ++i) {
        // The rightmost point, with the lowest y on a tie, is certain to be a hull corner, so the
        // walk can start and end there.
        if (points[i].x > points[first].x || (points[i].x == points[first].x && points[i].y < points[first].y))
            first = i;
    }
    std::vector<b2Vec2> hull;
    size_t current = first;
    for (;;) {
        hull.push_back(points[current]);
        size_t next = 0;
        for (size_t j = 1; j < points.size(); ++j) {
            if (next == current) {
                next = j;
                continue;
            }
            const b2Vec2 r = points[next] - points[current];
            const b2Vec2 v = points[j] - points[current];
            const float c = b2Cross(r, v);
            // A negative cross product means that j lies outside the candidate edge, so j replaces
            // it until the other points are on the edge's positive side. Among collinear points
            // the farther one wins, which drops points in the middle of a side.
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared())) next = j;
        }
        current = next;
        // The size limit ends the walk if rounding keeps it from coming back to the first corner.
        if (current == first || hull.size() > points.size()) break;
    }
    if (hull.size() < 3) return {};
    // Collinear corners make no area: the library cannot use such a shape.
    float area = 0.0f;
    for (size_t i = 0; i < hull.size(); ++i) area += b2Cross(hull[i], hull[(i + 1) % hull.size()]);
    if (std::abs(area) <= b2_epsilon) return {};
    return hull;
}

} // namespace

CPhysicsFixture::CPhysicsFixture(uint32_t id) : m_id(id)
{
    m_def.friction = 0.2f;
    m_def.restitution = 0.0f;
    // With no density, CreateBody asks for a static body, or a kinematic one if the description is
    // marked so.
    m_def.density = 0.0f;
    m_def.isSensor = false;
    m_def.filter.categoryBits = 1;
    m_def.filter.maskBits = 0xFFFF;
    m_def.filter.groupIndex = 0;
}

CPhysicsFixture::~CPhysicsFixture() = default;

// m_shapes holds bare pointers into the members released here, so they are all emptied together.
void CPhysicsFixture::ClearShape()
{
    m_kind = PhysicsShapeKind::None;
    m_circle.reset();
    m_edge.reset();
    m_chain.reset();
    m_polygons.clear();
    m_shapes.clear();
    m_points.clear();
    m_def.shape = nullptr;
}

void CPhysicsFixture::SetCircleShape(float radius)
{
    ClearShape();
    m_kind = PhysicsShapeKind::Circle;
    m_circle = std::make_unique<b2CircleShape>();
    m_circle->m_radius = radius;
    m_shapes.push_back(m_circle.get());
}

void CPhysicsFixture::SetBoxShape(float halfWidth, float halfHeight)
{
    ClearShape();
    m_kind = PhysicsShapeKind::Box;
    // Sized before the polygon's address is taken, since a later resize could move it.
    m_polygons.resize(1);
    m_polygons[0].SetAsBox(halfWidth, halfHeight);
    m_shapes.push_back(&m_polygons[0]);
}

void CPhysicsFixture::SetEdgeShape(float x1, float y1, float x2, float y2)
{
    ClearShape();
    m_kind = PhysicsShapeKind::Edge;
    m_edge = std::make_unique<b2EdgeShape>();
    m_edge->SetTwoSided(b2Vec2(x1, y1), b2Vec2(x2, y2));
    m_points = {b2Vec2(x1, y1), b2Vec2(x2, y2)};
    m_shapes.push_back(m_edge.get());
}

void CPhysicsFixture::SetPolygonShape()
{
    ClearShape();
    m_kind = PhysicsShapeKind::Polygon;
    m_points.reserve(kMaxPolygonPoints);
}

void CPhysicsFixture::SetChainShape(bool loop)
{
    ClearShape();
    m_kind = PhysicsShapeKind::Chain;
    m_chainLoop = loop;
    m_points.reserve(kMaxPolygonPoints);
}

bool CPhysicsFixture::AddShapePoint(float x, float y)
{
    switch (m_kind) {
    case PhysicsShapeKind::None:
        QXError("physics_fixture_add_point called without shape having been set");
        return false;
    case PhysicsShapeKind::Chain:
        m_points.emplace_back(x, y);
        return true;
    case PhysicsShapeKind::Polygon: {
        if (int(m_points.size()) >= kMaxPolygonPoints) return false;
        m_points.emplace_back(x, y);
        const size_t n = m_points.size();
        if (n < 3) return true;
        // Each edge is checked against every other point, which must lie on its positive side; the
        // small tolerance lets collinear points through. With y pointing down, that order is
        // clockwise on the screen.
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            for (size_t k = 0; k < n; ++k) {
                if (k == i || k == j) continue;
                if (PolygonTurn(m_points[i], m_points[j], m_points[k]) > -0.00001f) continue;
                QXError("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", int(m_id));
                return false;
            }
        }
        return true;
    }
    // Circles, boxes and edges take no points.
    default:
        return false;
    }
}

bool CPhysicsFixture::Finalise(const CInstance* instance)
{
    const char* name = instance ? Object_Name(instance->m_ObjectIndex) : "<undefined>";
    if (m_kind == PhysicsShapeKind::Chain) {
        m_shapes.clear();
        m_chain.reset();
        const int n = int(m_points.size());
        // The library needs two points for an open chain and three for a loop.
        if (n < (m_chainLoop ? 3 : 2)) return true;
        // The library stops the program on neighbouring points closer than
        // its tolerance.
        for (int i = 0; i < n; ++i) {
            // Only a loop has a closing segment from the last point to the first.
            if (i == n - 1 && !m_chainLoop) break;
            if (b2DistanceSquared(m_points[size_t(i)], m_points[size_t((i + 1) % n)]) > b2_linearSlop * b2_linearSlop)
                continue;
            QXError("The chain shape of fixture %d has points closer than the physics tolerance", int(m_id));
            return false;
        }
        m_chain = std::make_unique<b2ChainShape>();
        if (m_chainLoop) {
            m_chain->CreateLoop(m_points.data(), n);
        } else {
            // The ghost vertices continue the end segments straight on.
            const b2Vec2 before = m_points[0] + (m_points[0] - m_points[1]);
            // Points (0, 0), (1, 0), (3, 0) give (-1, 0) before and (5, 0) after.
            const b2Vec2 after = m_points[n - 1] + (m_points[n - 1] - m_points[n - 2]);
            m_chain->CreateChain(m_points.data(), n, before, after);
        }
        m_shapes.push_back(m_chain.get());
        return true;
    }
    // The other kinds got their shape when they were set.
    if (m_kind != PhysicsShapeKind::Polygon) return true;

    m_shapes.clear();
    m_polygons.clear();
    if (m_points.size() <= 2) {
        QXError("Too few vertices in polygon shape fixture for %s", name);
        return false;
    }
    const std::vector<b2Vec2> hull = ConvexHull(m_points);
    if (hull.empty()) {
        QXError("Too few vertices in polygon shape fixture for %s", name);
        return false;
    }
    // A hull with more corners than a library polygon is cut into a fan of
    // convex pieces around its first corner, each as large as allowed.
    const int n = int(hull.size());
    int start = 1;
    while (start < n - 1) {
        // With 8 corners allowed, a hull of 10 gives a piece with corners 0 to 7, then one with 0,
        // 7, 8 and 9: the next start repeats the last corner so that neighbouring pieces share an
        // edge.
        const int end = std::min(n - 1, start + b2_maxPolygonVertices - 2);
        std::vector<b2Vec2> piece{hull[0]};
        for (int i = start; i <= end; ++i) piece.push_back(hull[i]);
        m_polygons.emplace_back();
        m_polygons.back().Set(piece.data(), int32(piece.size()));
        start = end;
    }
    // Pointers are taken only now, because emplace_back may move the polygons already made.
    for (const b2PolygonShape& polygon : m_polygons) m_shapes.push_back(&polygon);
    return true;
}

namespace CPhysicsFixtureFactory {

// The table owns the fixture; the returned pointer is good until DestroyFixture or Clear removes
// it.
CPhysicsFixture* CreateFixture()
{
    const uint32_t id = g_nextFixtureId++;
    auto fixture = std::make_unique<CPhysicsFixture>(id);
    CPhysicsFixture* made = fixture.get();
    FixtureTable()[id] = std::move(fixture);
    return made;
}

// Returns 1 if the id was known, else 0. Bodies already made from the description keep their
// shapes, as the library cloned them.
int DestroyFixture(uint32_t id) { return FixtureTable().erase(id) ? 1 : 0; }

CPhysicsFixture* FindFixture(uint32_t id)
{
    auto found = FixtureTable().find(id);
    return found == FixtureTable().end() ? nullptr : found->second.get();
}

// The id counter is not reset, so an id from before does not find a newer fixture.
void Clear() { FixtureTable().clear(); }

} // namespace CPhysicsFixtureFactory
