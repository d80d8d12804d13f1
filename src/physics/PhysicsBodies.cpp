// Bodies made from fixture descriptions, the collision categories their
// fixtures get and the overlap test between two bodies.
#include <cmath>

#include "core/Error.h"
#include "object/Instance.h"
#include "object/Object.h"
#include "object/ObjectLists.h"
#include "object/ObjectTable.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"

namespace {

// Turns v by an angle in radians: (2, 0) turned by a quarter circle becomes (0, 2).
b2Vec2 BodyOffsetRotated(b2Vec2 v, float angle)
{
    if (v.x == 0.0f && v.y == 0.0f) return v;
    const float c = std::cos(angle), s = std::sin(angle);
    return b2Vec2(v.x * c - v.y * s, v.x * s + v.y * c);
}

// A library fixture of the shape moved by o on the body.
b2Fixture* CreateMovedFixture(b2Body* body, b2FixtureDef def, const b2Shape* shape, b2Vec2 o)
{
    const bool moved = o.x != 0.0f || o.y != 0.0f;
    // Declared outside the switch because def.shape still points at one of them when the fixture
    // is made; CreateFixture clones the shape, so they can end with this function. The
    // description's own shape is left unmoved.
    b2CircleShape circle;
    b2EdgeShape edge;
    b2PolygonShape polygon;
    b2ChainShape chain;
    switch (shape->GetType()) {
    case b2Shape::e_circle:
        circle = *static_cast<const b2CircleShape*>(shape);
        circle.m_p += o;
        def.shape = &circle;
        break;
    case b2Shape::e_edge:
        edge = *static_cast<const b2EdgeShape*>(shape);
        edge.m_vertex0 += o;
        edge.m_vertex1 += o;
        edge.m_vertex2 += o;
        edge.m_vertex3 += o;
        def.shape = &edge;
        break;
    case b2Shape::e_polygon:
        polygon = *static_cast<const b2PolygonShape*>(shape);
        for (int32 i = 0; i < polygon.m_count; ++i) polygon.m_vertices[i] += o;
        polygon.m_centroid += o;
        def.shape = &polygon;
        break;
    case b2Shape::e_chain: {
        const auto* source = static_cast<const b2ChainShape*>(shape);
        // A chain shape owns a heap array of points, so it cannot be copied by plain assignment
        // like the others. Unmoved, it is handed over as it is; otherwise a new chain is built.
        if (!moved) {
            def.shape = shape;
            break;
        }
        std::vector<b2Vec2> points(source->m_vertices, source->m_vertices + source->m_count);
        for (b2Vec2& p : points) p += o;
        // A loop repeats its first point at the end; the library adds it again.
        const bool loop = source->m_count > 3 && source->m_vertices[0] == source->m_vertices[source->m_count - 1];
        if (loop)
            chain.CreateLoop(points.data(), int32(points.size()) - 1);
        else
            chain.CreateChain(points.data(), int32(points.size()), source->m_prevVertex + o, source->m_nextVertex + o);
        def.shape = &chain;
        break;
    }
    default:
        return nullptr;
    }
    return body->CreateFixture(&def);
}

} // namespace

