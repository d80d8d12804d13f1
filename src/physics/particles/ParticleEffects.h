// The built-in effects: explosions, rings, smoke, stars, rain and snow made
// with one call, as ordinary particles of private types in two shared
// persistent systems (one below the scene, one above) or a caller's system.
#pragma once

#include <cstdint>

// The shared systems; -1 until the first effect makes them.
int32_t Effect_BelowSystem();
int32_t Effect_AboveSystem();
// Makes the shared systems when they do not exist, and the private types.
void Eff_Check_Systems();
// kind 0..11; size 0 small, 2 large, anything else medium.
void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
// Frees the particles of the two shared systems.
void Effect_Clear();
// Forgets the shared systems and the private types (the tables were freed).
void Effect_Reset();
// The system effects made on a layer go into (by layer id), or -1; a new
// game forgets them with Effect_Reset.
int32_t Effect_LayerSystem(int32_t layerId);
void Effect_SetLayerSystem(int32_t layerId, int32_t system);
