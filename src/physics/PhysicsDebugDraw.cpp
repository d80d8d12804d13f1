/*
 * Draws physics state for debugging in two ways, both turning metres into pixels through a scale
 * factor. For a whole world, a renderer is lent to the library for one DebugDraw call, and the
 * library calls back with polygons, circles, segments and transforms. For one object, the fixtures
 * and joints of its body are walked directly and drawn in whatever colour is current. The
 * callbacks put the drawing colour back before they return, so a world drawing does not change the
 * colour of what follows.
 */
#include "physics/PhysicsDebugDraw.h"

#include <algorithm>
#include <cmath>

#include "gfx/Primitives.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

// The world's debug drawer: library metres to pixels, each primitive in its
// own colour with the drawing colour put back after it.
class PhysicsDebugRenderer final : public b2Draw {
public:
    explicit PhysicsDebugRenderer(float pixelsPerMetre) : m_k(pixelsPerMetre) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override
    {
        const ColourScope scope(colour);
        // The modulo joins the last corner to the first.
        for (int32 i = 0; i < count; ++i) Line(vertices[i], vertices[(i + 1) % count]);
    }
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override
    {
        if (count < 3) return;
        const ColourScope scope(colour);
        // A fan around corner 0, which fills a convex polygon: 4 corners give the triangles 0-1-2
        // and 0-2-3.
        for (int32 i = 1; i + 1 < count; ++i)
            GR_Draw_Triangle(X(vertices[0]), Y(vertices[0]), X(vertices[i]), Y(vertices[i]), X(vertices[i + 1]),
                             Y(vertices[i + 1]), false);
    }
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override
    {
        const ColourScope scope(colour);
        Ellipse(centre, radius, true);
    }
    // The unnamed argument is the circle's axis, which the library passes to show its rotation; it
    // is not drawn here.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& colour) override
    {
        const ColourScope scope(colour);
        Ellipse(centre, radius, false);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override
    {
        const ColourScope scope(colour);
        Line(p1, p2);
    }
    void DrawTransform(const b2Transform& xf) override
    {
        // In metres: at 32 pixels per metre an axis is 12.8 pixels long.
        constexpr float kAxisLength = 0.4f;
        // Two colours are set in turn here, so the old one is saved and put back by hand.
        const uint32_t saved = GR_Draw_Get_Color();
        QXQBL_draw_set_colour(0x0000FF);
        Line(xf.p, xf.p + kAxisLength * xf.q.GetXAxis());
        QXQBL_draw_set_colour(0xFF0000);
        Line(xf.p, xf.p + kAxisLength * xf.q.GetYAxis());
        QXQBL_draw_set_colour(int(saved));
    }
    // The end points of two-sided edges and the joints' anchors are left
    // unmarked: the segments and outlines already show them.
    void DrawPoint(const b2Vec2&, float, const b2Color&) override {}

private:
    // Holds a primitive's colour for the length of one drawing method; the destructor puts the
    // previous colour back on return. Copying is barred because each copy would restore the colour
    // once more.
    class ColourScope {
    public:
        explicit ColourScope(const b2Color& colour) : m_saved(GR_Draw_Get_Color())
        {
            QXQBL_draw_set_colour(int(PhysicsDebugColour(colour)));
        }
        ~ColourScope() { QXQBL_draw_set_colour(int(m_saved)); }
        ColourScope(const ColourScope&) = delete;
        ColourScope& operator=(const ColourScope&) = delete;

    private:
        uint32_t m_saved;
    };

    float X(const b2Vec2& v) const { return v.x * m_k; }
    float Y(const b2Vec2& v) const { return v.y * m_k; }
    void Line(const b2Vec2& a, const b2Vec2& b) const { GR_Draw_Line(X(a), Y(a), X(b), Y(b)); }
    void Ellipse(const b2Vec2& centre, float radius, bool outline) const
    {
        GR_Draw_Ellipse((centre.x - radius) * m_k, (centre.y - radius) * m_k, (centre.x + radius) * m_k,
                        (centre.y + radius) * m_k, outline);
    }

    float m_k;
};

void PhysicsDebugLine(const b2Vec2& a, const b2Vec2& b, float k) { GR_Draw_Line(a.x * k, a.y * k, b.x * k, b.y * k); }

void PhysicsDebugShapes(const b2Body& body, float k)
{
    const b2Transform& xf = body.GetTransform();
    for (const b2Fixture* f = body.GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            const int32 n = polygon->m_count;
            for (int32 i = 0; i < n; ++i)
                PhysicsDebugLine(b2Mul(xf, polygon->m_vertices[i]), b2Mul(xf, polygon->m_vertices[(i + 1) % n]), k);
        } else if (shape->GetType() == b2Shape::e_circle) {
            const auto* circle = static_cast<const b2CircleShape*>(shape);
            const b2Vec2 c = b2Mul(xf, circle->m_p);
            // The transform only rotates and shifts, so the radius needs no change.
            const float r = circle->m_radius;
            GR_Draw_Ellipse((c.x - r) * k, (c.y - r) * k, (c.x + r) * k, (c.y + r) * k, true);
        }
    }
}

