// The script properties of a loaded sequence and its tracks, read and
// written through the objects' shared prototypes as game code does: the
// scalar fields with their clamps and refused values, the errors of an
// index on a single value, the track lists with their snapshots, whole and
// indexed writes and refusals, keyframe lists, the built-in names a rename
// gives, the visibility and link overrides, and a clip mask's parts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/ErrorRecord.h"
#include "core/RValue.h"
#include "core/ScriptErrorLog.h"
#include "core/ValueText.h"
#include "harness/GameHarness.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using testsupport::Num;
using testsupport::PropertyAccess;
using testsupport::StructOf;
using testsupport::Shown;
using testsupport::Str;
using Errors = std::vector<std::string>;
constexpr char kNotArray[] = "trying to index a property which is not an array";

// Tracks in file order; the loader puts each new one at the front, so the
// sequence's list reads pic, clip, grp, alpha.
const char* const kGame = R"(
header { version 17; room_order 0 }
sequences {
  sequence "seq" {
    length 60
    message 10 0 { channel 0 "hello" }
    moment 20 0 { channel 0 0 }
    track real "alpha" {
      interpolation 1
      key 0 5 { channel 0 0.5 -1 }
      key 10 5 { channel 0 1 -1 }
    }
    track group "grp" { }
    track clip_mask "clip" { track clip_mask_mask "m" { } track clip_mask_subject "s" { } }
    track graphic "pic" { key 0 10 { channel 0 -1 } }
  }
}
rooms { room "rm" { size 16 16 } }
)";

std::string Formatted(const char* format, int a, int b = 0)
{
    char text[256];
    snprintf(text, sizeof text, format, a, b);
    return text;
}

// The names of a list of tracks, in list order, walked through the links
// (not through the properties under test).
std::string Names(CSequenceBaseTrack* first)
{
    std::string out;
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) out += (out.empty() ? "" : " ") + t->m_name;
    return out;
}

CSequenceBaseTrack* Named(CSequenceBaseTrack* first, const std::string& name)
{
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) {
        if (t->m_name == name) return t;
        if (CSequenceBaseTrack* below = Named(t->m_firstChild, name)) return below;
    }
    return nullptr;
}

// Runs body on the loaded sequence during the game's first frame; gives the
// run's log for the console lines.
solvane::harness::RunResult WithSequence(const std::function<void(CSequence*, PropertyAccess&)>& body)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    bool ran = false;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        ran = true;
        CSequence* sequence = g_SequenceManager.GetSequenceFromID(0);
        ASSERT_NE(sequence, nullptr);
        PropertyAccess access;
        body(sequence, access);
    };
    auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_TRUE(ran);
    return run;
}

TEST(SequenceProperties, ScalarFieldsClampsAndRefusals)
{
    const auto run = WithSequence([](CSequence* seq, PropertyAccess& a) {
        EXPECT_EQ(a.Read(seq, "name"), "string seq");
        EXPECT_EQ(a.Read(seq, "length"), "number 60");
        // What each write leaves for a read, the fields being 32-bit floats.
        const struct {
            const char* property;
            double written;
            double read;
        } writes[] = {
            {"length", -5, 0},           {"length", 12.5, 12.5},       {"length", NAN, 0},
            {"volume", -2, 0},           {"volume", NAN, 0},           {"volume", 0.1, double(0.1f)},
            {"playbackSpeed", -3, -3},   {"xorigin", 1e40, INFINITY},  {"yorigin", -7.25, -7.25},
            {"loopmode", 2, 2},          {"loopmode", 3, 2},           {"loopmode", -1, 2},
            {"playbackSpeedType", 1, 1}, {"playbackSpeedType", 2, 1},
        };
        for (const auto& w : writes) {
            a.Set(seq, w.property, Num(w.written));
            RValue out = a.Get(seq, w.property);
            EXPECT_EQ(out.val, w.read) << w.property << " = " << w.written;
        }
        a.Set(seq, "name", Num(12));
        EXPECT_EQ(seq->m_name, "12");
        EXPECT_TRUE(a.Taken().empty());

        // An index on a single value is refused and changes nothing.
        for (const char* property : {"name", "loopmode", "length", "volume"}) {
            const std::string before = a.Read(seq, property);
            a.Read(seq, property, 0);
            a.Set(seq, property, Num(1), 1);
            EXPECT_EQ(a.Read(seq, property), before) << property;
            EXPECT_EQ(a.Taken(), Errors(2, kNotArray)) << property;
        }
    });
    // Refused enumerations only print a line, with the value as a real.
    for (const char* line : {"Trying to set loopmode property of sequence to out-of-bounds value 3.000000",
                             "Trying to set loopmode property of sequence to out-of-bounds value -1.000000",
                             "Trying to set playbackSpeedType property of sequence to out-of-bounds value 2.000000"})
        EXPECT_TRUE(run.Contains(line)) << line;
}

