/*
 * Gives scripts their getters and setters for tracks and turns track names into parameter numbers.
 * Each accessor first resolves self to a track by its object kind; those of a single value also
 * refuse an index, while the ones for sub-tracks and keyframes pass the index on to shared list
 * helpers. When no track comes out, the accessor hands back result as it received it. The
 * accessors are bound to property names in constant lists, from which TrackProps_List picks by
 * script class. Renaming a track also renews its built-in number, so the two must change together.
 */
#include "sequence/TrackProperties.h"

#include <strings.h>

#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "sequence/SequenceTracks.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

// Several names may carry one value, as "rotation" and "image_angle" both give 8, so the table
// leads from name to number but not back to a single name.
struct TrackBuiltinName {
    const char* name;
    int32_t value;
};

// The parameter each name drives; the numbers are also the bits of an
// evaluated node's set-parameters word.
constexpr TrackBuiltinName kTrackBuiltinNames[] = {
    {"gain", 5},
    {"pitch", 6},
    {"falloff", 7},
    {"rotation", 8},
    {"image_angle", 8},
    {"blend_add", 9},
    {"blend_multiply", 10},
    {"image_blend", 10},
    {"mask", 12},
    {"subject", 13},
    {"position", 14},
    {"scale", 15},
    {"origin", 16},
    {"image_speed", 17},
    {"image_index", 18},
    {"frameSize", 20},
    {"frame_size", 20},
    {"characterSpacing", 21},
    {"character_spacing", 21},
    {"lineSpacing", 22},
    {"line_spacing", 22},
    {"paragraphSpacing", 23},
    {"paragraph_spacing", 23},
    {"texteffect_thickness", 24},
    {"texteffect_coreColour", 25},
    {"texteffect_glowStart", 26},
    {"texteffect_glowEnd", 27},
    {"texteffect_glowColour", 28},
    {"texteffect_outlineDist", 29},
    {"texteffect_outlineColour", 30},
    {"textEffect_shadowSoftness", 31},
    {"textEffect_shadowOffset", 32},
    {"textEffect_shadowColour", 33},
    {"audioEffect_bus", 34},
    {"audioEffect_bitcrusher", 35},
    {"audioEffect_compressor", 36},
    {"audioEffect_delay", 37},
    {"audioEffect_gain", 38},
    {"audioEffect_hishelf", 39},
    {"audioEffect_hpf2", 40},
    {"audioEffect_loshelf", 41},
    {"audioEffect_lpf2", 42},
    {"audioEffect_peakeq", 43},
    {"audioEffect_reverb1", 44},
    {"audioEffect_tremolo", 45},
};

// The kind is compared before the cast because static_cast checks nothing at run time; null and
// objects of another kind both come out as null.
CSequenceBaseTrack* TrackOf(QXObjectBase* self)
{
    return self && self->m_kind == OBJECT_KIND_SEQUENCE_TRACK ? static_cast<CSequenceBaseTrack*>(self) : nullptr;
}

// The track of a getter of one value; null, with the error raised for an
// index, when there is nothing to read.
CSequenceBaseTrack* TrackForRead(QXObjectBase* self, int argc, RValue** args)
{
    if (!SeqProp_NoIndex(SeqProp_GetterIndex(argc, args))) return nullptr;
    return TrackOf(self);
}

// The track of a setter of one value. A track is returned only together with a non-null value, so
// callers may read value without a test of their own once they hold a track.
CSequenceBaseTrack* TrackForWrite(QXObjectBase* self, int argc, RValue** args, RValue*& value)
{
    // Fetched before the index check, so value is written on each path, including those that
    // return null.
    value = SeqProp_Value(argc, args);
    if (!SeqProp_NoIndex(SeqProp_SetterIndex(argc, args))) return nullptr;
    return value ? TrackOf(self) : nullptr;
}

RValue& SequenceBaseTrack_prop_GetType(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args)) SetReal(&result, track->m_type);
    return result;
}

RValue& SequenceBaseTrack_prop_GetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args)) QXCreateString(&result, track->m_name.c_str());
    return result;
}

