/*
 * Keeps an instance's layer id and layer flags in step with the element that holds it. Bind and
 * Unbind save the flag word, change it and pass the old one to LayerInstance_DomainMoved, which
 * marks the box dirty only if a domain bit changed while the instance is in a tree. Destruction
 * goes through one replaceable hook and does nothing while none is set.
 */
#include "room/LayerInstanceLinks.h"

#include "object/Instance.h"
#include "room/Layer.h"
#include "room/LayerElements.h"

namespace {

LayerInstanceDestroyHook g_DestroyHook = nullptr;

} // namespace

bool LayerInstance_InDeactivatedList(const CInstance* instance)
{
    return instance && (instance->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) != 0;
}

void LayerInstance_Bind(CLayerInstanceElement* element, CLayer* layer, CInstance* instance)
{
    element->m_pInstance = instance;
    instance->m_LayerID = layer->m_id;
    const uint32_t before = instance->m_InstanceFlags;
    // Both domain bits go first, so that a rebind leaves no old one behind: a room layer ends with
    // neither, a kLayerTypeUIGui layer with both, another type with INSTANCE_DOMAIN_1 alone.
    instance->m_InstanceFlags &= ~uint32_t(INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2);
    instance->m_InstanceFlags |= INSTANCE_ON_LAYER;
    if (layer->m_type != kLayerTypeRoom) instance->m_InstanceFlags |= INSTANCE_DOMAIN_1;
    if (layer->m_type == kLayerTypeUIGui) instance->m_InstanceFlags |= INSTANCE_DOMAIN_2;
    element->m_runtimeDataInitialised = true;
    LayerInstance_DomainMoved(instance, before);
}

// The element's m_pInstance is not touched here; the caller clears it or gives the element back.
void LayerInstance_Unbind(CInstance* instance)
{
    instance->m_LayerID = -1;
    const uint32_t before = instance->m_InstanceFlags;
    instance->m_InstanceFlags &= ~uint32_t(INSTANCE_ON_LAYER | INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2);
    LayerInstance_DomainMoved(instance, before);
}

void LayerInstance_DomainMoved(CInstance* instance, uint32_t flagsBefore)
{
    constexpr uint32_t kDomainFlags = INSTANCE_DOMAIN_1 | INSTANCE_DOMAIN_2;
    const uint32_t flags = instance->m_InstanceFlags;
    if (((flags ^ flagsBefore) & kDomainFlags) != 0 && (flags & INSTANCE_IN_TREE)) instance->MarkBoxDirty();
}

LayerInstanceDestroyHook LayerInstance_SetDestroyHook(LayerInstanceDestroyHook hook)
{
    LayerInstanceDestroyHook previous = g_DestroyHook;
    g_DestroyHook = hook;
    return previous;
}

void LayerInstance_Destroy(int32_t instanceId)
{
    if (g_DestroyHook) g_DestroyHook(instanceId);
}
