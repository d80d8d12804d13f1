// The changes made during a frame stage, applied after it.
#include "room/ActiveLists.h"

#include "audio/front/AudioFront.h"
#include "core/RunGlobals.h"
#include "object/Instance.h"
#include "object/InstanceDeferred.h"
#include "room/LayerManager.h"
#include "room/Room.h"

namespace {
void (*g_particleDepthChanges)() = nullptr;
} // namespace

void ActiveLists_SetParticleDepthHook(void (*hook)()) { g_particleDepthChanges = hook; }

void ApplyPendingActivations(CRoom* room)
{
    if (!g_InstanceActivateDeactive || g_InstanceActivateDeactive->GetCount() == 0) return;
    if (room) room->UpdateActive();
    g_InstanceActivateDeactive->Reset();
}

void UpdateActiveLists()
{
    ApplyPendingActivations(g_RunningRoom);
    // Both lists are re-read while applied: entries added meanwhile apply too.
    for (int32_t i = 0; i < g_InstanceChangeArray.Count(); ++i) {
        CInstance* instance = g_InstanceChangeArray.At(i);
        instance->RelinkObjectTypes();
        instance->m_InstanceFlags &= ~INSTANCE_OBJECT_CHANGED;
    }
    g_InstanceChangeArray.Clear();
    for (int32_t i = 0; i < g_InstanceChangeDepth.Count(); ++i)
        CLayerManager::ChangeInstanceDepth(g_RunningRoom, g_InstanceChangeDepth.At(i));
    g_InstanceChangeDepth.Clear();
    if (g_particleDepthChanges) g_particleDepthChanges();
    if (g_RunningRoom) CLayerManager::ProcessPendingElementRemovals(g_RunningRoom);
    // The decoders hand over finished work several times a frame.
    Audio_SubTick();
}
