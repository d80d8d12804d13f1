// The place for a soft-body particle solver beside a rigid-body world: the
// world steps it after each of its own sub-steps with the same time step.
#pragma once

class CPhysicsWorld;

class PhysicsParticleSolver {
public:
    virtual ~PhysicsParticleSolver() = default;
    virtual void Step(CPhysicsWorld& world, float dt) = 0;
};
