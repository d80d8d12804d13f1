// Empty tracks, keyframes and keys made by type number (the track types),
// owned by nobody until game code stores them in a sequence's lists.
#include "sequence/bindings/SequenceFunctionsNew.h"

#include "core/Error.h"
#include "core/RValue.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceKeys.h"
#include "sequence/SequenceTracks.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Message events and moments have no track type of their own; keyframes
// and keys take these numbers for them.
constexpr int32_t kSeqNewMessageEventType = 15;
constexpr int32_t kSeqNewMomentType = 16;

// A new empty keyframe of the key class the type keeps, or null for a type
// without keyframes.
KeyframeBase* NewKeyframeOfType(int32_t type)
{
    switch (type) {
    case kSeqTrackGraphic: return new Keyframe<CGraphicTrackKey>();
    case kSeqTrackAudio: return new Keyframe<CAudioTrackKey>();
    case kSeqTrackReal: return new Keyframe<CRealTrackKey>();
    case kSeqTrackColour: return new Keyframe<CColorTrackKey>();
    case kSeqTrackBool: return new Keyframe<CBoolTrackKey>();
    case kSeqTrackString: return new Keyframe<CStringTrackKey>();
    case kSeqTrackSequence: return new Keyframe<CSequenceTrackKey>();
    case kSeqTrackSpriteFrames: return new Keyframe<CSpriteFramesTrackKey>();
    case kSeqTrackInstance: return new Keyframe<CInstanceTrackKey>();
    case kSeqNewMessageEventType: return new Keyframe<CMessageEventKey>();
    case kSeqNewMomentType: return new Keyframe<CMomentEventKey>();
    case kSeqTrackText: return new Keyframe<CTextTrackKey>();
    case kSeqTrackParticle: return new Keyframe<CParticleTrackKey>();
    default: return nullptr;
    }
}

// A new key with a new key's values, or null for a type without keys.
CTrackKeyBase* NewKeyOfType(int32_t type)
{
    switch (type) {
    case kSeqTrackGraphic: return new CGraphicTrackKey();
    case kSeqTrackAudio: return new CAudioTrackKey();
    case kSeqTrackReal: return new CRealTrackKey();
    case kSeqTrackColour: return new CColorTrackKey();
    case kSeqTrackBool: return new CBoolTrackKey();
    case kSeqTrackString: return new CStringTrackKey();
    case kSeqTrackSequence: return new CSequenceTrackKey();
    case kSeqTrackSpriteFrames: return new CSpriteFramesTrackKey();
    case kSeqTrackInstance: return new CInstanceTrackKey();
    case kSeqNewMessageEventType: return new CMessageEventKey();
    case kSeqNewMomentType: return new CMomentEventKey();
    case kSeqTrackText: return new CTextTrackKey();
    case kSeqTrackParticle: return new CParticleTrackKey();
    default: return nullptr;
    }
}

void F_SequenceKeyframeNew(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequencekeyframe_new() - requires a type parameter");
    KeyframeBase* keyframe = NewKeyframeOfType(QXGetInt32(args, 0));
    if (!keyframe) return QXError("Unsupported keyframe type");
    SetObject(&r, keyframe);
}

void F_SequenceKeyframedataNew(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequencekeyframedata_new() - requires a type parameter");
    CTrackKeyBase* key = NewKeyOfType(QXGetInt32(args, 0));
    if (!key) return QXError("Unsupported keyframe type");
    SetObject(&r, key);
}

void F_SequenceTrackNew(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequencetrack_new() - requires a type parameter");
    CSequenceBaseTrack* track = SequenceTrack_Create(QXGetInt32(args, 0));
    if (!track) return QXError("Unsupported track type");
    SetObject(&r, track);
}

} // namespace

void AddSequenceConstructorFunctions()
{
    Function_Add("sequence_keyframe_new", F_SequenceKeyframeNew, 1, true);
    Function_Add("sequence_keyframedata_new", F_SequenceKeyframedataNew, 1, true);
    Function_Add("sequence_track_new", F_SequenceTrackNew, 1, true);
}
