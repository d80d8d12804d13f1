// Systems across room changes, and depth changes applied after the stage.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/RunGlobals.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleSystemElements.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"

namespace {

std::vector<int32_t> g_DepthChanges;
// By system id: the name of the authored layer a persistent system stood
// on when the last room ended.
std::unordered_map<int32_t, std::string> g_RememberedLayers;

} // namespace

void ParticleSystem_Depth(int32_t id, float depth)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    s->depth = depth;
    if (std::find(g_DepthChanges.begin(), g_DepthChanges.end(), id) == g_DepthChanges.end())
        g_DepthChanges.push_back(id);
}

void ParticleSystem_ChangeDepth(int32_t id)
{
    RParticleSystem* s = ParticleSystem_Get(id);
    if (!s) return;
    ParticleElement_Remove(s);
    ParticleElement_Add(s, nullptr, int32_t(s->depth));
}

void ParticleSystem_ApplyDepthChanges()
{
    if (g_DepthChanges.empty()) return;
    std::vector<int32_t> ids;
    ids.swap(g_DepthChanges);
    for (int32_t id : ids) ParticleSystem_ChangeDepth(id);
}

void ParticleSystem_RemoveAllFromLayers()
{
    g_RememberedLayers.clear();
    // Ids first: destroying a system may shift the later positions.
    std::vector<int32_t> ids;
    for (int32_t i = 0, n = ParticleSystem_Number(); i < n; ++i)
        if (RParticleSystem* s = ParticleSystem_AtPosition(i)) ids.push_back(s->id);
    for (int32_t id : ids) {
        RParticleSystem* s = ParticleSystem_Get(id);
        if (!s) continue;
        CLayer* layer = nullptr;
        CLayerParticleElement* element = ParticleElement_Find(s, &layer);
        if (s->roomOwned) {
            // The room's own element (on an authored layer) stays in the
            // room data; only the system goes.
            if (element && layer && !layer->m_dynamic) {
                element->m_systemID = -1;
                s->elementId = -1;
            }
            ParticleSystem_Destroy(s->id);
            continue;
        }
        if (element && layer && !layer->m_dynamic && layer->m_name) g_RememberedLayers[id] = layer->m_name;
        ParticleElement_Remove(s);
    }
    g_DepthChanges.clear();
}

void ParticleSystem_AddAllToLayers()
{
    const int32_t positions = ParticleSystem_Number();
    for (int32_t i = 0; i < positions; ++i) {
        RParticleSystem* s = ParticleSystem_AtPosition(i);
        if (!s || s->elementId != -1) continue;
        CLayer* layer = nullptr;
        const auto remembered = g_RememberedLayers.find(s->id);
        if (remembered != g_RememberedLayers.end() && g_RunningRoom) {
            const char* name = remembered->second.c_str();
            layer = CLayerManager::GetLayerFromName(g_RunningRoom, name);
            if (!layer) layer = CLayerManager::AddLayer(g_RunningRoom, int32_t(s->depth), name, kLayerTypeRoom);
        }
        ParticleElement_Add(s, layer, int32_t(s->depth));
    }
    g_RememberedLayers.clear();
}

void ParticleRooms_Reset()
{
    g_DepthChanges.clear();
    g_RememberedLayers.clear();
}
