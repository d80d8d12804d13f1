// The script properties of sequences ("name", "loopmode", the playback
// settings, the message and moment keyframes and "tracks").
#pragma once

#include <cstddef>

#include "sequence/SequencePropertyRules.h"

// The "Sequence" class's property list.
const PropListEntry* SequenceProps_List(size_t& count);
