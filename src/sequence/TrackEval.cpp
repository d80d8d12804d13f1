/*
 * Turns the parameter sub-tracks of one track into values at the play head. EvaluateTrack walks
 * the track's direct children, decides from two bit masks which of them count, and reads their
 * channels into the caller's TrackEval; bus and effect parameters go straight into the audio
 * objects instead. A read goes through the child's link chain and leaves its destination alone
 * when no value comes, so the record must already hold usable values and keeps the previous
 * evaluation's. The evaluation node at the end carries such a record and reports its links to the
 * collector.
 */
#include "sequence/TrackEval.h"

#include <vector>

#include "audio/front/AudioBusStructs.h"
#include "audio/front/AudioEntries.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "sequence/SequenceTracks.h"

namespace {

// The last track of the link chain from track; a chain that comes back to a
// track already in it has no last track, and the track stands for itself.
CSequenceBaseTrack* TrackEvalChainEnd(CSequenceBaseTrack* track)
{
    CSequenceBaseTrack* at = track;
    // The registry's count bounds the walk, since a chain without a loop cannot have more links
    // than there are tracks. With 3 tracks, A to B to C ends at C after two links; A to B and back
    // to A follows three links, finds steps at 0 and gives up.
    for (int32_t steps = SeqTrackRegistry_Count(); CSequenceBaseTrack* next = at->getLinkedTrack(); --steps) {
        if (steps <= 0) return track;
        at = next;
    }
    return at;
}

// Reads a channel of the chain's last track into dest, which keeps its
// value when no value comes.
void TrackEvalRead(CSequenceBaseTrack* child, int32_t channel, float head, float length, void* dest)
{
    // The cast gives null when the chain ends in a track that has no values, and dest then stays
    // as the caller set it.
    auto* source = dynamic_cast<CSequenceParameterTrack*>(TrackEvalChainEnd(child));
    if (source) source->getValue(channel, head, length, dest);
}

void TrackEvalSplitColour(uint32_t word, float rgba[4])
{
    // The lowest byte comes first: 0x80FF0040 gives about 0.251, 0, 1 and 0.502.
    for (int32_t i = 0; i < 4; ++i) rgba[i] = float((word >> (8 * i)) & 0xFFu) / 255.0f;
}

// A text colour: the word read over the record's colour, its alpha byte
// also as a fraction.
void TrackEvalTextColour(CSequenceBaseTrack* child, float head, float length, uint8_t bytes[4], float* alpha)
{
    // Packed in the order the loop below unpacks, so the four bytes come back unchanged when the
    // read gives nothing.
    uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    TrackEvalRead(child, 0, head, length, &word);
    for (int32_t i = 0; i < 4; ++i) bytes[i] = uint8_t(word >> (8 * i));
    *alpha = float(bytes[3]) / 255.0f;
}

// The child type a built-in parameter takes: 0 for any parameter track, -1
// for a name that drives nothing.
int32_t TrackEvalChildType(int32_t builtin)
{
    switch (builtin) {
    case kSeqParamRotation:
    case kSeqParamColourAdd:
    case kSeqParamColourMultiply:
    case kSeqParamPosition:
    case kSeqParamScale:
    case kSeqParamOrigin: return 0;
    case kSeqParamGain:
    case kSeqParamPitch:
    case kSeqParamFalloff:
    case kSeqParamImageSpeed:
    case kSeqParamImageIndex:
    case kSeqParamFrameSize:
    case kSeqParamCharacterSpacing:
    case kSeqParamLineSpacing:
    case kSeqParamParagraphSpacing:
    case kSeqParamThickness:
    case kSeqParamGlowStart:
    case kSeqParamGlowEnd:
    case kSeqParamOutlineDistance:
    case kSeqParamShadowSoftness:
    case kSeqParamShadowOffset: return kSeqTrackReal;
    case kSeqParamCoreColour:
    case kSeqParamGlowColour:
    case kSeqParamOutlineColour:
    case kSeqParamShadowColour: return kSeqTrackColour;
    // The bus and the effect parameters are one unbroken range, 34 to 45; a number in none of the
    // cases, such as 19, gives -1.
    default: return builtin >= kSeqParamBus && builtin <= kSeqParamEffectLast ? kSeqTrackAudioEffect : -1;
    }
}

// Each parameter of a bus or an effect read from the child's channel of
// the same number over its current value, and written back.
template <typename Target>
void TrackEvalAudioParams(Target* target, CSequenceBaseTrack* child, float head, float length)
{
    const std::vector<double>& current = target->GetParams();
    // The reads work on a float copy, because a channel writes a float while the parameters are
    // doubles. A parameter whose channel gives nothing is still set, to its current value rounded
    // to float.
    std::vector<float> values(current.begin(), current.end());
    for (size_t i = 0; i < values.size(); ++i) {
        TrackEvalRead(child, int32_t(i), head, length, &values[i]);
        target->SetParam(int32_t(i), double(values[i]));
    }
}

void TrackEvalBus(CSequenceBaseTrack* child, float head, float length)
{
    CSequenceBaseClass* parent = child->m_parent;
    if (!parent || parent->m_kind != OBJECT_KIND_SEQUENCE_TRACK) {
        QXError("Error: eT_AudioEffect_Bus sequence track has NULL parent");
        return;
    }
    // Only an audio track has a bus to drive.
    auto* audio = dynamic_cast<CSequenceAudioTrack*>(parent);
    if (!audio) return;
    // The bus is made on first use and kept on the audio track. If none can be made the pointer
    // stays null, so the next evaluation tries again.
    if (!audio->m_busStruct) {
        audio->m_busStruct = Audio_BusCreate();
        if (!audio->m_busStruct) return;
        DeterminePotentialRoot(audio, audio->m_busStruct);
    }
    TrackEvalAudioParams(audio->m_busStruct, child, head, length);
}

} // namespace

