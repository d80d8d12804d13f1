// The script properties of tracks: the ten every track has, "mask" and
// "subject" of a clip mask, "interpolation" of the parameter tracks; and
// the table from a track's name to its built-in name.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sequence/SequenceBase.h"
#include "sequence/SequencePropertyRules.h"

// The property list of a track class; null for a class that is no track's.
const PropListEntry* TrackProps_List(SeqScriptClass c, size_t& count);

// The built-in name of a track called name (letter case ignored), 0 for a
// name the table does not hold or for none.
int32_t TrackBuiltinNameOf(const char* name);
