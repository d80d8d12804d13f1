#include "object/InstancePhysicsHooks.h"

#include "object/Instance.h"

namespace {
InstanceBodyDestroyer g_instanceBodyDestroyer = nullptr;
} // namespace

void InstancePhysics_SetDestroyer(InstanceBodyDestroyer destroyer) { g_instanceBodyDestroyer = destroyer; }

void InstancePhysics_DestroyBody(CInstance* instance)
{
    if (instance && instance->m_pPhysicsObject && g_instanceBodyDestroyer) g_instanceBodyDestroyer(instance);
}