// Makes the instance's body on the first call and adds fixtures to that body on later ones.
// Returns the index AddFixtures gives this group, or -1 when one of the checks before the first
// change fails.
int CPhysicsWorld::CreateBody(CPhysicsFixture* fixture, CInstance* instance, float xOffset, float yOffset,
                              bool offsetIsInstance)
{
    if (!fixture || !instance) return -1;
    const char* name = Object_Name(instance->m_ObjectIndex);
    // Must run before Shapes() is read, because polygons and chains are built there. A chain with
    // too few points succeeds with an empty list, which the next test catches.
    if (!fixture->Finalise(instance)) return -1;
    if (fixture->Shapes().empty()) {
        QXError("No fixture shape data present for %s\n", name);
        return -1;
    }
    // The library allows no new bodies or fixtures while it is stepping, for example inside a
    // contact callback.
    if (m_world.IsLocked()) return -1;
    // The library stops the program on a solid polygon without area.
    b2FixtureDef def = fixture->m_def;
    if (def.density > 0.0f) {
        for (const b2Shape* shape : fixture->Shapes()) {
            if (shape->GetType() != b2Shape::e_polygon) continue;
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            float area = 0.0f;
            // The cross products add up to twice the signed area: the unit square gives 0 + 1 + 1
            // + 0 = 2, so an area of 1.
            for (int32 i = 0; i < polygon->m_count; ++i)
                area += b2Cross(polygon->m_vertices[i], polygon->m_vertices[(i + 1) % polygon->m_count]);
            if (0.5f * area > 4.0f * b2_epsilon) continue;
            QXError("The physics fixture shape for %s has no area", name);
            return -1;
        }
    }

    const int category = BuildCollisionBits(instance->m_ObjectIndex);
    const b2BodyType type = def.density > 0.0f ? b2_dynamicBody
                            : fixture->m_kinematic       ? b2_kinematicBody
                                                         : b2_staticBody;
    // Degrees become radians with the sign turned: an image angle of 90 gives about -1.571.
    const float theta = instance->m_ImageAngle * -kPhysicsPi / 180.0f;
    const b2Vec2 scaledOffset = BodyOffsetRotated(b2Vec2(xOffset * m_pixelToMetres, yOffset * m_pixelToMetres), theta);

    CPhysicsObject* object = instance->m_pPhysicsObject;
    b2Vec2 shapeOffset = scaledOffset;
    if (object) {
        // A body that already has fixtures keeps its type; one without any takes the type this
        // description asks for.
        if (!object->m_pBody->GetFixtureList()) object->m_pBody->SetType(type);
    } else {
        b2BodyDef def;
        def.type = type;
        def.angle = theta;
        def.linearDamping = fixture->m_linearDamping;
        def.angularDamping = fixture->m_angularDamping;
        def.allowSleep = true;
        def.awake = fixture->m_awake;
        def.gravityScale = 1.0f;
        // With offsetIsInstance the new body is shifted and its shapes are not; otherwise the body
        // sits on the instance and the shapes move. An instance at (100, 50), offset (10, 0),
        // angle 0 and 0.1 metres per pixel give a body at (9, 5).
        const b2Vec2 r = offsetIsInstance ? BodyOffsetRotated(b2Vec2(xOffset, yOffset), theta) : b2Vec2(0.0f, 0.0f);
        def.position = b2Vec2((instance->x - r.x) * m_pixelToMetres, (instance->y - r.y) * m_pixelToMetres);
        b2Body* body = m_world.CreateBody(&def);
        PhysicsBodySetInstance(body, instance);
        object = new CPhysicsObject(this, body);
        if (offsetIsInstance) {
            object->m_offsetX = xOffset;
            object->m_offsetY = yOffset;
            shapeOffset = b2Vec2(0.0f, 0.0f);
        }
        object->m_collisionCategory = category;
        instance->m_pPhysicsObject = object;
    }

    std::vector<b2Fixture*> made;
    for (const b2Shape* shape : fixture->Shapes()) {
        // Each library fixture gets bits of its own. Without a category they stay 0, and the
        // contact filter then refuses other fixtures with bits unless both share a positive group.
        auto* bits = new PhysicsFixtureBits();
        if (category >= 0) {
            bits->category = uint32_t(m_categories[category].m_categoryBits);
            bits->mask = uint32_t(m_categories[category].m_maskBits);
        }
        def.userData.pointer = reinterpret_cast<uintptr_t>(bits);
        b2Fixture* libraryFixture = CreateMovedFixture(object->m_pBody, def, shape, shapeOffset);
        if (!libraryFixture) {
            delete bits;
            continue;
        }
        // The lead can only be named once the fixture exists; the first piece leads itself and the
        // later ones.
        bits->lead = made.empty() ? libraryFixture : made.front();
        made.push_back(libraryFixture);
    }
    const int index = object->AddFixtures(made);
    // BuildCollisionBits may have widened the masks of other objects' categories, so fixtures
    // already in the world need the new bits too.
    RefreshFilters();
    return index;
}

void CPhysicsWorld::RefreshFilters()
{
    for (b2Body* body = m_world.GetBodyList(); body; body = body->GetNext()) {
        CInstance* instance = PhysicsBodyInstance(body);
        const CPhysicsObject* object = instance ? instance->m_pPhysicsObject : nullptr;
        if (!object || object->m_pBody != body || object->m_collisionCategory < 0) continue;
        const PhysicsCategory& category = m_categories[object->m_collisionCategory];
        for (b2Fixture* fixture = body->GetFixtureList(); fixture; fixture = fixture->GetNext()) {
            auto* bits = reinterpret_cast<PhysicsFixtureBits*>(fixture->GetUserData().pointer);
            if (!bits) continue;
            const uint32_t categoryBits = uint32_t(category.m_categoryBits);
            const uint32_t maskBits = uint32_t(category.m_maskBits);
            // Only a change makes the library look at the fixture's pairs again.
            if (bits->category == categoryBits && bits->mask == maskBits) continue;
            bits->category = categoryBits;
            bits->mask = maskBits;
            // The bits lie in user data, where the library cannot see them change. Setting the
            // filter data again, though it is equal, makes the library flag the existing contacts
            // for another ShouldCollide call.
            fixture->SetFilterData(fixture->GetFilterData());
        }
    }
}

