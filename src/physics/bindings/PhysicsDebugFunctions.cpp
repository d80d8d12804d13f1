// The debug switch of the library's checks and the debug drawing of the
// world or of the calling instance's body.
#include "physics/PhysicsDebugDraw.h"
#include "physics/PhysicsWorld.h"
#include "physics/bindings/PhysicsArguments.h"
#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "vm/ArgumentReaders.h"

void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld* world = Physics_WorldOrReport();
    if (!world) return;
    PhysicsWorld_DebugRender(*world, QXGetUint32(args, 0));
}

void F_PhysicsSetDebugMode(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CPhysicsWorld::SetDebugMode(QXGetBool(args, 0));
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int, RValue*)
{
    const CPhysicsWorld* world = Physics_WorldOrReport();
    if (!world) return;
    if (const CPhysicsObject* body = Physics_SelfBody(self))
        PhysicsObject_DebugRender(*body, 1.0f / world->m_pixelToMetres);
}