RValue& SequenceBaseTrack_prop_SetName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (CSequenceBaseTrack* track = TrackForWrite(self, argc, args, value)) {
        // A null string is stored as an empty name, since a string cannot be assigned from a null
        // pointer.
        const char* text = QXGetString(value, 0);
        track->m_name = text ? text : "";
        // Keeps m_builtinName in step with the name: renaming "gain" to "pitch" moves it from 5 to
        // 6, and a name outside the table sets it to 0.
        track->AssignBuiltinTrackName();
    }
    return result;
}

RValue& SequenceBaseTrack_prop_GetBuiltInName(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                              RValue** args)
{
    // Reads the number that the last AssignBuiltinTrackName stored; the name is not looked up
    // again here.
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args)) SetReal(&result, track->m_builtinName);
    return result;
}

RValue& SequenceBaseTrack_prop_GetTraits(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args)) SetInt32(&result, track->m_traits);
    return result;
}

RValue& SequenceBaseTrack_prop_SetTraits(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    // Replaces the whole traits word; bits that should survive have to be part of the value the
    // script assigns.
    if (CSequenceBaseTrack* track = TrackForWrite(self, argc, args, value)) track->m_traits = INT32_RValue(value);
    return result;
}

RValue& SequenceBaseTrack_prop_GetTracks(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // Uses TrackOf and not TrackForRead because an index is allowed here: SeqProp_ReadTracks
    // receives it along with the head of the child list.
    if (CSequenceBaseTrack* track = TrackOf(self))
        SeqProp_ReadTracks(self, result, SeqProp_GetterIndex(argc, args), track->m_firstChild);
    return result;
}

RValue& SequenceBaseTrack_prop_SetTracks(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // The value and the index go to the helper as they are; the null test that TrackForWrite makes
    // for single values is not made here.
    if (CSequenceBaseTrack* track = TrackOf(self))
        SeqProp_WriteTracks(track, SeqProp_Value(argc, args), SeqProp_SetterIndex(argc, args));
    return result;
}

RValue& SequenceBaseTrack_prop_GetVisible(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args)) SetReal(&result, track->visible() ? 1.0 : 0.0);
    return result;
}

RValue& SequenceBaseTrack_prop_SetVisible(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    // Goes through setVisible because visibility is held as an override on the track, not as a
    // plain field.
    if (CSequenceBaseTrack* track = TrackForWrite(self, argc, args, value)) track->setVisible(BOOL_RValue(value));
    return result;
}

RValue& SequenceBaseTrack_prop_GetEnabled(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args)) SetReal(&result, track->enabled() ? 1.0 : 0.0);
    return result;
}

RValue& SequenceBaseTrack_prop_SetEnabled(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    if (CSequenceBaseTrack* track = TrackForWrite(self, argc, args, value)) track->setEnabled(BOOL_RValue(value));
    return result;
}

RValue& SequenceBaseTrack_prop_IsLinked(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // Yields 1 or 0 from the same getLinkedTrack call that "linkedTrack" hands out as an object,
    // so the two properties agree.
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args))
        SetReal(&result, track->getLinkedTrack() ? 1.0 : 0.0);
    return result;
}

RValue& SequenceBaseTrack_prop_GetLinkedTrack(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                              RValue** args)
{
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args))
        SeqProp_SetObjectOrNone(result, track->getLinkedTrack());
    return result;
}

RValue& SequenceBaseTrack_prop_GetKeyframes(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                            RValue** args)
{
    if (CSequenceBaseTrack* track = TrackOf(self))
        SeqProp_ReadKeyframes(self, result, SeqProp_GetterIndex(argc, args), track->getKeyframes());
    return result;
}

RValue& SequenceBaseTrack_prop_SetKeyframes(QXObjectBase* self, QXObjectBase*, RValue& result, int argc,
                                            RValue** args)
{
    // Writes into the store that getKeyframes returns, the one the getter reads; the two strings
    // supply the helper's wording for this property.
    if (CSequenceBaseTrack* track = TrackOf(self))
        SeqProp_WriteKeyframes(track->getKeyframes(), SeqProp_Value(argc, args), SeqProp_SetterIndex(argc, args),
                               "keyframes", "Track data is corrupted");
    return result;
}

