// Debug drawing of the physics state with the 2D primitives, in pixels, at
// the current drawing depth: the whole world through the library's own walk
// (each shape, joint, bounding box and centre of mass in the library's
// colour), or one instance's body (its shapes and joints) in the current
// drawing colour.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

class CPhysicsObject;
class CPhysicsWorld;

// What game code asks of the world's debug drawing, by bit.
constexpr uint32_t kPhysicsDebugShapes = 1;
constexpr uint32_t kPhysicsDebugJoints = 2;
constexpr uint32_t kPhysicsDebugCentres = 4;
constexpr uint32_t kPhysicsDebugBoxes = 8;
constexpr uint32_t kPhysicsDebugPairs = 64;

// A library colour as a drawing colour: each channel is its component times
// 256, truncated and kept within 0..255 (so 0.5 gives 128 and 1.0 gives 255).
uint32_t PhysicsDebugColour(const b2Color& colour);

// The library's draw flags for those script flags; bits 16, 32 and all
// others ask for nothing.
uint32_t PhysicsDebugLibraryFlags(uint32_t scriptFlags);

// Draws the world as the flags ask. Each primitive sets its own colour and
// puts the drawing colour back afterwards; the world keeps no drawer, so
// the library never draws on its own.
void PhysicsWorld_DebugRender(CPhysicsWorld& world, uint32_t scriptFlags);

// Draws the body's polygon and circle fixtures as outlines, and marks the
// revolute, prismatic, distance and pulley joints attached to it, in the
// current drawing colour; pixelsPerMetre is 1 / the world's scale. Edges,
// chains and other joints are not drawn.
void PhysicsObject_DebugRender(const CPhysicsObject& object, float pixelsPerMetre);
