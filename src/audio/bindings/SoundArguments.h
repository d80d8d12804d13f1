// What the sound functions share: reading sounds, optional arguments and
// gain-ramp times, and handing back arrays and structs.
#pragma once

#include <cstdint>
#include <vector>

#include "core/RValue.h"

class CInstance;
class QXObjectBase;

using SoundArgs = RValue*;

// Sound references (category 1 assets, item 2).
constexpr uint32_t kSoundRefType = REFCAT_ASSET << 24 | 2;

// An optional argument: one the call gave that is not undefined.
bool SoundArgGiven(int argc, SoundArgs args, int index);
// A sound: a number as the index, a sound reference as its index; another
// reference, undefined or a struct is an argument error. Not checked to
// exist (the front end answers for unknown sounds).
int32_t SoundArg(SoundArgs args, int index);
// The same, but those values give -1 instead of an error.
int32_t SoundArgLenient(SoundArgs args, int index);
// A gain ramp's milliseconds: the argument when the call gave it, else 0.
int32_t SoundRampTime(int argc, SoundArgs args, int index);
// An integer argument that a function registered without arguments still
// reads: the argument when the call gave one, else fallback.
int32_t SoundOptionalInt(int argc, SoundArgs args, int index, int32_t fallback);

// result becomes a new array of the values, as numbers.
void SetSoundNumberArray(RValue& result, const std::vector<int32_t>& values);
// result becomes a new array of the values, as 32-bit integers.
void SetSoundInt32Array(RValue& result, const std::vector<int32_t>& values);
// result becomes the struct, or undefined without one.
void SetSoundStruct(RValue& result, QXObjectBase* object);
