// The link between a particle system and the layer element that hosts it
// in the running room, shared by the system manager and the room changes.
#pragma once

#include <cstdint>

class CRoom;
struct CLayer;
struct CLayerParticleElement;
struct RParticleSystem;

// The system's element in the running room (and its layer), or null.
CLayerParticleElement* ParticleElement_Find(const RParticleSystem* system, CLayer** layer = nullptr);
// Takes the system's element off its layer (a dynamic layer left empty
// goes too); elementId becomes -1.
void ParticleElement_Remove(RParticleSystem* system);
// A new element for the system on that layer of the running room, or, with
// a null layer or when the layer refuses it, on a layer of that depth;
// false when there is no running room.
bool ParticleElement_Add(RParticleSystem* system, CLayer* layer, int32_t depth);
// Links an element and a system both ways.
void ParticleElement_Link(RParticleSystem* system, CLayerParticleElement* element);
