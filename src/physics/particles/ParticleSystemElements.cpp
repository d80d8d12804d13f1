/*
 * Keeps the two-way link between a particle system and the layer element hosting it: the system
 * holds the element's id, the element holds the system's, and a lookup accepts the pair only when
 * both agree. Adding tries the given layer, then a depth; removing leaves elementId at -1 whether
 * or not an element was found.
 */
#include "physics/particles/ParticleSystemElements.h"

#include "core/RunGlobals.h"
#include "physics/particles/ParticleSystem.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"

CLayerParticleElement* ParticleElement_Find(const RParticleSystem* system, CLayer** layer)
{
    if (layer) *layer = nullptr;
    if (!system || system->elementId < 0 || !g_RunningRoom) return nullptr;
    CLayerElementBase* base = CLayerManager::GetElementFromID(g_RunningRoom, system->elementId);
    // The id may name another room's element by now: only an element that
    // names this system back is its own.
    if (!base || base->m_type != kElementParticleSystem) return nullptr;
    auto* element = static_cast<CLayerParticleElement*>(base);
    if (element->m_systemID != system->id) return nullptr;
    if (layer) *layer = element->m_layer;
    return element;
}

void ParticleElement_Remove(RParticleSystem* system)
{
    if (CLayerParticleElement* element = ParticleElement_Find(system)) {
        // Unlinked first, so ParticleElement_Find no longer matches the pair while the removal
        // runs.
        element->m_systemID = -1;
        CLayerManager::RemoveElement(g_RunningRoom, element, true, false, true);
    }
    system->elementId = -1;
}

void ParticleElement_Link(RParticleSystem* system, CLayerParticleElement* element)
{
    element->m_systemID = system->id;
    system->elementId = element->m_id;
}

bool ParticleElement_Add(RParticleSystem* system, CLayer* layer, int32_t depth)
{
    CRoom* room = g_RunningRoom;
    if (!room) return false;
    CLayerParticleElement* element = CLayerManager::GetNewParticleElement();
    int32_t id = layer ? CLayerManager::AddNewElement(room, layer, element, true) : -1;
    // The same element object is tried again here, so it goes back to the pool only after both
    // placements fail.
    if (id < 0) id = CLayerManager::AddNewElementAtDepth(room, depth, element, true, true);
    if (id < 0) {
        CLayerManager::m_ParticleElementPool.Return(element);
        return false;
    }
    ParticleElement_Link(system, element);
    return true;
}
