// What the runner calls of the physics worlds: the hooks it hands the
// instances and rooms at start-up, the bodies a room's instances give up
// when the room ends, and the end of a game.
#pragma once

class CInstance;
class CRoom;

void Physics_ConnectRoom();
// The body an instance of a physics object gets in the room's world.
void CreatePhysicsBody(CInstance* instance, CRoom* room);
// Deletes the body of every instance of the room.
void Physics_ReleaseRoomBodies(CRoom* room);
// Forgets every fixture description and joint wrapper.
void Physics_EndGame();