TEST(SequenceProperties, TrackListsReadWriteAndRefuse)
{
    WithSequence([](CSequence* seq, PropertyAccess& a) {
        CSequenceBaseTrack* pic = Named(seq->m_firstTrack, "pic");
        CSequenceBaseTrack* clip = Named(seq->m_firstTrack, "clip");
        CSequenceBaseTrack* grp = Named(seq->m_firstTrack, "grp");
        CSequenceBaseTrack* alpha = Named(seq->m_firstTrack, "alpha");
        CSequenceBaseTrack* mask = Named(seq->m_firstTrack, "m");
        ASSERT_EQ(Names(seq->m_firstTrack), "pic clip grp alpha");
        EXPECT_EQ(a.Objects(seq, "tracks"), (std::vector<QXObjectBase*>{pic, clip, grp, alpha}));
        EXPECT_EQ(a.Get(seq, "tracks", 2).pObj, grp);

        // A whole read is a snapshot.
        RValue copy = a.Get(seq, "tracks");
        RValue extra = StructOf(pic);
        SET_RValue_Array(&copy, &extra, nullptr, 4);
        RELEASE_RValue(&copy);
        EXPECT_EQ(Names(seq->m_firstTrack), "pic clip grp alpha");

        // Refusals raise before anything changes.
        a.Read(seq, "tracks", 5);
        a.Read(seq, "tracks", -1);
        a.Set(seq, "tracks", Num(3));  // not an array: ignored silently
        a.Set(seq, "tracks", testsupport::ArrayOf({StructOf(grp), Num(5), StructOf(pic)}));
        a.Set(seq, "tracks", Num(1), 0);
        a.Set(seq, "tracks", StructOf(seq), 0);
        a.Set(seq, "tracks", StructOf(grp), 5);
        a.Set(seq, "tracks", StructOf(grp), -1);
        const char* badIndex = "Array index %d passed to tracks property is invalid\nYou can only overwrite an "
                               "existing entry or add a new one just following the existing entries";
        EXPECT_EQ(a.Taken(), (Errors{Formatted("trying to access index %d from an array with %d elements", 5, 4),
                                     Formatted("trying to access index %d from an array with %d elements", -1, 4),
                                     "Entry 1 in array passed to tracks property is not a track",
                                     "Parameter passed to tracks property is not a track",
                                     "Parameter passed to tracks property is not a track", Formatted(badIndex, 5),
                                     Formatted(badIndex, -1)}));
        EXPECT_EQ(Names(seq->m_firstTrack), "pic clip grp alpha");

        // Indexed writes: own place changes nothing, another place replaces
        // (the replaced track leaves), count appends.
        const struct {
            CSequenceBaseTrack* track;
            int32_t index;
            const char* after;
        } indexed[] = {
            {clip, 1, "pic clip grp alpha"},
            {alpha, 0, "alpha clip grp"},   // pic replaced, alpha moved from the end
            {pic, 3, "alpha clip grp pic"}, // appended
            {mask, 1, "alpha m grp pic"},   // taken from the clip mask; clip replaced
        };
        for (const auto& w : indexed) {
            a.Set(seq, "tracks", StructOf(w.track), w.index);
            EXPECT_EQ(Names(seq->m_firstTrack), w.after) << w.track->m_name << " at " << w.index;
        }
        EXPECT_EQ(mask->m_parent, seq);
        EXPECT_EQ(Names(clip->m_firstChild), "s");
        EXPECT_EQ(clip->m_parent, nullptr);
        EXPECT_EQ(pic->m_prev->m_next, pic);
        EXPECT_EQ(seq->m_lastTrack, pic);

        // A whole write gives array order; the tracks that stay out are
        // detached, the ones taken from elsewhere leave their list.
        a.Set(seq, "tracks", testsupport::ArrayOf({StructOf(pic), StructOf(clip), StructOf(alpha)}));
        EXPECT_EQ(Names(seq->m_firstTrack), "pic clip alpha");
        EXPECT_EQ(seq->m_lastTrack, alpha);
        EXPECT_EQ(grp->m_parent, nullptr);
        EXPECT_EQ(mask->m_parent, nullptr);
        EXPECT_EQ(grp->m_next, nullptr);
        a.Set(grp, "tracks", testsupport::ArrayOf({StructOf(alpha), StructOf(mask)}));
        EXPECT_EQ(Names(seq->m_firstTrack), "pic clip");
        EXPECT_EQ(a.Objects(grp, "tracks"), (std::vector<QXObjectBase*>{alpha, mask}));
        // A track cannot go below itself.
        a.Set(alpha, "tracks", testsupport::ArrayOf({StructOf(grp)}));
        EXPECT_EQ(grp->m_parent, nullptr);
        EXPECT_EQ(alpha->m_firstChild, nullptr);
        EXPECT_TRUE(a.Taken().empty());
    });
}