void CSequenceBaseTrack::EvaluateTrack(float head, float length, TrackEval& eval, uint32_t mask)
{
    // Only these fields start afresh. The others keep their last values, which is what lets a
    // creation value be read once and then stay.
    eval.xorigin = 0.0f;
    eval.yorigin = 0.0f;
    eval.setMask = 0;
    eval.animFlags = 0;
    // The origin is given again on every evaluation, never remembered.
    const uint64_t kept = uint64_t(mask & ~(1u << kSeqParamOrigin));
    uint64_t applied = eval.evalMask & kept;
    eval.evalMask = applied;

    for (CSequenceBaseTrack* child = m_firstChild; child; child = child->m_next) {
        const int32_t type = child->m_type;
        const bool parameterType = type == kSeqTrackReal || type == kSeqTrackColour || type == kSeqTrackBool ||
                                   type == kSeqTrackString || type == kSeqTrackAudioEffect;
        if (!parameterType || !child->enabled()) continue;
        const int32_t builtin = child->m_builtinName;
        // Names outside 0..63 have no bit (and drive nothing).
        const uint64_t bit = builtin >= 0 && builtin < 64 ? uint64_t(1) << builtin : 0;
        // A creation track gives its value once, and an ordinary track overrules it. For gain, bit
        // 0x20, the first evaluation reads the creation value and marks it applied; the next one
        // skips it and eval.gain stands. If an ordinary track has already given the parameter in
        // this pass, the creation track is not marked, and is passed over further down.
        if (child->m_isCreationTrack) {
            if (applied & bit) continue;
            if (!(eval.setMask & bit)) applied |= bit;
        } else {
            // Forgetting the mark brings the creation value back once the ordinary track is
            // disabled or gone; otherwise the last animated value would stay in the record.
            applied &= ~bit;
        }

        const int32_t wanted = TrackEvalChildType(builtin);
        if (wanted < 0 || type == kSeqTrackBool || type == kSeqTrackString) continue;
        if (wanted != 0 && type != wanted) continue;
        if (child->m_isCreationTrack && (eval.setMask & bit)) continue;

        switch (builtin) {
        case kSeqParamGain: TrackEvalRead(child, 0, head, length, &eval.gain); break;
        case kSeqParamPitch: TrackEvalRead(child, 0, head, length, &eval.pitch); break;
        case kSeqParamFalloff:
            TrackEvalRead(child, 0, head, length, &eval.falloffRef);
            TrackEvalRead(child, 1, head, length, &eval.falloffMax);
            TrackEvalRead(child, 2, head, length, &eval.falloffFactor);
            break;
        case kSeqParamRotation: TrackEvalRead(child, 0, head, length, &eval.rotation); break;
        case kSeqParamColourAdd:
        case kSeqParamColourMultiply: {
            // Colours start from the neutral word, not from the record: 0 adds nothing and all
            // ones multiplies by 1. A track without a value therefore resets the colour, unlike
            // the text colours, which keep theirs.
            uint32_t word = builtin == kSeqParamColourAdd ? 0u : 0xFFFFFFFFu;
            TrackEvalRead(child, 0, head, length, &word);
            TrackEvalSplitColour(word, builtin == kSeqParamColourAdd ? eval.coloradd : eval.colormultiply);
            break;
        }
        case kSeqParamPosition:
            TrackEvalRead(child, 0, head, length, &eval.posx);
            TrackEvalRead(child, 1, head, length, &eval.posy);
            break;
        case kSeqParamScale:
            TrackEvalRead(child, 0, head, length, &eval.scalex);
            TrackEvalRead(child, 1, head, length, &eval.scaley);
            break;
        case kSeqParamOrigin:
            TrackEvalRead(child, 0, head, length, &eval.xorigin);
            TrackEvalRead(child, 1, head, length, &eval.yorigin);
            break;
        case kSeqParamImageSpeed: {
            TrackEvalRead(child, 0, head, length, &eval.imagespeed);
            eval.animFlags |= kTrackEvalImageSpeedGiven;
            // Stays negative unless a distance can be worked out below; the instance handler then
            // leaves the image index alone.
            eval.animDistance = -1.0f;
            if (m_type == kSeqTrackGraphic || m_type == kSeqTrackInstance) {
                // The frames travelled since the active keyframe began.
                IKeyframeStore* store = getKeyframes();
                // These are the keyframes of the track being evaluated, not of the speed child. A
                // null store gives -1, so the store is only used when it exists. With a keyframe
                // at 10 and the head at 25, the distance covers the head's way from 10 to 25.
                const int32_t k = GetActiveKeyframeIndex(store, head, length);
                if (k >= 0) {
                    if (auto* speed = dynamic_cast<CSequenceRealTrack*>(child))
                        speed->calculateAnimDistance(0, store->KeyframeAt(k)->m_key, head, &eval.animDistance);
                }
            }
            break;
        }
        case kSeqParamImageIndex:
            TrackEvalRead(child, 0, head, length, &eval.imageindex);
            eval.animFlags |= kTrackEvalImageIndexGiven;
            break;
        case kSeqParamFrameSize:
        case kSeqParamCharacterSpacing:
        case kSeqParamLineSpacing:
        case kSeqParamParagraphSpacing: {
            const int32_t word = builtin == kSeqParamFrameSize ? kTrackEvalFrameSizeX
                                 : builtin == kSeqParamCharacterSpacing ? kTrackEvalCharacterSpacing
                                 : builtin == kSeqParamLineSpacing ? kTrackEvalLineSpacing
                                                                   : kTrackEvalParagraphSpacing;
            // The read puts a float's bytes into an integer word; ResultFloat takes them out the
            // same way, so the word must not be read as a number directly.
            TrackEvalRead(child, 0, head, length, &eval.results[word]);
            if (builtin == kSeqParamFrameSize) TrackEvalRead(child, 1, head, length, &eval.results[kTrackEvalFrameSizeY]);
            break;
        }
        case kSeqParamThickness: TrackEvalRead(child, 0, head, length, &eval.text.thickness); break;
        case kSeqParamCoreColour:
            TrackEvalTextColour(child, head, length, eval.text.coreColour, &eval.text.coreAlpha);
            break;
        case kSeqParamGlowStart: TrackEvalRead(child, 0, head, length, &eval.text.glowStart); break;
        case kSeqParamGlowEnd: TrackEvalRead(child, 0, head, length, &eval.text.glowEnd); break;
        case kSeqParamGlowColour:
            TrackEvalTextColour(child, head, length, eval.text.glowColour, &eval.text.glowAlpha);
            break;
        case kSeqParamOutlineDistance: TrackEvalRead(child, 0, head, length, &eval.text.outlineDist); break;
        case kSeqParamOutlineColour:
            TrackEvalTextColour(child, head, length, eval.text.outlineColour, &eval.text.outlineAlpha);
            break;
        case kSeqParamShadowSoftness: TrackEvalRead(child, 0, head, length, &eval.text.shadowSoftness); break;
        case kSeqParamShadowOffset:
            TrackEvalRead(child, 0, head, length, &eval.text.shadowOffsetX);
            TrackEvalRead(child, 1, head, length, &eval.text.shadowOffsetY);
            break;
        case kSeqParamShadowColour:
            TrackEvalTextColour(child, head, length, eval.text.shadowColour, &eval.text.shadowAlpha);
            break;
        // Bus and effect values do not live in the record, so these cases use continue and leave
        // no bit in setMask.
        case kSeqParamBus: TrackEvalBus(child, head, length); continue;
        // Only 35 to 45 arrive here, as TrackEvalChildType has already turned away every other
        // number without a case.
        default: {
            // The effect parameters of the track's own effect.
            auto* effectTrack = dynamic_cast<CSequenceAudioEffectTrack*>(child);
            if (!effectTrack) continue;
            // The effect may still be null after this call, and its parameters are then left out
            // for this evaluation.
            effectTrack->InstantiateEffect();
            if (effectTrack->m_effectStruct) TrackEvalAudioParams(effectTrack->m_effectStruct, child, head, length);
            continue;
        }
        }
        // Set even when the channel gave no value: the bit says that a sub-track drives the
        // parameter, and the instance handler goes by it when choosing what to write to the
        // instance.
        eval.setMask |= bit;
    }
    // Drops the origin, and whatever else the mask left out, so those creation values are read
    // again next time.
    eval.evalMask = applied & kept;
}

TrackEvalNode::TrackEvalNode() : CSequenceBaseClass(OBJECT_KIND_TRACK_EVAL_NODE)
{
    SeqScriptClass_Apply(this, SeqScriptClass::EvalNode);
}

bool TrackEvalNode::Mark4GC(uint32_t* bits, int bitCount)
{
    // Nodes point at their parent and the parent at its first node below, so the links form rings;
    // nothing further is reported once the base call answers false.
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    if (m_track) {
        AddGCRefObj(m_track, false, this, false);
        // Only a sequence track keeps a pointer in the first result words. Other kinds store
        // indices or floats there, and reading those as a pointer would hand the collector a false
        // address.
        if (m_track->m_type == kSeqTrackSequence)
            if (CSequenceBaseClass* nested = m_eval.NestedSequence()) AddGCRefObj(nested, false, this, false);
    }
    if (m_next) AddGCRefObj(m_next, false, this, false);
    if (m_parent) AddGCRefObj(m_parent, false, this, false);
    if (m_activeTracks) AddGCRefObj(m_activeTracks, false, this, false);
    return true;
}
