// Drawing particle systems: each enabled emitter's particles in the
// system's draw order, as sprite frames or as one of the 14 built-in 64 x 64
// shapes, scaled, turned, tinted and blended, under the system transform.
#pragma once

#include <cstdint>

struct CLayerParticleElement;
struct RParticle;
struct RParticleSystem;

constexpr int32_t kParticleShapeCount = 14;

// One system, tinted by colour and alpha (the caller sets the transform).
void ParticleSystem_Draw(RParticleSystem* system, uint32_t colour, float alpha);
// Particles first, first + step, ... up to but not including end.
void DrawParticles(RParticleSystem* system, const RParticle* particles, int32_t first, int32_t end, int32_t step,
                   uint32_t colour, float alpha);
// A system drawn on demand: its transform applied after the current world
// transform, white, alpha 1.
void ParticleSystem_DrawIt(int32_t id);
// A layer's particle-system element: its system, when it exists and draws
// automatically, under the system transform in the element's colour.
void ParticleElement_Draw(CLayerParticleElement* element);

// The game data's own images of the shapes ("pt_shape_*"), found once the
// embedded images are read.
void Part_SetupEmbeddedImages();
// Forgets them (they lie in the game data, which a new game replaces).
void Part_ForgetEmbeddedImages();
// The built-in shape textures, made once the graphics start.
void Part_CreateTextures();
void Part_FreeTextures();
// The RGBA pixels (64 x 64, rows from the top) of a built-in shape; null
// for a shape outside 0..13.
const uint8_t* Part_ShapePixels(int32_t shape);