TEST(SequenceProperties, KeyframeListsOfTracksAndSequences)
{
    WithSequence([](CSequence* seq, PropertyAccess& a) {
        CSequenceBaseTrack* alpha = Named(seq->m_firstTrack, "alpha");
        CSequenceBaseTrack* pic = Named(seq->m_firstTrack, "pic");
        CSequenceBaseTrack* grp = Named(seq->m_firstTrack, "grp");
        IKeyframeStore* store = alpha->getKeyframeStore();
        const std::vector<QXObjectBase*> kf = a.Objects(alpha, "keyframes");
        ASSERT_EQ(kf.size(), 2u);
        EXPECT_EQ(static_cast<KeyframeBase*>(kf[1])->m_key, 10.0f);
        QXObjectBase* moment = seq->m_momentKeyframes->KeyframeAt(0);
        QXObjectBase* message = seq->m_messageEventKeyframes->KeyframeAt(0);
        EXPECT_EQ(a.Objects(seq, "momentKeyframes"), std::vector<QXObjectBase*>{moment});
        EXPECT_EQ(a.Objects(seq, "messageEventKeyframes"), std::vector<QXObjectBase*>{message});

        // Kept in the order given, not sorted; count appends, growing room.
        a.Set(alpha, "keyframes", testsupport::ArrayOf({StructOf(kf[1]), StructOf(kf[0])}));
        a.Set(alpha, "keyframes", StructOf(kf[1]), 2);
        a.Set(alpha, "keyframes", StructOf(kf[0]), 3);
        a.Set(alpha, "keyframes", StructOf(kf[0]), 4);
        EXPECT_EQ(a.Objects(alpha, "keyframes"), (std::vector<QXObjectBase*>{kf[1], kf[0], kf[1], kf[0], kf[0]}));
        EXPECT_GE(store->Capacity(), 5);
        a.Set(alpha, "keyframes", testsupport::ArrayOf({StructOf(kf[0])}));
        EXPECT_EQ(a.Objects(alpha, "keyframes"), std::vector<QXObjectBase*>{kf[0]});
        EXPECT_TRUE(a.Taken().empty());

        // Refusals, each before any change. A keyframe of another kind of
        // keys is no keyframe for the store.
        a.Set(alpha, "keyframes", StructOf(moment), 0);
        a.Set(alpha, "keyframes", StructOf(kf[1]), 2);
        a.Set(alpha, "keyframes", testsupport::ArrayOf({StructOf(kf[1]), Num(1)}));
        a.Set(seq, "momentKeyframes", StructOf(kf[0]), 0);
        a.Set(seq, "messageEventKeyframes", testsupport::ArrayOf({StructOf(moment)}));
        a.Set(seq, "momentKeyframes", StructOf(moment), 3);
        EXPECT_EQ(a.Read(grp, "keyframes"), "number -1");
        a.Set(grp, "keyframes", testsupport::ArrayOf({}));
        EXPECT_EQ(a.Taken(),
                  (Errors{"Parameter passed to keyframes property is not a keyframe",
                          "Array index 2 passed to keyframes property is invalid\nYou can only overwrite an existing "
                          "entry or add a new one just following the existing entries",
                          "Invalid value found in keyframe array passed to keyframes property",
                          "Parameter passed to momentKeyframes property is not a keyframe",
                          "Invalid value found in keyframe array passed to messageEventKeyframes property",
                          "Array index 3 passed to momentKeyframes property is invalid\nYou can only overwrite an "
                          "existing entry or add a new one just following the existing entries",
                          "Track data is corrupted"}));
        EXPECT_EQ(a.Objects(alpha, "keyframes"), std::vector<QXObjectBase*>{kf[0]});
        EXPECT_EQ(a.Objects(seq, "momentKeyframes"), std::vector<QXObjectBase*>{moment});

        // A linked track shows and writes the keyframes at the end of its
        // link chain; a link to no live track leaves its own.
        const std::vector<QXObjectBase*> own = a.Objects(pic, "keyframes");
        pic->SetOverride(new TrackLinkOverride(-12345));
        EXPECT_EQ(a.Read(pic, "linked"), "number 0");
        EXPECT_EQ(a.Read(pic, "linkedTrack"), "number -1");
        EXPECT_EQ(a.Objects(pic, "keyframes"), own);
        pic->SetOverride(new TrackLinkOverride(alpha->m_index));
        EXPECT_EQ(a.Read(pic, "linked"), "number 1");
        EXPECT_EQ(a.Get(pic, "linkedTrack").pObj, alpha);
        a.Set(pic, "keyframes", testsupport::ArrayOf({StructOf(kf[0]), StructOf(kf[1])}));
        EXPECT_EQ(a.Objects(alpha, "keyframes"), (std::vector<QXObjectBase*>{kf[0], kf[1]}));
        EXPECT_TRUE(a.Taken().empty());
        pic->RemoveOverride(kSeqOverrideLink);
    });
}

