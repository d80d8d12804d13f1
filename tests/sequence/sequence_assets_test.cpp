// Sequence assets as a packed game loads them: every track type with its
// keys, overrides, owned and embedded curves and sub-tracks, the message and
// moment keyframes, the event functions bound once the game is prepared, and
// the room that places its listed sequences. Each loaded sequence is written
// out as text and compared with what the description says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "core/RunGlobals.h"
#include "runner/LifeGame.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"

namespace {

using Lines = std::vector<std::string>;

// Six significant digits with trailing zeros dropped: 0.5 prints as 0.5 and 99.9997 keeps its last
// digit, but 99.99999 comes out as 100. The expected texts below are written to this precision.
std::string Num(double v)
{
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

// The quotes keep an empty string visible: a track without a name prints as '' rather than as a
// gap.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// A curve as "name:type(x,v x,v ...)" per channel; "global N" for one in
// the curve table.
std::string CurveText(CAnimCurve* curve)
{
    // Reached with null when a key says it owns a curve but holds none; the key then reads "owns
    // none" and the comparison fails without a crash.
    if (!curve) return "none";
    // The prefix is the bare word "table ", without the index. The group's own curve has an index
    // and prints as "table g:0(0,3 1,4)"; the curves embedded in keys are expected without the
    // prefix.
    std::string out = curve->m_index >= 0 ? "table " : "";
    for (CAnimCurveChannel* c : curve->m_channels) {
        // A channel without a name prints as "-", and its type as a number, so the nameless bezier
        // channel reads "-:2(0,1)". Of each point just x and value are written; the four further
        // numbers of a bezier point are not compared.
        out += c->m_name.value_or("-") + ":" + std::to_string(c->m_type) + "(";
        for (size_t i = 0; i < c->m_points.size(); ++i)
            out += (i ? " " : "") + Num(c->m_points[i]->m_x) + "," + Num(c->m_points[i]->m_value);
        out += ")";
    }
    return out;
}

// The curve index, the curve the key owns, and the name of the curve it
// evaluates with when that is one of the table's.
std::string CurvedText(const CCurvedTrackKey& k)
{
    // The curve in use is compared with the key's own one so that it is named just when it comes
    // from elsewhere. The effect key with index 0 owns nothing and reads "curve 0 uses shared";
    // the second real key also has index 0 but owns a curve, which takes precedence, so no "uses"
    // follows.
    CAnimCurve* used = k.GetCurve();
    return " curve " + std::to_string(k.m_curveIndex) + (k.m_curveOwned ? " owns " + CurveText(k.m_curve) : "") +
           (used && used != k.m_curve ? " uses " + used->m_name.value_or("-") : "");
}

// The classes are tried in turn and the first match decides. A dynamic_cast also accepts derived
// classes, so a key class that derives from another one listed here has to be tested before it. A
// class that is not listed gives "?", which no expected text contains.
std::string KeyText(CTrackKeyBase* key)
{
    if (auto* k = dynamic_cast<CGraphicTrackKey*>(key)) return "sprite " + std::to_string(k->m_spriteIndex);
    if (auto* k = dynamic_cast<CInstanceTrackKey*>(key)) return "object " + std::to_string(k->m_objectIndex);
    if (auto* k = dynamic_cast<CParticleTrackKey*>(key)) return "system " + std::to_string(k->m_particleSystemIndex);
    if (auto* k = dynamic_cast<CSequenceTrackKey*>(key)) return "sequence " + std::to_string(k->m_sequence);
    if (auto* k = dynamic_cast<CSpriteFramesTrackKey*>(key)) return "frame " + std::to_string(k->m_imageIndex);
    // The description packs 0x100 and 0x201 for the two bool keys, and they are expected as false
    // and true. A test of the whole word against zero would get the first one wrong.
    if (auto* k = dynamic_cast<CBoolTrackKey*>(key)) return k->m_value ? "true" : "false";
    if (auto* k = dynamic_cast<CStringTrackKey*>(key)) return Quoted(k->m_value);
    if (auto* k = dynamic_cast<CAudioTrackKey*>(key))
        return "sound " + std::to_string(k->m_soundIndex) + " emitter " + std::to_string(k->m_emitterIndex) +
               " mode " + std::to_string(k->m_playbackMode);
    // Numbers are written in decimal, so the alignment packed as 0x0102 shows as 258, which is 1 *
    // 256 + 2.
    if (auto* k = dynamic_cast<CTextTrackKey*>(key))
        return Quoted(k->m_text) + " wrap " + (k->m_wrap ? "on" : "off") + " align " +
               std::to_string(k->m_alignment) + " font " + std::to_string(k->m_fontIndex) + " mode " +
               std::to_string(k->m_wrapMode) + " origin " + std::to_string(k->m_origin);
    if (auto* k = dynamic_cast<CColorTrackKey*>(key)) {
        char colour[16];
        // Eight digits with leading zeros keep the alpha byte in a fixed place: 0x80FF0010 prints
        // as 80FF0010.
        snprintf(colour, sizeof colour, "%08X", k->m_colour);
        return std::string("colour ") + colour + CurvedText(*k);
    }
    if (auto* k = dynamic_cast<CRealTrackKey*>(key)) return "value " + Num(k->m_value) + CurvedText(*k);
    if (auto* k = dynamic_cast<CAudioEffectTrackKey*>(key)) return "effect " + Num(k->m_value) + CurvedText(*k);
    if (auto* k = dynamic_cast<CMessageEventKey*>(key)) {
        std::string out;
        // An empty result marks the first event, which works because a quoted text has at least
        // its two quotes. A message packed as "stays" and none therefore reads 'stays' '', with
        // the missing text kept as an empty one.
        for (const std::string& m : k->m_events) out += (out.empty() ? "" : " ") + Quoted(m);
        return out;
    }
    if (auto* k = dynamic_cast<CMomentEventKey*>(key)) {
        // The function is read through the key's "event" variable, where binding leaves its
        // result. A bound script prints its name, a plain number prints as that number (-1 where
        // no function was found), and a key without the variable prints "?".
        RValue* event = k->FindValue("event");
        const CScriptRef* method = event ? MethodOf(event) : nullptr;
        // A function name still held by the key is appended as " named ...". No expected line has
        // that part, so the name must be gone from a key by the time the game runs.
        return std::string("calls ") + (method ? method->m_name : event ? Num(event->val) : "?") +
               (k->m_functionName.empty() ? "" : " named " + k->m_functionName);
    }
    return "?";
}

// "KEY+LENGTH[ stretch] {channel: key; ...}" per keyframe, channels in order.
template <typename Key>
std::string StoreText(KeyframeStore<Key>* store)
{
    // A missing store and an empty one read differently: "no store" against an empty text, as in
    // the "moments " line of the third sequence.
    if (!store) return "no store";
    std::string out;
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i) {
        // Keyframes are taken in the store's own order and not sorted here, so the comparison also
        // checks that loading put them in the order of their keys.
        Keyframe<Key>* f = store->At(i);
        std::vector<std::pair<int32_t, std::string>> channels;
        // The map's key serves for sorting while the channel stored in the key object is what gets
        // printed; if the two disagreed, the text would show it.
        for (const auto& e : *f->m_channels) channels.push_back({e.k, std::to_string(e.v->m_channel) + ": " + KeyText(e.v)});
        // Sorting makes the text independent of the map's iteration order. The pairs compare by
        // channel number first, so channel 10 would follow channel 2, which sorting the texts
        // alone would not give.
        std::sort(channels.begin(), channels.end());
        out += (i ? " | " : "") + Num(f->m_key) + "+" + Num(f->m_length) + (f->m_stretch ? " stretch" : "") + " {";
        for (size_t c = 0; c < channels.size(); ++c) out += (c ? "; " : "") + channels[c].second;
        out += "}";
    }
    return out;
}

// One line per track, sub-tracks indented under their parent, in list order.
void TrackLines(CSequenceBaseTrack* first, const std::string& indent, Lines& out)
{
    // Siblings are followed through m_next and children through the recursive call below, so the
    // text has the shape of the tree as linked in memory.
    for (CSequenceBaseTrack* t = first; t; t = t->m_next) {
        std::string line = indent + std::to_string(t->m_type) + " " + Quoted(t->m_name);
        // The numbers appear once one of the three differs from its default, which keeps the plain
        // tracks' lines short. The graphic track sets all of them and reads "sub 3 traits 1
        // creation".
        if (t->m_builtinName || t->m_traits || t->m_isCreationTrack)
            line += " sub " + std::to_string(t->m_builtinName) + " traits " + std::to_string(t->m_traits) +
                    (t->m_isCreationTrack ? " creation" : "");
        if (!t->visible()) line += " hidden";
        if (!t->enabled()) line += " disabled";
        for (CAnimCurve* c : t->m_ownedCurves) line += " owns " + CurveText(c);
        if (auto* p = dynamic_cast<CSequenceParameterTrack*>(t)) line += " interpolation " + std::to_string(p->m_interpolation);
        // A track without a store, such as the group or the clip mask, ends its line here. One
        // with an empty store still gets the colon, which is how a linked track whose keys went
        // elsewhere is told apart.
        if (t->getKeyframeStore()) {
            std::string keys;
// Expanded once for each key class in the SOLVANE_KEYFRAME_KEYS list. StoreText needs the exact
// key type, so each expansion tries a cast to its own kind of store and the one that fits fills in
// keys.
#define SEQ_TEST_STORE(K) \
    if (auto* s = dynamic_cast<KeyframeStore<K>*>(t->getKeyframeStore())) keys = StoreText(s);
            SOLVANE_KEYFRAME_KEYS(SEQ_TEST_STORE)
#undef SEQ_TEST_STORE
            line += ": " + keys;
        }
        // The parent's line goes out before the recursion, so sub-tracks follow their parent
        // directly.
        out.push_back(line);
        TrackLines(t->m_firstChild, indent + "  ", out);
    }
}

// Four lines come before the tracks: the properties, the messages, the moments and the events. The
// link test below skips exactly these four, so a line added here has to be counted there too.
Lines SequenceLines(CSequence* s)
{
    Lines out;
    out.push_back("name " + Quoted(s->m_name) + " index " + std::to_string(s->m_index) + " loop " +
                  std::to_string(s->m_loopMode) + " speed " + Num(s->m_playbackSpeed) + " type " +
                  std::to_string(s->m_playbackSpeedType) + " length " + Num(s->m_length) + " origin " +
                  Num(s->m_xorigin) + " " + Num(s->m_yorigin) + " volume " + Num(s->m_volume) + " extra " +
                  std::to_string(s->m_unused0) + " " + std::to_string(s->m_unused1) +
                  (s->m_fromGameData ? " from game data" : ""));
    out.push_back("messages " + StoreText(s->m_messageEventKeyframes));
    out.push_back("moments " + StoreText(s->m_momentKeyframes));
    std::string events = "events";
    // The order of kSequenceEventVariables is the order of the event numbers in the description:
    // event 0 fills the first place and event 5 the sixth. A place without a function shows -1.
    for (const char* name : kSequenceEventVariables) {
        RValue* v = s->FindValue(name);
        const CScriptRef* method = v ? MethodOf(v) : nullptr;
        events += std::string(" ") + (method ? method->m_name : v ? Num(v->val) : "?");
    }
    out.push_back(events);
    TrackLines(s->m_firstTrack, "", out);
    return out;
}

// Three table slots: one sequence with every track type, an empty slot, and a nameless one shifted
// by 2 bytes. The events cover a good name, none, an empty text, an unknown function and the
// numbers -1 and 9 outside the eight places; just events 0 and 5 end up bound. The channel,
// keyframe and room lists hold repeated entries on purpose.
const std::string kGame = R"(
header { version 17; room_order 0 }
scripts { script "seq_create" code "seq_create"; script "seq_moment" code "seq_moment" }
code {
)" + lifetest::Entry("seq_create", "") + lifetest::Entry("seq_moment", "") + R"(
}
animcurves { curve "shared" { channel "v" { type linear; point 0 0; point 1 1 } } }
objects { object "shown" { } }
sequences {
  sequence "first" {
    loop 2; speed 60; speed_type 1; length 100; origin 8 -4; volume 0.5; extra 7 9
    message 99.9999 5 { channel 0 "near end" }
    message 99.9997 2 { stretch; channel 1 "stays" none; channel 2 "old"; channel 2 "new" }
    track graphic "graphic" { subtype 3; traits 1; creation on
      key 0 10 { stretch; channel 0 4 }
      key 10 5 { disabled; channel 1 6; channel 0 -1 }
      key 10 7 { channel 0 99 }
    }
    track audio "audio" { key 0 20 { channel 0 3 2 1 } }
    track real "real" { interpolation 1
      key 0 10 { channel 0 0.25 -1 }
      key 20 5 { channel 0 1.5 0 { channel "own" { type smooth; point 0 0; point 0.5 2; point 1 0 } } }
    }
    track colour "colour" { key 0 1 { channel 0 0x80FF0010 -1 { channel none { type bezier; point 0 1 0 0 0.25 0.5 } } } }
    track bool "bool" { key 0 1 { channel 0 0x100 }; key 1 1 { channel 0 0x201 } }
    track string "string" { key 0 1 { channel 0 "hello" }; key 1 1 { channel 0 none } }
    track sequence "nested" { key 0 1 { channel 0 2 } }
    track clip_mask "clip" { track clip_mask_mask "mask" { }; track clip_mask_subject none { } }
    track group "group" { hidden; disabled; override 7
      curve { channel "g" { point 0 3; point 1 4 } }; curve_tag "ignored"; curve_tag none
      track sprite_frames "frames" { key 0 2 { channel 0 5 } }
      track instance "instance" { key 0 1 { channel 0 0; channel 1 -1 } }
    }
    track text "text" { key 0 1 { channel 0 "words" 1 0x0102 3 2 1 }; key 1 1 { channel 0 none 2 0 -1 0 0 } }
    track particle "particle" { key 0 1 { channel 0 1 } }
    track audio_effect "effect" { interpolation 2; key 0 1 { channel 0 0.5 0 } }
    event 0 "seq_create"; event -1 "seq_moment"; event 3 none; event 4 ""; event 9 "seq_create"
    event 1 "no_such_function"; event 5 "seq_moment"
    moment 20 4 { channel 0 3 "seq_moment" }
    moment 30 0 { channel 1 0; channel 2 1 none }
    moment 99.99999 9 { channel 0 1 "no_such_function" }
  }
  empty
  sequence none { shift 2; length 100
    message 100 3 { channel 0 "at end" }
    track sprite_frames "frames" { key 0 1 { channel 0 5 } }
  }
}
rooms { room "rm" { size 16 16; sequences 0 1 2 7 -1 2 } }
)";

