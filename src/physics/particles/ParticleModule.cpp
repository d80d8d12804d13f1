/*
 * Resets the particle subsystem as a whole and hands the room code the functions through which it
 * reaches particles.
 */
#include "physics/particles/ParticleModule.h"

#include "physics/particles/ParticleAssetInstance.h"
#include "room/ActiveLists.h"
#include "room/LayerParticleHooks.h"
#include "room/RoomDraw.h"

void INITIALIZE_Particle_Main()
{
    ParticleSystem_DestroyAll();
    ParticleRooms_Reset();
    ParticleType_FreeAll();
    // The effects hold ids of systems and types, which mean nothing once the tables above are
    // emptied.
    Effect_Reset();
    Part_ForgetEmbeddedImages();
}

void FINALIZE_Particle_Main()
{
    INITIALIZE_Particle_Main();
    Part_FreeTextures();
}

void Particles_ConnectRoom()
{
    RoomDraw_SetParticleElementHook(ParticleElement_Draw);
    ActiveLists_SetParticleDepthHook(ParticleSystem_ApplyDepthChanges);
    LayerParticles_SetElementBuilder(ParticleSystemAsset_BuildRoomElement);
    LayerParticles_SetAssetQuery(ParticleSystem_AssetOf);
}
