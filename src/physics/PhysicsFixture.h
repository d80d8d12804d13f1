// Fixture descriptions: a collision shape with its material and body
// settings, described once by script code (or for an object from the game
// data) and bound to any number of instances, each binding making a library
// fixture of its own. Shapes are kept in metres.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <box2d/box2d.h>

class CInstance;

enum class PhysicsShapeKind { None, Circle, Box, Edge, Polygon, Chain };

class CPhysicsFixture {
public:
    // A polygon may have this many points; the library's own polygons hold
    // fewer, so larger ones are built from several library fixtures.
    static constexpr int kMaxPolygonPoints = 32;

    explicit CPhysicsFixture(uint32_t id);
    ~CPhysicsFixture();
    CPhysicsFixture(const CPhysicsFixture&) = delete;
    CPhysicsFixture& operator=(const CPhysicsFixture&) = delete;

    // Each replaces the current shape and forgets the collected points.
    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a point to a polygon (clockwise on screen, convex, at most 32)
    // or a chain; false when refused.
    bool AddShapePoint(float x, float y);
    // Turns the collected points into the library shapes just before a body
    // is made; false (with the script error raised) when the points are
    // unusable. Too few chain points leave no shape (see Shapes()).
    bool Finalise(const CInstance* instance);

    // The library shapes a binding makes fixtures of: one, or several
    // convex pieces of a polygon with more points than the library holds.
    // Empty when there is no usable shape.
    const std::vector<const b2Shape*>& Shapes() const { return m_shapes; }
    PhysicsShapeKind Kind() const { return m_kind; }

    float m_linearDamping = 0.0f;
    float m_angularDamping = 0.0f;
    bool m_awake = true;
    bool m_kinematic = false;
    bool m_chainLoop = false;
    uint32_t m_id;
    std::vector<b2Vec2> m_points;
    // Friction 0.2, restitution 0, density 0, not a sensor, group 0; the
    // shape pointer is set per library fixture when a body is made.
    b2FixtureDef m_def;

private:
    void ClearShape();

    PhysicsShapeKind m_kind = PhysicsShapeKind::None;
    std::unique_ptr<b2CircleShape> m_circle;
    std::unique_ptr<b2EdgeShape> m_edge;
    std::unique_ptr<b2ChainShape> m_chain;
    std::vector<b2PolygonShape> m_polygons;
    std::vector<const b2Shape*> m_shapes;
};

// The table of fixture descriptions, by id; ids count from 1 and are never
// used twice.
namespace CPhysicsFixtureFactory {
CPhysicsFixture* CreateFixture();
// 1 when the id named a description (now deleted), else 0.
int DestroyFixture(uint32_t id);
CPhysicsFixture* FindFixture(uint32_t id);
// Deletes every description (the end of a game).
void Clear();
} // namespace CPhysicsFixtureFactory