TEST(SequenceAssets, EveryTrackTypeLoadsAsPacked)
{
    // Everything is copied out as text and plain numbers inside the callback, because the checks
    // run after the game has ended.
    std::vector<Lines> seen;
    std::vector<int32_t> listed, placed;
    int32_t slots = -1, live = -1;
    std::string layerName;
    const auto run = lifetest::Run(kGame, 1, {}, [&](int64_t frame) {
        // One frame is enough, and a second pass would append every sequence to the lists again.
        if (frame != 1) return;
        slots = g_SequenceManager.SequenceSlotCount();
        live = g_SequenceManager.LiveSequenceCount();
        Sequence_List(listed);
        for (int32_t i : listed) seen.push_back(SequenceLines(g_SequenceManager.GetSequenceFromID(i)));
        // The room description has no layer of its own, so finding one under this name shows that
        // placing the listed sequences made it.
        CLayer* layer = CLayerManager::GetLayerFromName(g_RunningRoom, "Sequence");
        // Without the layer the name and the list stay empty, and the last two checks report it
        // instead of the callback crashing.
        if (!layer) return;
        layerName = layer->m_name;
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (auto* s = ElementAs<CLayerSequenceElement>(e)) placed.push_back(s->m_sequenceIndex);
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(slots, 3);
    EXPECT_EQ(live, 3) << "the empty slot counts as live";
    // The empty slot 1 counts as live but is not listed, so seen[1] below holds the sequence with
    // index 2.
    EXPECT_EQ(listed, (std::vector<int32_t>{0, 2}));
    ASSERT_EQ(seen.size(), 2u);
    // Top-level tracks and sub-tracks come in the reverse of the file's order.
    const Lines first = {
        "name 'first' index 0 loop 2 speed 60 type 1 length 100 origin 8 -4 volume 0.5 extra 7 9 from game data",
        // Message keys within 0.0002 below the end move to it; every length
        // becomes 0; a second record of a channel replaces the first.
        "messages 99.9997+0 stretch {1: 'stays' ''; 2: 'new'} | 100+0 {0: 'near end'}",
        "moments 20+0 {0: calls seq_moment} | 30+0 {1: calls -1; 2: calls -1} | 100+0 {0: calls -1}",
        "events seq_create -1 -1 -1 -1 seq_moment -1 -1",
        "19 'effect' interpolation 2: 0+1 {0: effect 0.5 curve 0 uses shared}",
        "18 'particle': 0+1 {0: system 1}",
        "17 'text': 0+1 {0: 'words' wrap on align 258 font 3 mode 2 origin 1} | 1+1 {0: '' wrap off align 0 font -1 "
        "mode 0 origin 0}",
        "11 'group' hidden disabled owns table g:0(0,3 1,4)",
        "  14 'instance': 0+1 {0: object 0; 1: object -1}",
        "  13 'frames': 0+2 {0: frame 5}",
        "8 'clip'",
        "  10 ''",
        "  9 'mask'",
        "7 'nested': 0+1 {0: sequence 2}",
        "6 'string': 0+1 {0: 'hello'} | 1+1 {0: ''}",
        "5 'bool': 0+1 {0: false} | 1+1 {0: true}",
        "4 'colour' interpolation 0: 0+1 {0: colour 80FF0010 curve -1 owns -:2(0,1)}",
        "3 'real' interpolation 1: 0+10 {0: value 0.25 curve -1} | 20+5 {0: value 1.5 curve 0 owns own:1(0,0 0.5,2 "
        "1,0)}",
        "2 'audio': 0+20 {0: sound 3 emitter 2 mode 1}",
        // The second keyframe at 10 is refused.
        "1 'graphic' sub 3 traits 1 creation: 0+10 stretch {0: sprite 4} | 10+5 {0: sprite -1; 1: sprite 6}",
    };
    EXPECT_EQ(seen[0], first);
    // Apart from its length this record gives no properties, so the line shows the defaults: speed
    // 30, volume 1 and origin 0 0. Its message lies on the end already and just loses its length
    // of 3.
    const Lines third = {
        "name '' index 2 loop 0 speed 30 type 0 length 100 origin 0 0 volume 1 extra 0 0 from game data",
        "messages 100+0 {0: 'at end'}",
        "moments ",
        "events -1 -1 -1 -1 -1 -1 -1 -1",
        "13 'frames': 0+1 {0: frame 5}",
    };
    EXPECT_EQ(seen[1], third) << "a record that starts 2 bytes past a word boundary: its key data is aligned";
    // Indices outside the table, negative or at an empty slot place nothing.
    EXPECT_EQ(layerName, "Sequence");
    // The room lists 0 1 2 7 -1 2. The repeated 2 is placed twice, as two elements.
    EXPECT_EQ(placed, (std::vector<int32_t>{0, 2, 2}));
}

// The index the next track made will take: tracks are numbered for the
// whole run, in the order they are read.
int32_t NextTrackIndex()
{
    // Earlier tests in the same process have used up track numbers, so the next one has to be
    // measured: a small game with a single track is run and its index read. Any load between this
    // call and the game that uses the result would make it stale.
    int32_t probe = -1;
    const auto run = lifetest::Run(
        "header { version 17; room_order 0 }\nsequences { sequence \"probe\" { track group \"t\" { } } }\n"
        "rooms { room \"rm\" { size 16 16 } }\n",
        1, {}, [&](int64_t) { probe = g_SequenceManager.GetSequenceFromID(0)->m_firstTrack->m_index; });
    // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns
    // a value.
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    return probe + 1;
}

TEST(SequenceAssets, LinkedTracksKeepKeysInTheStoreTheirChainEndsAt)
{
    // Taken before the game text is built, because the links in it are absolute track numbers.
    const int32_t b = NextTrackIndex();
    // Offsets count tracks in file order: source 0, linked 1, dangling 2, other kind 3, loop a 4,
    // loop b 5. With b at 12, link(5) gives "link 17; ", which names "loop b".
    const auto link = [b](int offset) { return "link " + std::to_string(b + offset) + "; "; };
    const std::string game = "header { version 17; room_order 0 }\nsequences { sequence \"links\" {\n"
                             "  track graphic \"source\" { key 0 1 { channel 0 1 } }\n"
                             "  track graphic \"linked\" { " + link(0) + "key 5 1 { channel 0 2 } }\n"
                             "  track graphic \"dangling\" { link 2000000000; key 0 1 { channel 0 3 } }\n"
                             "  track text \"other kind\" { " + link(0) + "key 0 1 { channel 0 \"t\" 0 0 0 0 0 } }\n"
                             "  track graphic \"loop a\" { " + link(5) + "key 0 1 { channel 0 4 } }\n"
                             "  track graphic \"loop b\" { " + link(4) + "key 0 1 { channel 0 5 } }\n"
                             "} }\nrooms { room \"rm\" { size 16 16 } }\n";
    Lines seen;
    const auto run = lifetest::Run(game, 1, {}, [&](int64_t frame) {
        if (frame == 1) seen = SequenceLines(g_SequenceManager.GetSequenceFromID(0));
    });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Guards the iterator arithmetic below, which would run past the end of a shorter list.
    ASSERT_GE(seen.size(), 4u);
    const Lines tracks(seen.begin() + 4, seen.end());
    // "linked" ends with an empty store because its key at 5 went to "source", which now has keys
    // at 0 and 5. The link of "dangling" names no track, so its key stays where it was read.
    const Lines expected = {
        // Its link names the track after it, read later: the chain from "loop b"
        // comes back to "loop b", so each keeps its keys.
        "1 'loop b': 0+1 {0: sprite 5}",
        "1 'loop a': 0+1 {0: sprite 4}",
        // The source holds keys of another class: the text keys stay home.
        "17 'other kind': 0+1 {0: 't' wrap off align 0 font 0 mode 0 origin 0}",
        "1 'dangling': 0+1 {0: sprite 3}",
        "1 'linked': ",
        "1 'source': 0+1 {0: sprite 1} | 5+1 {0: sprite 2}",
    };
    EXPECT_EQ(tracks, expected) << "first track index " << b;
}

TEST(SequenceAssets, TableSlotsAreReusedAndGrowWhenFull)
{
    struct Step {
        std::string what;
        std::vector<int32_t> listed;
        int32_t slots, live;
    };
    std::vector<Step> steps;
    // -1 is a real answer of Sequence_Find, so the two results of a search start at -2 to tell
    // "not found" from "never asked". The flags below likewise start at the opposite of what is
    // expected.
    int32_t firstNew = -1, secondNew = -1, found = -2, foundFreed = -2;
    bool freedLive = true, newLive = false;
    const auto note = [&steps](const char* what) {
        Step s{what, {}, g_SequenceManager.SequenceSlotCount(), g_SequenceManager.LiveSequenceCount()};
        Sequence_List(s.listed);
        steps.push_back(s);
    };
    const auto run = lifetest::Run(
        "header { version 17; room_order 0 }\n"
        "sequences { sequence \"a\" { }; sequence \"b\" { }; sequence \"c\" { } }\n"
        "rooms { room \"rm\" { size 16 16 } }\n",
        1, {}, [&](int64_t) {
            note("loaded");
            CSequence* a = g_SequenceManager.GetSequenceFromID(0);
            // The pointer is kept after this as a value to ask about; nothing in this test reads
            // through it again.
            g_SequenceManager.FreeSequence(a);
            freedLive = g_SequenceManager.IsLiveSequence(a);
            foundFreed = Sequence_Find("a");
            note("slot 0 freed");
            CSequence* first = g_SequenceManager.GetNewSequence();
            firstNew = first ? first->m_index : -1;
            CSequence* second = g_SequenceManager.GetNewSequence();
            secondNew = second ? second->m_index : -1;
            newLive = second && g_SequenceManager.IsLiveSequence(second);
            note("two new");
            // Searched after the table has grown, to show that the sequences already in it keep
            // their index: "c" is still 2.
            found = Sequence_Find("c");
            // Freeing null is part of the test: the run must still end with status 0.
            g_SequenceManager.FreeSequence(nullptr);
        });
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    // Also shows that the callback ran exactly once, as each pass notes three steps.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].listed, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(steps[1].listed, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(steps[1].live, 2);
    EXPECT_FALSE(freedLive);
    EXPECT_EQ(foundFreed, -1);
    // The first new one takes the free slot; the next finds the table full,
    // which doubles.
    EXPECT_EQ(firstNew, 0);
    EXPECT_EQ(secondNew, 3);
    EXPECT_TRUE(newLive);
    // Three slots were all taken after the first new sequence, so the second doubled the table to
    // 6 and took index 3. Live are the two left from loading and the two new ones.
    EXPECT_EQ(steps[2].slots, 6);
    EXPECT_EQ(steps[2].live, 4);
    EXPECT_EQ(steps[2].listed, (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(found, 2);
}

TEST(SequenceAssets, NestingPathsHashAndCompareByEntry)
{
    // The entries are made-up addresses that serve as numbers; nothing here reads through them.
    void* one = reinterpret_cast<void*>(uintptr_t(1));
    void* high = reinterpret_cast<void*>(uintptr_t(0x80000000u));
    void* path1[] = {one};
    void* path11[] = {one, one};
    void* pathHigh[] = {high};
    // Each entry is mixed in one bit further right than the one before: 1 gives 0x01000000 in
    // first place and 0x00800000 in second, together 0x01800000. 0x80000000 shifted right by 7 is
    // 0x01000000 as well, so pathHigh and path1 share a hash and need the comparison to tell them
    // apart.
    const struct {
        CSeqStackSnapshot key;
        uint32_t hash;
    } cases[] = {
        {{0, nullptr}, 0},
        {{1, path1}, 1u << 24},
        {{2, path11}, (1u << 24) ^ (1u << 23)},
        // s = 7: shifted left by 24 the top bit leaves; right by 7 it stays.
        {{1, pathHigh}, 0x80000000u >> 7},
    };
    for (const auto& c : cases) EXPECT_EQ(CHashMapCalculateHash(c.key), c.hash) << c.key.count;
    void* other[] = {one, high};
    EXPECT_TRUE(CHashMapCompareKeys(CSeqStackSnapshot{2, path11}, CSeqStackSnapshot{2, path11}));
    // The first entries agree and the second differ, so a comparison that stopped after one entry
    // would fail here.
    EXPECT_FALSE(CHashMapCompareKeys(CSeqStackSnapshot{2, path11}, CSeqStackSnapshot{2, other}));
    // Both sides point at the same array, so the count alone has to make them different.
    EXPECT_FALSE(CHashMapCompareKeys(CSeqStackSnapshot{1, path11}, CSeqStackSnapshot{2, path11}));
}

}  // namespace
