// What rooms need of the physics worlds, which lie above them: the physics
// code installs these at start-up. Until then rooms make no worlds and
// instances get no bodies.
#pragma once

class CInstance;
class CPhysicsWorld;
class CRoom;

struct RoomPhysicsHooks {
    // A world from the room's physics settings.
    CPhysicsWorld* (*makeWorld)(const CRoom* room) = nullptr;
    // A fresh world with another's settings.
    CPhysicsWorld* (*copyWorld)(const CPhysicsWorld* other) = nullptr;
    void (*freeWorld)(CPhysicsWorld* world) = nullptr;
    // The body an instance of a physics object gets in the room's world.
    void (*createBody)(CInstance* instance, CRoom* room) = nullptr;
};

void RoomPhysics_SetHooks(const RoomPhysicsHooks& hooks);
CPhysicsWorld* RoomPhysics_MakeWorld(const CRoom* room);
CPhysicsWorld* RoomPhysics_CopyWorld(const CPhysicsWorld* other);
void RoomPhysics_FreeWorld(CPhysicsWorld* world);
void RoomPhysics_CreateBody(CInstance* instance, CRoom* room);
