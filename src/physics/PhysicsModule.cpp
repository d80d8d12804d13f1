/*
 * Gives instances of physics objects their rigid bodies and rooms their worlds.
 * Physics_ConnectRoom hands the functions here to the instance and room code as hooks, so it has
 * to run before bodies can be made or dropped through them. An object's shape points become a
 * temporary fixture description in metres, from which the room's world makes a body for the
 * instance. Bodies must be released while their world still exists, because their destructor calls
 * into it.
 */
#include "physics/PhysicsModule.h"

#include <cmath>

#include "core/Console.h"
#include "core/Error.h"
#include "core/GameFile.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstancePhysicsHooks.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "physics/PhysicsFixture.h"
#include "physics/PhysicsJoint.h"
#include "physics/PhysicsObject.h"
#include "physics/PhysicsWorld.h"
#include "room/Room.h"
#include "room/RoomPhysicsHooks.h"
#include "sprite/SpriteTable.h"

namespace {

// The pointer is cleared before the delete, so nothing reached from the destructor finds a
// half-destroyed body through the instance. An instance without a body is fine, as deleting null
// does nothing.
void DestroyInstanceBody(CInstance* instance)
{
    CPhysicsObject* object = instance->m_pPhysicsObject;
    instance->m_pPhysicsObject = nullptr;
    delete object;
}

CPhysicsWorld* MakeRoomWorld(const CRoom* room)
{
    auto* world = new CPhysicsWorld(room->m_physicsPixToMeters, int(g_Header.gameSpeed));
    world->SetGravity(float(room->m_physicsGravityX), float(room->m_physicsGravityY));
    return world;
}

CPhysicsWorld* CopyRoomWorld(const CPhysicsWorld* other) { return new CPhysicsWorld(other); }

void FreeRoomWorld(CPhysicsWorld* world) { delete world; }

// The object's shape as a fixture description in the world's metres, or
// null (with the message given) when it makes none.
CPhysicsFixture* ObjectFixture(const CObjectQB& object, const CInstance& instance, float scale, float& offsetX,
                               float& offsetY)
{
    offsetX = offsetY = 0.0f;
    const int count = object.m_physicsShapePointCount;
    const PhysicsPoint* points = object.m_pPhysicsShapePoints;
    const float sx = instance.m_ImageScaleX, sy = instance.m_ImageScaleY;
    const char* name = Object_Name(object.m_index);
    CPhysicsFixture* fixture = CPhysicsFixtureFactory::CreateFixture();
    if (object.m_physicsShape == 1 || object.m_physicsShape == 2) {
        fixture->SetPolygonShape();
        // Mirroring on one axis reverses the winding of the points, so they are read backwards to
        // restore it: with 4 points, i = 0 takes points[3]. Mirroring on both axes is a half turn
        // and keeps the order.
        const bool reversed = sx * sy < 0.0f;
        for (int i = 0; i < count; ++i) {
            const PhysicsPoint& p = points[reversed ? count - 1 - i : i];
            fixture->AddShapePoint(scale * p.x * sx, scale * p.y * sy);
        }
    } else if (object.m_physicsShape == 0) {
        // A circle is stored as two points: the centre, then the radius in the second point's x.
        if (count < 2) {
            QXError("Corrupt shape data for %s\n", name);
            CPhysicsFixtureFactory::DestroyFixture(fixture->m_id);
            return nullptr;
        }
        if (std::abs(sx - sy) >= 0.0001f) {
            QXError("Image scale for physics object using circle collision should not vary across axes: %s\n", name);
            CPhysicsFixtureFactory::DestroyFixture(fixture->m_id);
            return nullptr;
        }
        // The radius goes to metres but the offset stays in pixels: centre (16, 16), radius 16,
        // image scale 2 and world scale 0.1 give a radius of 3.2 and offsets of -32.
        fixture->SetCircleShape(sx * scale * points[1].x);
        offsetX = -points[0].x * sx;
        offsetY = -points[0].y * sx;
    }
    fixture->m_linearDamping = object.m_physicsLinearDamping;
    fixture->m_angularDamping = object.m_physicsAngularDamping;
    fixture->m_def.isSensor = object.m_physicsSensor;
    fixture->m_def.filter.groupIndex = int16(object.m_physicsGroup);
    fixture->m_def.density = object.m_physicsDensity;
    fixture->m_def.restitution = object.m_physicsRestitution;
    fixture->m_def.friction = object.m_physicsFriction;
    fixture->m_awake = object.m_physicsAwake;
    fixture->m_kinematic = object.m_physicsKinematic;
    return fixture;
}

} // namespace

void CreatePhysicsBody(CInstance* instance, CRoom* room)
{
    const CObjectQB* object = instance ? Object_Data(instance->m_ObjectIndex) : nullptr;
    if (!object || !object->m_usesPhysics || !room || !room->m_pPhysicsWorld) return;
    if (!Sprite_Exists(instance->m_SpriteIndex)) return;
    if (object->m_physicsShapePointCount <= 0 || !object->m_pPhysicsShapePoints) {
        DebugConsoleOutput("Physics data with no vertices found, ignoring\n");
        return;
    }
    CPhysicsWorld* world = room->m_pPhysicsWorld;
    float offsetX = 0.0f, offsetY = 0.0f;
    CPhysicsFixture* fixture = ObjectFixture(*object, *instance, world->m_pixelToMetres, offsetX, offsetY);
    if (!fixture) return;
    world->CreateBody(fixture, instance, offsetX, offsetY, true);
    // The description serves this one CreateBody call; the next call builds a fresh one, because
    // the image scale is baked into its points.
    CPhysicsFixtureFactory::DestroyFixture(fixture->m_id);
}

namespace {

void RebuildInstanceBody(CInstance* instance)
{
    // The old body goes first; if CreatePhysicsBody then turns the instance down, for example
    // because its sprite does not exist, the instance is left with no body.
    if (instance->m_pPhysicsObject) DestroyInstanceBody(instance);
    CreatePhysicsBody(instance, g_RunningRoom);
}

} // namespace

void Physics_ConnectRoom()
{
    InstancePhysics_SetDestroyer(DestroyInstanceBody);
    InstancePhysics_SetRebuilder(RebuildInstanceBody);
    RoomPhysicsHooks hooks;
    hooks.makeWorld = MakeRoomWorld;
    hooks.copyWorld = CopyRoomWorld;
    hooks.freeWorld = FreeRoomWorld;
    hooks.createBody = CreatePhysicsBody;
    RoomPhysics_SetHooks(hooks);
}

void Physics_ReleaseRoomBodies(CRoom* room)
{
    if (!room) return;
    // Only bodies are deleted, so the list links stay valid during the walk. Deactivated instances
    // sit in a second list and may hold bodies too.
    for (CInstance* instance = room->m_active.m_pFirst; instance; instance = instance->m_pNext)
        DestroyInstanceBody(instance);
    for (CInstance* instance = room->m_deactive.m_pFirst; instance; instance = instance->m_pNext)
        DestroyInstanceBody(instance);
}

void Physics_EndGame()
{
    CPhysicsFixtureFactory::Clear();
    CPhysicsJointFactory::Clear();
}
