// The arguments the particle functions share: particle types, systems,
// emitters, particle-system assets, sprites and layers, read as references
// of their kind or plain indices; and the references they hand back.
#pragma once

#include <cstdint>

#include "core/RValue.h"

struct CLayer;

constexpr uint32_t kParticleTypeRef = REFCAT_RUNTIME_OBJECT << 24 | 16;
constexpr uint32_t kParticleSystemRef = REFCAT_RUNTIME_OBJECT << 24 | 4;
constexpr uint32_t kParticleEmitterRef = REFCAT_RUNTIME_OBJECT << 24 | 8;
constexpr uint32_t kParticleAssetRef = REFCAT_ASSET << 24 | 11;

// A type index in the type table; a bad one is reported by the reader.
int32_t PartTypeArg(RValue* args, int index);
// Without a report: a bad type reads as -1.
int32_t PartTypeArgLenient(RValue* args, int index);
// A live system's id; a missing one is reported by the reader.
int32_t PartSystemArg(RValue* args, int index);
// Without a report (the id as given).
int32_t PartSystemArgLenient(RValue* args, int index);
// An emitter index of that system, checked against its emitter slots.
int32_t PartEmitterArg(RValue* args, int index, int32_t system);
// The emitter index as given.
int32_t PartEmitterArgUnchecked(RValue* args, int index);
// An asset index; a missing asset is reported by the reader.
int32_t PartAssetArg(RValue* args, int index);
// The same without a report (-1 when the argument is no asset reference
// or index at all).
int32_t PartAssetArgLenient(RValue* args, int index);
// A sprite index of the sprite table.
int32_t PartSpriteArg(RValue* args, int index);
// The layer of the target room args[index] names (a string by name, else
// an id); reports "NAME invalid argument N layer ..." and gives null when
// there is none.
CLayer* PartLayerArg(const char* name, RValue* args, int index);
