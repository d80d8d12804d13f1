/*
 * Passes the rooms' requests for physics worlds and bodies to installed function pointers; while a
 * pointer is unset, the request does nothing or yields null.
 */
#include "room/RoomPhysicsHooks.h"

namespace {
RoomPhysicsHooks g_roomPhysicsHooks;
} // namespace

void RoomPhysics_SetHooks(const RoomPhysicsHooks& hooks) { g_roomPhysicsHooks = hooks; }

CPhysicsWorld* RoomPhysics_MakeWorld(const CRoom* room)
{
    return g_roomPhysicsHooks.makeWorld ? g_roomPhysicsHooks.makeWorld(room) : nullptr;
}

CPhysicsWorld* RoomPhysics_CopyWorld(const CPhysicsWorld* other)
{
    // A null source gives a null copy, so a room without a world needs no test by the caller.
    return other && g_roomPhysicsHooks.copyWorld ? g_roomPhysicsHooks.copyWorld(other) : nullptr;
}

void RoomPhysics_FreeWorld(CPhysicsWorld* world)
{
    if (world && g_roomPhysicsHooks.freeWorld) g_roomPhysicsHooks.freeWorld(world);
}

void RoomPhysics_CreateBody(CInstance* instance, CRoom* room)
{
    if (instance && room && g_roomPhysicsHooks.createBody) g_roomPhysicsHooks.createBody(instance, room);
}
