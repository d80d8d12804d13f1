// Emitters of a particle system: regions that make particles of one type
// at once (a burst) or on a timer (a stream), each the owner of the
// particles it made; and making particles directly at a point. Emitters are
// addressed by (system id, emitter index); bad addresses do nothing.
#pragma once

#include <cstdint>

struct RParticleSystem;
struct SEmitter;

// The emitter record in that slot (live, draining or free), or null.
SEmitter* ParticleSystem_GetEmitter(RParticleSystem* system, int32_t emitter);

// Live emitters of every system.
int32_t ParticleEmitter_LiveCount();

// Resets a record's settings (not its particles); the name is dropped.
void ClearSEmitter(SEmitter* emitter);
// Frees a record's particles and name and the record itself.
void ParticleEmitter_Free(SEmitter* emitter);

int32_t ParticleSystem_Emitter_Create(int32_t system);
void ParticleSystem_Emitter_Clear(int32_t system, int32_t emitter);
void ParticleSystem_Emitter_Destroy(int32_t system, int32_t emitter);
void ParticleSystem_Emitter_DestroyAll(int32_t system);
bool ParticleSystem_Emitter_Exists(int32_t system, int32_t emitter);
void ParticleSystem_Emitter_Enable(int32_t system, int32_t emitter, bool on);
void ParticleSystem_Emitter_Relative(int32_t system, int32_t emitter, bool on);
// An owned copy of the name (null: none).
void ParticleSystem_Emitter_Name(int32_t system, int32_t emitter, const char* name);
void ParticleSystem_Emitter_Region(int32_t system, int32_t emitter, float xmin, float xmax, float ymin, float ymax,
                                   int32_t shape, int32_t distribution);
void ParticleSystem_Emitter_Stream(int32_t system, int32_t emitter, int32_t type, float number);
void ParticleSystem_Emitter_Burst(int32_t system, int32_t emitter, int32_t type, float number);
void ParticleSystem_Emitter_Delay(int32_t system, int32_t emitter, double min, double max, int32_t unit);
void ParticleSystem_Emitter_Interval(int32_t system, int32_t emitter, double min, double max, int32_t unit);
// A new start delay drawn for the record's own range.
void EmitterRandomizeDelay(SEmitter* emitter);

// Particles of a type in a region of the system's space (x, y the corner).
void EmitParticlesInRegion(RParticleSystem* system, SEmitter* emitter, int32_t shape, int32_t distribution,
                           int32_t type, float x, float y, float width, float height, float number);

// Direct creation at exactly (x, y), into the first enabled live emitter
// (made when there is none).
void ParticleSystem_Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number);
// The same, the particles keeping that one colour all their lives.
void ParticleSystem_Particles_Create_Color(int32_t system, float x, float y, int32_t type, uint32_t colour,
                                           int32_t number);
// Emits each enabled description once, offset by (x, y): descriptions are
// emitter records used as settings (their particles unused), taken from the
// last to the first, the k-th taken into the system's k-th enabled live
// emitter (made when there are too few).
void ParticleSystem_Particles_Burst(int32_t system, float x, float y, const SEmitter* const* descriptions,
                                    int32_t count);
void ParticleSystem_Particles_Clear(int32_t system);
int32_t ParticleSystem_Particles_Count(int32_t system);

// Runs an emitter's delay and interval for one step (the update's last
// part for each emitter).
void ParticleEmitter_RunTimers(RParticleSystem* system, int32_t emitter);

// Makes room for `more` particles after the first `count`: false, with a
// line on the debug console naming `what`, when the memory cannot be had.
bool ParticleEmitter_Reserve(SEmitter* emitter, int64_t more, const char* what);