TEST(SequenceProperties, TrackFieldsNamesAndOverrides)
{
    const auto run = WithSequence([](CSequence* seq, PropertyAccess& a) {
        CSequenceBaseTrack* alpha = Named(seq->m_firstTrack, "alpha");
        CSequenceBaseTrack* grp = Named(seq->m_firstTrack, "grp");
        EXPECT_EQ(std::string(alpha->m_class), "SequenceRealTrack");
        EXPECT_EQ(a.Read(alpha, "type"), "number 3");
        EXPECT_EQ(a.Read(alpha, "interpolation"), "number 1");

        // A rename sets the built-in name, letter case ignored.
        const struct {
            const char* name;
            int builtin;
        } names[] = {{"Position", 14},          {"image_angle", 8},          {"ROTATION", 8},
                     {"foo", 0},                {"frame_size", 20},          {"FrameSize", 20},
                     {"TEXTEFFECT_SHADOWCOLOUR", 33}, {"audioEffect_tremolo", 45}, {"gain", 5},
                     {"", 0},                   {"image_blend", 10},         {"subject", 13}};
        for (const auto& n : names) {
            a.Set(grp, "name", Str(n.name));
            EXPECT_EQ(a.Read(grp, "subType"), "number " + std::to_string(n.builtin)) << n.name;
            EXPECT_EQ(a.Read(grp, "name"), std::string("string ") + n.name);
        }

        // Read-only fields and the index refusals.
        a.Set(grp, "type", Num(5));
        a.Set(grp, "subType", Num(5));
        EXPECT_EQ(a.Read(grp, "type"), "number 11");
        EXPECT_EQ(a.Read(grp, "subType"), "number 13");
        a.Taken();
        for (const char* property : {"type", "subType", "visible", "linked"}) a.Read(grp, property, 0);
        EXPECT_EQ(a.Taken(), Errors(4, kNotArray));

        // "traits" is a 32-bit integer value.
        a.Set(grp, "traits", Num(7.9));
        EXPECT_EQ(a.Read(grp, "traits"), "int32 7");

        // Hidden and disabled: one entry each however often set; showing a
        // shown track makes no table.
        EXPECT_EQ(alpha->m_overrides, nullptr);
        a.Set(alpha, "visible", Num(1));
        EXPECT_EQ(alpha->m_overrides, nullptr);
        a.Set(alpha, "visible", Num(0));
        a.Set(alpha, "visible", Num(0));
        a.Set(alpha, "enabled", Num(0));
        EXPECT_EQ(a.Read(alpha, "visible"), "number 0");
        EXPECT_EQ(a.Read(alpha, "enabled"), "number 0");
        ASSERT_NE(alpha->m_overrides, nullptr);
        a.Set(alpha, "visible", Num(1));
        EXPECT_EQ(a.Read(alpha, "visible"), "number 1");
        EXPECT_EQ(a.Read(alpha, "enabled"), "number 0");
        a.Set(alpha, "enabled", Num(1));
        EXPECT_TRUE(alpha->visible() && alpha->enabled());

        // Interpolation: 0 and 1 only.
        a.Set(alpha, "interpolation", Num(0));
        a.Set(alpha, "interpolation", Num(2));
        EXPECT_EQ(a.Read(alpha, "interpolation"), "number 0");
        EXPECT_TRUE(a.Taken().empty());
    });
    EXPECT_TRUE(run.Contains("Trying to set interpolation property of track to out-of-bounds value 2.000000"));
}