int CPhysicsWorld::GetCollisionCategory(int object) const
{
    for (int k = 0; k < kCategoryCount; ++k) {
        if (m_categories[k].m_object == object) return k;
    }
    return -1;
}

int CPhysicsWorld::AssignCollisionCategory(int object)
{
    const int existing = GetCollisionCategory(object);
    if (existing >= 0) return existing;
    for (int k = 0; k < kCategoryCount; ++k) {
        if (m_categories[k].m_object != -1) continue;
        m_categories[k].m_object = object;
        // Each slot owns one bit: slot 3 gets 8. The mask starts empty and is filled by
        // BuildCollisionBits.
        m_categories[k].m_categoryBits = uint64_t(1) << k;
        m_categories[k].m_maskBits = 0;
        return k;
    }
    QXError("Unable to assign a collision category for object %s.\nConsider using parenting to reduce collision "
            "overheads where possible.",
            Object_Name(object));
    return -1;
}

namespace {

int CollisionPairsOf(int object)
{
    int count = 0;
    if (!g_col_pairs) return 0;
    for (const auto& element : *g_col_pairs) {
        // A key packs two object indices: 0x0000000500000003 gives a = 3 and b = 5.
        const int a = int(uint32_t(element.k));
        const int b = int(uint32_t(element.k >> 32));
        if (a == object || b == object) ++count;
    }
    return count;
}

} // namespace

// Finds or makes the object's category and links it with those of its partners. Returns the slot,
// or -1 when the object has no pairs or no slot is free. Masks only gain bits here.
int CPhysicsWorld::BuildCollisionBits(int object)
{
    std::vector<int> partners;
    if (g_col_pairs) {
        for (const auto& element : *g_col_pairs) {
            const int a = int(uint32_t(element.k));
            const int b = int(uint32_t(element.k >> 32));
            if (a == object) partners.push_back(b);
            else if (b == object) partners.push_back(a);
        }
    }
    if (partners.empty()) return -1;
    const int n = int(partners.size());

    int owner = object;
    // Climbs while the parent has the same number of pairs, so that children share a slot: an
    // object with 2 pairs uses the slot of a parent with 2, but its own under a parent with 3. The
    // guard ends the climb if the parents form a cycle.
    for (int guard = 0; guard < 100000; ++guard) {
        const CObjectQB* current = Object_Data(owner);
        const int parent = current ? current->m_parentIndex : -1;
        if (parent < 0 || !Object_Exists(parent) || parent == owner) break;
        if (CollisionPairsOf(parent) != n) break;
        owner = parent;
    }

    const int k = AssignCollisionCategory(owner);
    if (k < 0) return -1;
    for (int partner : partners) {
        for (PhysicsCategory& entry : m_categories) {
            // Both masks are widened, as the contact filter needs agreement from each side. Slot 2
            // meeting a partner in slot 0 gains mask bit 1 and gives the partner bit 4; a partner
            // without a slot matches nothing.
            if (entry.m_object != partner) continue;
            m_categories[k].m_maskBits |= entry.m_categoryBits;
            entry.m_maskBits |= m_categories[k].m_categoryBits;
        }
    }
    return k;
}

// Tells whether a would touch b if a's body stood at (x, y) in metres, turned by angle in radians,
// with b where it is now. Neither body is moved.
bool CPhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) const
{
    if (!a || !b || !a->m_pPhysicsObject || !b->m_pPhysicsObject) return false;
    const b2Body* bodyA = a->m_pPhysicsObject->m_pBody;
    const b2Body* bodyB = b->m_pPhysicsObject->m_pBody;
    if (!bodyA->GetFixtureList() || !bodyB->GetFixtureList()) return false;
    const b2Transform transformA(b2Vec2(x, y), b2Rot(angle));
    const b2Transform& transformB = bodyB->GetTransform();
    for (const b2Fixture* fa = bodyA->GetFixtureList(); fa; fa = fa->GetNext())
        for (const b2Fixture* fb = bodyB->GetFixtureList(); fb; fb = fb->GetNext())
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, transformA, transformB)) return true;
    return false;
}
