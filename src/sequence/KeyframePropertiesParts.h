// What the keyframe-data property files share: the "channel" accessors
// every key class lists first, and the lists of the key classes with
// curves and of message-event keys.
#pragma once

#include <cstddef>

#include "sequence/SequenceBase.h"
#include "sequence/SequencePropertyRules.h"

RValue& SequenceKeyframeData_prop_GetChannel(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,
                                             RValue** args);
RValue& SequenceKeyframeData_prop_SetChannel(QXObjectBase* self, QXObjectBase* other, RValue& result, int argc,
                                             RValue** args);

// The colour, real and audio-effect key lists; null for another class.
const PropListEntry* KeyframeCurvedProps_List(SeqScriptClass c, size_t& count);
// The message-event key list.
const PropListEntry* KeyframeEventProps_List(size_t& count);
// The lists of the other key classes; null for another class.
const PropListEntry* KeyframeKeyProps_List(SeqScriptClass c, size_t& count);