TEST(SequenceProperties, ClipMaskParts)
{
    WithSequence([](CSequence* seq, PropertyAccess& a) {
        CSequenceBaseTrack* clip = Named(seq->m_firstTrack, "clip");
        CSequenceBaseTrack* mask = Named(seq->m_firstTrack, "m");
        CSequenceBaseTrack* subject = Named(seq->m_firstTrack, "s");
        EXPECT_EQ(std::string(clip->m_class), "SequenceClipMaskTrack");
        EXPECT_EQ(a.Get(clip, "mask").pObj, mask);
        EXPECT_EQ(a.Get(clip, "subject").pObj, subject);

        // Only a track of the part's type will do.
        a.Set(clip, "mask", StructOf(subject));
        a.Set(clip, "subject", Num(3));
        EXPECT_EQ(a.Taken(), (Errors{"Attempting to set mask track to an invalid value",
                                     "Attempting to set subject track to an invalid value"}));

        // Without a mask, a new one goes first; with one, it takes its place.
        a.Set(seq, "tracks", testsupport::ArrayOf({StructOf(mask), StructOf(clip)}));
        EXPECT_EQ(a.Read(clip, "mask"), "number -1");
        a.Set(clip, "mask", StructOf(mask));
        EXPECT_EQ(Names(clip->m_firstChild), "m s");
        EXPECT_EQ(Names(seq->m_firstTrack), "clip");
        auto* other = SequenceTrack_Create(kSeqTrackClipMaskSubject);
        a.Set(clip, "subject", StructOf(other));
        EXPECT_EQ(a.Get(clip, "subject").pObj, other);
        EXPECT_EQ(Names(clip->m_firstChild), "m ");
        EXPECT_EQ(subject->m_parent, nullptr);
        EXPECT_EQ(other->m_parent, clip);
        EXPECT_TRUE(a.Taken().empty());
    });
}

} // namespace
