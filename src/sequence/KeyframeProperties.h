// The script properties of keyframe stores, keyframes ("SequenceKeyframe")
// and keyframe data (the key classes, one per kind of channel data).
#pragma once

#include <cstddef>

#include "sequence/SequenceBase.h"
#include "sequence/SequencePropertyRules.h"

class IKeyframeStore;

// The list of the keyframe class or of a key class, in the order its
// prototype receives it; null for any other class.
const PropListEntry* KeyframeProps_List(SeqScriptClass c, size_t& count);
// Gives a store its own "keyframes" property.
void KeyframeStore_AddKeyframesProperty(IKeyframeStore* store);
