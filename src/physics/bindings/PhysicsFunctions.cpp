#include "physics/bindings/PhysicsFunctionFamilies.h"
#include "vm/FunctionRegistrars.h"

// Registers the physics functions; the order fixes their built-in indices.
void InitPhysicsFunctions()
{
    AddPhysicsWorldFunctions();
    AddPhysicsFixtureFunctions();
    AddPhysicsBodyFunctions();
    AddPhysicsJointFunctions();
    AddPhysicsParticleFunctions();
    AddPhysicsRaycastFunctions();
}
