// The particle systems that sequences' particle tracks run: made from an
// asset for the sequence alone (it draws and steps them), and the bursts
// fired again when a looping sequence's head wraps.
#include "physics/particles/ParticleAssetInstance.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleModule.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleUpdate.h"
#include "sequence/TrackHandlers.h"

namespace {

int32_t MakeSequenceParticleSystem(int32_t asset)
{
    const int32_t id = ParticleSystemAsset_MakeInstance(asset, -1, true, nullptr, -1);
    if (id == -1) return -1;
    ParticleSystem_AutomaticDraw(id, false);
    ParticleSystem_AutomaticUpdate(id, false);
    return id;
}

void RefireSequenceBursts(int32_t id)
{
    RParticleSystem* system = ParticleSystem_Get(id);
    if (!system) return;
    for (int32_t i = 0; i < system->emitterCount; ++i) {
        SEmitter* emitter = ParticleSystem_GetEmitter(system, i);
        if (!emitter) continue;
        EmitterRandomizeDelay(emitter);
        if (emitter->live && emitter->enabled && emitter->mode == 1 && !(emitter->delayLeft > 0))
            ParticleSystem_Emitter_Burst(id, i, emitter->type, emitter->number);
    }
}

} // namespace

void Particles_ConnectSequences()
{
    SequenceTracks_SetParticleServices({MakeSequenceParticleSystem, ParticleSystem_Destroy, ParticleSystem_SetMatrix,
                                        RefireSequenceBursts, ParticleSystem_Update});
}
