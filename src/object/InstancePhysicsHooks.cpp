/*
 * Holds one function pointer for destroying and one for rebuilding an instance's physics body, and
 * passes requests through them, so that instance code can ask for either without calling the
 * physics code directly.
 */
#include "object/InstancePhysicsHooks.h"

#include "object/Instance.h"

namespace {
InstanceBodyDestroyer g_instanceBodyDestroyer = nullptr;
InstanceBodyRebuilder g_instanceBodyRebuilder = nullptr;
} // namespace

void InstancePhysics_SetDestroyer(InstanceBodyDestroyer destroyer) { g_instanceBodyDestroyer = destroyer; }

void InstancePhysics_DestroyBody(CInstance* instance)
{
    if (instance && instance->m_pPhysicsObject && g_instanceBodyDestroyer) g_instanceBodyDestroyer(instance);
}

void InstancePhysics_SetRebuilder(InstanceBodyRebuilder rebuilder) { g_instanceBodyRebuilder = rebuilder; }

void InstancePhysics_RebuildBody(CInstance* instance)
{
    if (instance && g_instanceBodyRebuilder) g_instanceBodyRebuilder(instance);
}
