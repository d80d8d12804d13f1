// The particle-track handler: the keyframe under the head runs one particle
// system per path of nested sequences, made when the keyframe becomes
// active and destroyed when the head leaves it; the sequence places it and
// steps it once per evaluation, and fires its bursts again when the head
// wraps.
#include "core/CollectorHooks.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceObject.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"

namespace {

int32_t ParticleHandlerNoSystem(int32_t) { return -1; }
void ParticleHandlerNothing(int32_t) {}
void ParticleHandlerNoMatrix(int32_t, const qxMatrix&) {}

SeqParticleTrackServices g_ParticleTrackServices = {ParticleHandlerNoSystem, ParticleHandlerNothing,
                                                    ParticleHandlerNoMatrix, ParticleHandlerNothing,
                                                    ParticleHandlerNothing};

CParticleTrackKey* ParticleHandlerActiveKey(CSequenceParticleTrack* track, const CSequence* sequence, float head)
{
    KeyframeStore<CParticleTrackKey>* store = TrackHandlerStore<CParticleTrackKey>(track);
    if (!store || !sequence) return nullptr;
    const int32_t active = GetActiveKeyframeIndex(store, head, sequence->m_length);
    return active >= 0 ? TrackHandlerFirstKey(store->At(active)) : nullptr;
}

} // namespace

void SequenceTracks_SetParticleServices(const SeqParticleTrackServices& services)
{
    g_ParticleTrackServices = services;
}

void CSequenceManager::HandleParticleTrackUpdate(CSequence* sequence, CSequenceInstance* instance, TrackEval* eval,
                                                 const qxMatrix& M, CSequenceParticleTrack* track, float head)
{
    if (!eval) return;
    eval->results[0] = -1;
    if (!instance || !track) return;
    const SeqParticleTrackServices& services = g_ParticleTrackServices;
    CParticleTrackKey* key = ParticleHandlerActiveKey(track, sequence, head);

    // The track is already on the path: a particle system is found under it
    // pushed once more, as the drawing finds it.
    SeqStackEntry trackEntry(track);
    ParticleSlot* slot = instance->m_particleMap.Find(SeqStack::View());
    if (slot && slot->particleSystem != -1 && slot->key != key) {
        services.destroy(slot->particleSystem);
        slot->particleSystem = -1;
    }
    if (!key || key->m_particleSystemIndex == -1) return;
    if (!slot) {
        instance->m_particleMap.Insert(SeqStack::Snapshot(), ParticleSlot{nullptr, -1});
        slot = instance->m_particleMap.Find(SeqStack::View());
        if (!slot) return;
    }
    slot->key = key;
    DeterminePotentialRoot(instance, key);
    if (slot->particleSystem == -1) {
        slot->particleSystem = services.make(key->m_particleSystemIndex);
        if (slot->particleSystem == -1) return;
    }
    const int32_t system = slot->particleSystem;
    eval->results[0] = system;
    services.setMatrix(system, M);
    if (instance->m_wrappedThisStep) services.refireBursts(system);
    services.update(system);
}
