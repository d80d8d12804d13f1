// The script properties of evaluation nodes ("SequenceEvalNode"): the
// values a track evaluated to, which game code reads and overrides; every
// write marks its parameter in the node's set mask.
#pragma once

#include <cstddef>

#include "sequence/SequencePropertyRules.h"

// The 53 entries, in the order the prototype receives them.
const PropListEntry* EvalNodeProps_List(size_t& count);