// A joint is listed on both of its bodies, so drawing both bodies marks it twice.
void PhysicsDebugJoints(const b2Body& body, float k)
{
    for (const b2JointEdge* edge = body.GetJointList(); edge; edge = edge->next) {
        b2Joint* joint = edge->joint;
        switch (joint->GetType()) {
        case e_revoluteJoint: {
            const float x = joint->GetAnchorA().x * k, y = joint->GetAnchorA().y * k;
            // The cross is sized in pixels, 4 by 4, so it looks the same at any scale.
            GR_Draw_Line(x - 2.0f, y - 2.0f, x + 2.0f, y + 2.0f);
            GR_Draw_Line(x - 2.0f, y + 2.0f, x + 2.0f, y - 2.0f);
            break;
        }
        case e_prismaticJoint: PhysicsDebugLine(joint->GetAnchorA(), body.GetPosition(), k); break;
        case e_distanceJoint: {
            // A rope is a distance joint with only a maximum length; ropes
            // are not marked.
            const CPhysicsJoint* wrapper = CPhysicsJointFactory::FindJoint(joint);
            // A distance joint without a wrapper is drawn as well.
            if (!wrapper || wrapper->m_kind != kJointRope) PhysicsDebugLine(joint->GetAnchorA(), joint->GetAnchorB(), k);
            break;
        }
        case e_pulleyJoint: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            // Draws this body's own side of the pulley, then the line between the ground anchors;
            // the other side appears when the other body is drawn.
            if (joint->GetBodyA() == &body)
                PhysicsDebugLine(pulley->GetAnchorA(), pulley->GetGroundAnchorA(), k);
            else
                PhysicsDebugLine(pulley->GetAnchorB(), pulley->GetGroundAnchorB(), k);
            PhysicsDebugLine(pulley->GetGroundAnchorA(), pulley->GetGroundAnchorB(), k);
            break;
        }
        default: break;
        }
    }
}

} // namespace

uint32_t PhysicsDebugColour(const b2Color& colour)
{
    // The clamp matters at the ends: 1.0 gives 256 before it, and a negative component becomes 0.
    // In between, 0.7 gives 179.2, cut to 179.
    const auto channel = [](float c) { return std::clamp(int(std::trunc(c * 256.0f)), 0, 255); };
    return GR_Draw_Create_Color(channel(colour.r), channel(colour.g), channel(colour.b));
}

// The two bit layouts differ, so each bit is translated by itself: 12, centres and boxes, becomes
// the library's 0x10 and 0x04.
uint32_t PhysicsDebugLibraryFlags(uint32_t scriptFlags)
{
    uint32_t flags = 0;
    if (scriptFlags & kPhysicsDebugShapes) flags |= b2Draw::e_shapeBit;
    if (scriptFlags & kPhysicsDebugJoints) flags |= b2Draw::e_jointBit;
    if (scriptFlags & kPhysicsDebugCentres) flags |= b2Draw::e_centerOfMassBit;
    if (scriptFlags & kPhysicsDebugBoxes) flags |= b2Draw::e_aabbBit;
    if (scriptFlags & kPhysicsDebugPairs) flags |= b2Draw::e_pairBit;
    return flags;
}

void PhysicsWorld_DebugRender(CPhysicsWorld& world, uint32_t scriptFlags)
{
    // The world's scale is metres per pixel and must not be 0: 0.1 gives 10 pixels per metre.
    PhysicsDebugRenderer renderer(1.0f / world.m_pixelToMetres);
    renderer.SetFlags(PhysicsDebugLibraryFlags(scriptFlags));
    world.m_world.SetDebugDraw(&renderer);
    world.m_world.DebugDraw();
    // The renderer lives in this call's stack frame, so its pointer must be taken back before
    // returning.
    world.m_world.SetDebugDraw(nullptr);
}

void PhysicsObject_DebugRender(const CPhysicsObject& object, float pixelsPerMetre)
{
    if (!object.m_pBody) return;
    PhysicsDebugShapes(*object.m_pBody, pixelsPerMetre);
    PhysicsDebugJoints(*object.m_pBody, pixelsPerMetre);
}
