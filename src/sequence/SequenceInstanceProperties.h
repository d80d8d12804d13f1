// The script properties of sequence instances: the sequence played, the
// play head with its direction, speed scale and volume, the read-only
// state, the evaluation nodes of the top-level tracks, the layer element
// playing the instance, and the maps the running event carries.
#pragma once

#include <cstddef>

#include "sequence/SequencePropertyRules.h"

// The "SequenceInstance" class's property list.
const PropListEntry* SequenceInstanceProps_List(size_t& count);