// The first sub-track of the type, and its place in the list.
CSequenceBaseTrack* TrackFirstChildOfType(CSequenceBaseTrack* track, int32_t type, int32_t& position)
{
    // Counts the children passed over, so it is the match's zero-based place. Without a match it
    // ends as the number of children, which is why callers look at the returned pointer first.
    position = 0;
    for (CSequenceBaseTrack* child = track->m_firstChild; child; child = child->m_next, ++position)
        if (child->m_type == type) return child;
    return nullptr;
}

// Reads the part of a clip mask whose track type is the template argument; one body thus serves
// both "mask" and "subject". The position is needed only by the search and is dropped.
template <int32_t type>
RValue& TrackGetClipPart(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    int32_t position = 0;
    if (CSequenceBaseTrack* track = TrackForRead(self, argc, args))
        SeqProp_SetObjectOrNone(result, TrackFirstChildOfType(track, type, position));
    return result;
}

// Puts a track in as the clip's mask or subject, replacing the first child of that type or adding
// one if there is none. All checks come before the first change, so a refused value leaves the
// clip's children as they were.
template <int32_t type>
RValue& TrackSetClipPart(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    CSequenceBaseTrack* clip = TrackForWrite(self, argc, args, value);
    if (!clip) return result;
    auto* part = static_cast<CSequenceBaseTrack*>(SeqProp_StructOfKind(value, OBJECT_KIND_SEQUENCE_TRACK));
    // Being a track is not enough, the type must match too: assigning a subject track to "mask"
    // raises the mask error.
    if (!part || part->m_type != type) {
        QXError(type == kSeqTrackClipMaskMask ? "Attempting to set mask track to an invalid value"
                                              : "Attempting to set subject track to an invalid value");
        return result;
    }
    int32_t position = 0;
    // Replacing by position keeps the part's place in the list: with children subject, mask, a new
    // mask goes in at position 1.
    if (TrackFirstChildOfType(clip, type, position)) clip->ReplaceTrack(part, position);
    else clip->AddTrack(part, false);
    return result;
}

// Narrows a track to the parameter class by its type number. A type may be added to the test only
// if its tracks really derive from CSequenceParameterTrack, as the cast is unchecked. Null passes
// through, so the result of TrackForRead or TrackForWrite can be fed in directly.
CSequenceParameterTrack* ParameterTrackOf(CSequenceBaseTrack* track)
{
    if (!track) return nullptr;
    const bool parameter =
        track->m_type == kSeqTrackReal || track->m_type == kSeqTrackColour || track->m_type == kSeqTrackAudioEffect;
    return parameter ? static_cast<CSequenceParameterTrack*>(track) : nullptr;
}

RValue& TrackGetInterpolation(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    // A track of another type gives no value: ParameterTrackOf returns null and result stays as it
    // came.
    if (CSequenceParameterTrack* track = ParameterTrackOf(TrackForRead(self, argc, args)))
        SetReal(&result, track->m_interpolation);
    return result;
}

RValue& TrackSetInterpolation(QXObjectBase* self, QXObjectBase*, RValue& result, int argc, RValue** args)
{
    RValue* value = nullptr;
    CSequenceParameterTrack* track = ParameterTrackOf(TrackForWrite(self, argc, args, value));
    if (!track) return result;
    const int32_t mode = INT32_RValue(value);
    // The unsigned comparison also rejects negatives: -1 becomes 4294967295 and fails, so 0 and 1
    // alone are stored. Other values leave the old mode in place and write a console message; the
    // cast to double there matches %f.
    if (uint32_t(mode) <= 1) track->m_interpolation = mode;
    else dbg_csol.Output("Trying to set interpolation property of track to out-of-bounds value %f\n", double(mode));
    return result;
}

// The entries common to the three lists below. A null third member marks a property without a
// setter here. The text ends without a comma, so a list that goes on must add its own.
#define SOLVANE_TRACK_PROPS                                                                                          \
    {"type", SequenceBaseTrack_prop_GetType, nullptr},                                                               \
        {"name", SequenceBaseTrack_prop_GetName, SequenceBaseTrack_prop_SetName},                                    \
        {"subType", SequenceBaseTrack_prop_GetBuiltInName, nullptr},                                                 \
        {"traits", SequenceBaseTrack_prop_GetTraits, SequenceBaseTrack_prop_SetTraits},                              \
        {"tracks", SequenceBaseTrack_prop_GetTracks, SequenceBaseTrack_prop_SetTracks},                              \
        {"visible", SequenceBaseTrack_prop_GetVisible, SequenceBaseTrack_prop_SetVisible},                           \
        {"enabled", SequenceBaseTrack_prop_GetEnabled, SequenceBaseTrack_prop_SetEnabled},                           \
        {"linked", SequenceBaseTrack_prop_IsLinked, nullptr},                                                        \
        {"linkedTrack", SequenceBaseTrack_prop_GetLinkedTrack, nullptr},                                             \
        {"keyframes", SequenceBaseTrack_prop_GetKeyframes, SequenceBaseTrack_prop_SetKeyframes}

const PropListEntry kTrackProps[] = {SOLVANE_TRACK_PROPS};
// Starts with the common entries and adds the two parts, each with the getter and setter
// instantiated for its track type.
const PropListEntry kClipMaskTrackProps[] = {
    SOLVANE_TRACK_PROPS,
    {"mask", TrackGetClipPart<kSeqTrackClipMaskMask>, TrackSetClipPart<kSeqTrackClipMaskMask>},
    {"subject", TrackGetClipPart<kSeqTrackClipMaskSubject>, TrackSetClipPart<kSeqTrackClipMaskSubject>},
};
const PropListEntry kParameterTrackProps[] = {
    SOLVANE_TRACK_PROPS,
    {"interpolation", TrackGetInterpolation, TrackSetInterpolation},
};
#undef SOLVANE_TRACK_PROPS

} // namespace

const PropListEntry* TrackProps_List(SeqScriptClass c, size_t& count)
{
    // Set first so that the default case returns null with a count of 0.
    count = 0;
    switch (c) {
    case SeqScriptClass::Track: return SeqPropListOf(kTrackProps, count);
    case SeqScriptClass::ClipMaskTrack: return SeqPropListOf(kClipMaskTrackProps, count);
    // These three classes share a list, matching the three track types that ParameterTrackOf
    // accepts; a new parameter class needs an entry in both places.
    case SeqScriptClass::RealTrack:
    case SeqScriptClass::ColourTrack:
    case SeqScriptClass::AudioEffectTrack: return SeqPropListOf(kParameterTrackProps, count);
    default: return nullptr;
    }
}

int32_t TrackBuiltinNameOf(const char* name)
{
    if (!name || !*name) return 0;
    // A linear search in which the first match wins; "IMAGE_ANGLE" gives 8, just as "rotation"
    // does.
    for (const TrackBuiltinName& entry : kTrackBuiltinNames)
        if (strcasecmp(entry.name, name) == 0) return entry.value;
    return 0;
}

// Has to run after each change of m_name, as SequenceBaseTrack_prop_SetName does.
void CSequenceBaseTrack::AssignBuiltinTrackName() { m_builtinName = TrackBuiltinNameOf(m_name.c_str()); }

// Visibility is stored inverted: hiding adds an override and showing removes it. The HasOverride
// test keeps a repeated hide from allocating a second one.
void CSequenceBaseTrack::setVisible(bool visible)
{
    if (visible) RemoveOverride(kSeqOverrideHidden);
    else if (!HasOverride(kSeqOverrideHidden)) SetOverride(new TrackOverride(kSeqOverrideHidden));
}

// Works like setVisible but with an override kind of its own, so disabling a track does not touch
// its hidden state, nor the reverse.
void CSequenceBaseTrack::setEnabled(bool enabled)
{
    if (enabled) RemoveOverride(kSeqOverrideDisabled);
    else if (!HasOverride(kSeqOverrideDisabled)) SetOverride(new TrackOverride(kSeqOverrideDisabled));
}
