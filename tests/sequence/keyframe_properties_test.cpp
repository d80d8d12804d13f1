// The script properties of keyframe stores, keyframes and keyframe data in
// a running packed game, read and written through the objects' properties
// as game code does: every key class's fields as loaded and as written, the
// channel map read by channel number and assigned whole or per channel, the
// colour arrays with their byte rounding, curves linked by table index or
// held by the key, message texts, and each refusal's text.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "harness/GameHarness.h"
#include "sequence/AnimCurve.h"
#include "sequence/KeyframeStore.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Int64;
using testsupport::Num;
using testsupport::PropertyAccess;
using testsupport::Str;
using testsupport::StructOf;
using Errors = std::vector<std::string>;
// Refusal text shared by reads and writes that give an index to a single-valued property; tests
// compare it in pairs, one for the read and one for the write.
constexpr char kNotArray[] = "trying to index a property which is not an array";

// Sequence 0 "inner" is what the nested-sequence key names; the curve
// table's slot 0 is what the real key's curve index names.
const char* const kGame = R"(
header { version 17; room_order 0 }
animcurves { curve "ac" { channel "c" { point 0 0; point 1 1 } } }
sequences {
  sequence "inner" { length 5 }
  sequence "seq" {
    length 60
    message 10 0 { channel 0 "hello" "there" }
    moment 20 0 { channel 0 0 }
    track graphic "pic" { key 0 10 { channel 3 7; channel 0 4 } key 20 5 { stretch; channel 0 1 } }
    track instance "obj" { key 0 10 { channel 0 2 } }
    track particle "fx" { key 0 10 { channel 0 6 } }
    track sequence "nest" { key 0 10 { channel 0 0 } }
    track audio "snd" { key 0 10 { channel 0 8 9 1 } }
    track text "txt" { key 0 10 { channel 0 "hi" 1 0x0102 5 3 2 } }
    track sprite_frames "frames" { key 0 10 { channel 0 11 } }
    track bool "flag" { key 0 10 { channel 0 on } }
    track string "str" { key 0 10 { channel 0 "s" } }
    track colour "tint" { key 0 10 { channel 0 0xFF0000FF -1 } }
    track real "alpha" { key 0 10 { channel 0 0.5 0 } }
    track audio_effect "fxa" { key 0 10 { channel 0 0.25 -1 } }
  }
}
rooms { room "rm" { size 16 16 } }
)";

// Shortcuts into the running game's "seq" sequence. It holds a plain pointer and lives only for
// the callback that builds it, so a test body must not keep it.
struct Game {
    CSequence* seq = nullptr;
    // Walks the linked track list from its head, so the first track of a given name wins. An
    // unknown name gives nullptr.
    CSequenceBaseTrack* Track(const std::string& name) const
    {
        for (CSequenceBaseTrack* t = seq->m_firstTrack; t; t = t->m_next)
            if (t->m_name == name) return t;
        return nullptr;
    }
    // The track name must exist, since the lookup result is dereferenced at once. `at` is the
    // position in the store, not a frame number: for "pic", 1 is the key at frame 20.
    KeyframeBase* Keyframe(const std::string& track, int32_t at = 0) const
    {
        return Track(track)->getKeyframes()->KeyframeAt(at);
    }
    // The data under a channel, found through the map (not the properties).
    template <typename Key>
    Key* Data(const std::string& track, int32_t channel = 0, int32_t at = 0) const
    {
        // The leading :: is needed because the Keyframe method above hides the template of that
        // name. A Key type that does not fit the track makes the cast give nullptr, and so does a
        // channel the map lacks; Find returns the address of the map's slot, hence the second
        // dereference.
        auto* keyframe = dynamic_cast<::Keyframe<Key>*>(Keyframe(track, at));
        Key** key = keyframe ? keyframe->m_channels->Find(channel) : nullptr;
        return key ? *key : nullptr;
    }
};

// Runs the packed game and calls the body from inside the tick callback, while the sequence
// manager still holds the loaded sequences. Objects reached through Game are therefore live, and
// any change a body makes stays within this one run.
void WithGame(const std::function<void(Game&, PropertyAccess&)>& body)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    // Set from the callback so that a run which never reaches frame 1 fails the test instead of
    // silently skipping its body.
    bool ran = false;
    options.afterTick = [&](int64_t frame) {
        // Frames other than 1 return here, which keeps the body from running a second time on data
        // it has already changed.
        if (frame != 1) return;
        ran = true;
        Game game;
        // IDs follow the order of the sequences block: "inner" is 0 and "seq" is 1.
        game.seq = g_SequenceManager.GetSequenceFromID(1);
        // ASSERT leaves only this lambda, not WithGame, but the failure is still recorded and the
        // body is not entered with a null sequence.
        ASSERT_NE(game.seq, nullptr);
        PropertyAccess access;
        body(game, access);
    };
    // The callback captures `ran` by reference, so the run has to finish within this scope. The
    // log is printed when the main loop was not reached.
    auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_TRUE(ran);
}

// Fills one integer into an expected error text. The format must take exactly one int, and text
// past 255 characters would be cut off.
std::string Formatted(const char* format, int a)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// A numeric property of each object of an array-valued property.
std::vector<double> Each(PropertyAccess& a, QXObjectBase* object, const char* list, const char* field)
{
    std::vector<double> out;
    // Takes .val directly, so this suits number-valued fields only; fields with text go through
    // Read or Texts.
    for (QXObjectBase* element : a.Objects(object, list)) out.push_back(a.Get(element, field).val);
    return out;
}

// Copies an array-valued property into plain doubles. Anything but an array gives an empty vector,
// so a wrong kind shows up as a failed comparison.
std::vector<double> Numbers(PropertyAccess& a, QXObjectBase* object, const char* name)
{
    RValue out = a.Get(object, name);
    std::vector<double> numbers;
    if (out.Kind() == VALUE_ARRAY)
        for (int32_t i = 0; i < Array_GetLength(out.pRefArray); ++i) numbers.push_back(Array_GetEntry(out.pRefArray, i)->val);
    // The entries belong to the array, so they are copied out before this release.
    RELEASE_RValue(&out);
    return numbers;
}

// Like Numbers, but each entry is rendered with its kind in front, as in "string hello", so a
// number where a text is expected would not compare equal.
std::vector<std::string> Texts(PropertyAccess& a, QXObjectBase* object, const char* name)
{
    RValue out = a.Get(object, name);
    std::vector<std::string> texts;
    if (out.Kind() == VALUE_ARRAY)
        for (int32_t i = 0; i < Array_GetLength(out.pRefArray); ++i)
            texts.push_back(testsupport::Shown(*Array_GetEntry(out.pRefArray, i)));
    RELEASE_RValue(&out);
    return texts;
}

// Checks class names and that each listed property is found on the object's prototype. It is a
// presence check: an additional property would not fail it, apart from the one absence tested
// after the loop.
TEST(KeyframeProperties, EveryClassListsItsProperties)
{
    WithGame([](Game& g, PropertyAccess&) {
        // The last two rows use freshly made keys, because only the class set-up done on
        // construction matters here; the other rows take loaded objects from their tracks.
        const struct {
            QXObjectBase* object;
            const char* className;
            std::vector<const char*> properties;
        } classes[] = {
            {g.Keyframe("pic"), "SequenceKeyframe", {"frame", "length", "stretch", "disabled", "channels"}},
            {g.Data<CGraphicTrackKey>("pic"), "SequenceGraphicKeyframeData", {"channel", "spriteIndex"}},
            {g.Data<CInstanceTrackKey>("obj"), "SequenceInstanceKeyframeData", {"channel", "objectIndex"}},
            {g.Data<CParticleTrackKey>("fx"), "SequenceParticleKeyframeData", {"channel", "particleSystemIndex"}},
            {g.Data<CSequenceTrackKey>("nest"), "SequenceSequenceKeyframeData", {"channel", "sequence"}},
            {g.Data<CAudioTrackKey>("snd"), "SequenceAudioKeyframeData",
             {"channel", "soundIndex", "emitterIndex", "playbackMode"}},
            {g.Data<CTextTrackKey>("txt"), "SequenceTextKeyframeData",
             {"channel", "text", "wrap", "wrapMode", "alignmentV", "alignmentH", "origin", "fontIndex"}},
            {g.Data<CSpriteFramesTrackKey>("frames"), "SequenceSpriteFramesKeyframeData", {"channel", "imageIndex"}},
            {g.Data<CBoolTrackKey>("flag"), "SequenceBoolKeyframeData", {"channel", "value"}},
            {g.Data<CStringTrackKey>("str"), "SequenceStringKeyframeData", {"channel", "value"}},
            {g.Data<CColorTrackKey>("tint"), "SequenceColourKeyframeData", {"channel", "color", "colour", "curve"}},
            {g.Data<CRealTrackKey>("alpha"), "SequenceRealKeyframeData", {"channel", "value", "curve"}},
            {g.Data<CAudioEffectTrackKey>("fxa"), "SequenceAudioEffectKeyframeData", {"channel", "value", "curve"}},
            {new CMessageEventKey(), "SequenceMessageEventKeyframeData", {"channel", "events"}},
            {new CMomentEventKey(), "SequenceKeyframeData", {"channel"}},
        };
        for (const auto& c : classes) {
            // Data gives nullptr for a missing channel or a wrong key type, so this must come
            // before the dereferences below.
            ASSERT_NE(c.object, nullptr) << c.className;
            EXPECT_EQ(c.object->m_class, std::string(c.className));
            // The prototype's class name is the object's own with "Prototype" added, for example
            // "SequenceKeyframePrototype".
            EXPECT_EQ(c.object->m_prototype->m_class, std::string(c.className) + "Prototype");
            for (const char* name : c.properties)
                EXPECT_NE(c.object->m_prototype->FindValue(name), nullptr) << c.className << " " << name;
        }
        // The particle data answers with its own name, not the instance's.
        EXPECT_EQ(g.Data<CParticleTrackKey>("fx")->m_prototype->FindValue("objectIndex"), nullptr);
        // A store carries its property itself.
        IKeyframeStore* store = g.Track("pic")->getKeyframes();
        EXPECT_EQ(store->m_class, std::string("SequenceKeyframeStore"));
        EXPECT_TRUE(store->HasValue("keyframes"));
    });
}

// Covers the keyframe's scalar properties, then the store's "keyframes" list, which can be read by
// element but written only as a whole.
TEST(KeyframeProperties, StoresAndKeyframes)
{
    WithGame([](Game& g, PropertyAccess& a) {
        IKeyframeStore* store = g.Track("pic")->getKeyframes();
        KeyframeBase* first = g.Keyframe("pic", 0);
        KeyframeBase* second = g.Keyframe("pic", 1);
        EXPECT_EQ(Each(a, store, "keyframes", "frame"), (std::vector<double>{0, 20}));
        EXPECT_EQ(Each(a, store, "keyframes", "length"), (std::vector<double>{10, 5}));
        // "stretch" reads as 0 or 1; only the key at frame 20 has the flag in the game
        // description.
        EXPECT_EQ(Each(a, store, "keyframes", "stretch"), (std::vector<double>{0, 1}));
        EXPECT_EQ(a.Get(store, "keyframes", 1).pObj, second);

        // Writes to the fields; frame does not reorder the store.
        const struct {
            const char* property;
            RValue written;
            // What the property gives back after the write. Frame is held in single precision, so
            // 30.1 returns as the nearest float; length takes -2 without clamping; for stretch 0.7
            // becomes 1 but 0.2 becomes 0, so being nonzero is not enough to count as true.
            double read;
        } writes[] = {
            {"frame", Num(30.1), double(30.1f)}, {"length", Num(-2), -2},   {"stretch", Num(0.7), 1},
            {"stretch", Num(0.2), 0},            {"disabled", Num(1), 1},   {"disabled", Num(0), 0},
        };
        for (const auto& w : writes) {
            a.Set(first, w.property, w.written);
            EXPECT_EQ(a.Get(first, w.property).val, w.read) << w.property;
            // An indexed read and an indexed write are each refused, and the value must survive
            // both.
            a.Read(first, w.property, 0);
            a.Set(first, w.property, Num(9), 0);
            EXPECT_EQ(a.Get(first, w.property).val, w.read) << w.property;
            // Taken hands over the collected errors and empties the list, which is why each pass
            // expects exactly two.
            EXPECT_EQ(a.Taken(), Errors(2, kNotArray)) << w.property;
        }
        // The first key now has frame 30.1, past the second key's 20, yet it still comes first.
        EXPECT_EQ(a.Objects(store, "keyframes"), (std::vector<QXObjectBase*>{first, second}));

        // The store's list: replaced whole, never one element.
        a.Set(store, "keyframes", ArrayOf({StructOf(second), StructOf(first)}));
        EXPECT_EQ(a.Objects(store, "keyframes"), (std::vector<QXObjectBase*>{second, first}));
        // Index 0 exists and index 2 is one past the end; both get the same refusal, so no element
        // write is accepted as an append either.
        a.Set(store, "keyframes", StructOf(first), 0);
        a.Set(store, "keyframes", StructOf(first), 2);
        // A value that is not an array is ignored without an error, so these four calls leave only
        // three texts.
        a.Set(store, "keyframes", Num(3));
        a.Read(store, "keyframes", 2);
        EXPECT_EQ(a.Taken(), (Errors{"Can't currently set an individual element of the keyframes property",
                                     "Can't currently set an individual element of the keyframes property",
                                     "trying to access index 2 from an array with 2 elements"}));
        EXPECT_EQ(a.Objects(store, "keyframes"), (std::vector<QXObjectBase*>{second, first}));

        // A sequence's message keyframes sit in a store of the same kind.
        EXPECT_EQ(Each(a, g.seq->m_messageEventKeyframes, "keyframes", "frame"), (std::vector<double>{10}));
        // Taken was emptied above, so this shows that reading the message store raised nothing.
        EXPECT_TRUE(a.Taken().empty());
    });
}

// The index of "channels" is a channel number, not a position, while reading it whole gives the
// data sorted by channel. The steps build on one another, so the map's content at each point
// depends on the writes before it.
TEST(KeyframeProperties, ChannelsAreReadAndWrittenByChannelNumber)
{
    WithGame([](Game& g, PropertyAccess& a) {
        KeyframeBase* keyframe = g.Keyframe("pic");
        CGraphicTrackKey* zero = g.Data<CGraphicTrackKey>("pic", 0);
        CGraphicTrackKey* three = g.Data<CGraphicTrackKey>("pic", 3);
        // Stored 3 then 0, read in channel order.
        EXPECT_EQ(a.Objects(keyframe, "channels"), (std::vector<QXObjectBase*>{zero, three}));
        EXPECT_EQ(Each(a, keyframe, "channels", "spriteIndex"), (std::vector<double>{4, 7}));
        // The map has only two entries, so index 3 can succeed only as a channel number.
        EXPECT_EQ(a.Get(keyframe, "channels", 3).pObj, three);
        // The second of two entries sits at position 1, but no data is on channel 1, so this is
        // refused.
        a.Read(keyframe, "channels", 1);
        EXPECT_EQ(a.Taken(), Errors{"Channel with index 1 not found in keyframe"});

        // Writing at a channel renumbers the data; a later one replaces it.
        auto* d = new CGraphicTrackKey();
        auto* e = new CGraphicTrackKey();
        a.Set(keyframe, "channels", StructOf(d), 7);
        // A new key takes the number it was stored under: d now says 7.
        EXPECT_EQ(a.Get(d, "channel").val, 7);
        EXPECT_EQ(a.Get(keyframe, "channels", 7).pObj, d);
        a.Set(keyframe, "channels", StructOf(e), 7);
        EXPECT_EQ(a.Get(keyframe, "channels", 7).pObj, e);
        // e took d's place on channel 7, so the list has three entries and d is no longer among
        // them.
        EXPECT_EQ(a.Objects(keyframe, "channels"), (std::vector<QXObjectBase*>{zero, three, e}));

        // "channel" renames the data only, not its place in the map.
        a.Set(zero, "channel", Num(5));
        EXPECT_EQ(a.Get(keyframe, "channels", 0).pObj, zero);
        EXPECT_EQ(a.Get(zero, "channel").val, 5);
        // The data now calls itself 5, but the map still has it under 0, so a lookup of 5 fails.
        a.Read(keyframe, "channels", 5);
        EXPECT_EQ(a.Taken(), Errors{"Channel with index 5 not found in keyframe"});

        // A whole array: each under its own channel, the later of two equal.
        auto* f = new CGraphicTrackKey();
        // f and d are both given channel 2 so that they collide in the array below.
        a.Set(f, "channel", Num(2));
        a.Set(d, "channel", Num(2));
        a.Set(keyframe, "channels", ArrayOf({StructOf(three), StructOf(f), StructOf(d)}));
        // Of the two on channel 2, d comes later and wins over f. The whole assignment also drops
        // what was there before: zero and e are gone, and the order is by channel, 2 then 3.
        EXPECT_EQ(a.Objects(keyframe, "channels"), (std::vector<QXObjectBase*>{d, three}));
        EXPECT_EQ(a.Get(keyframe, "channels", 2).pObj, d);

        // Refusals leave the map as it was. Data of another kind of key
        // would be read as graphic data, so it is refused like a non-key.
        auto* wrongKind = new CInstanceTrackKey();
        a.Set(keyframe, "channels", Num(1), 0);
        // A track is an object but not key data, so it is refused with the same text as a plain
        // number.
        a.Set(keyframe, "channels", StructOf(g.Track("pic")), 0);
        a.Set(keyframe, "channels", StructOf(wrongKind), 0);
        // Entry 0 is acceptable here, but one bad entry refuses the whole array. Had entries been
        // stored as they were checked, f would have replaced d on channel 2.
        a.Set(keyframe, "channels", ArrayOf({StructOf(f), Num(4)}));
        a.Set(keyframe, "channels", ArrayOf({StructOf(f), StructOf(wrongKind)}));
        a.Set(keyframe, "channels", Num(1));  // not an array: ignored
        EXPECT_EQ(a.Taken(), (Errors{"Parameter passed to channels property is not a keyframe channel",
                                     "Parameter passed to channels property is not a keyframe channel",
                                     "Parameter passed to channels property is not a keyframe channel",
                                     "Entry 1 in array passed to channels property is not an keyframe channel",
                                     "Entry 1 in array passed to channels property is not an keyframe channel"}));
        EXPECT_EQ(a.Objects(keyframe, "channels"), (std::vector<QXObjectBase*>{d, three}));
        // An empty array is a valid value and clears the map.
        a.Set(keyframe, "channels", ArrayOf({}));
        EXPECT_TRUE(a.Objects(keyframe, "channels").empty());
        EXPECT_TRUE(a.Taken().empty());
    });
}

// Each row checks the loaded value, writes one and reads it back. Read renders kind and value
// together, so the rows also fix the type a property answers with: the alignments are int32 while
// the other numeric fields are plain numbers.
TEST(KeyframeProperties, KeyDataFieldsAsLoadedAndWritten)
{
    WithGame([](Game& g, PropertyAccess& a) {
        // Rows run in order and share keys, so their order matters. wrapMode appears twice: the
        // first row turns the loaded 1 into 0, and the second starts from that 0 and shows 2 read
        // back as 1. Writes convert: -3.9 becomes -3, the text "12" becomes the number 12, and the
        // number 12 becomes a text.
        const struct {
            QXObjectBase* key;
            const char* property;
            std::string loaded;
            RValue written;
            std::string read;
        } fields[] = {
            {g.Data<CGraphicTrackKey>("pic"), "channel", "number 0", Num(-3.9), "number -3"},
            {g.Data<CGraphicTrackKey>("pic"), "spriteIndex", "number 4", Num(123456), "number 123456"},
            {g.Data<CInstanceTrackKey>("obj"), "objectIndex", "number 2", Num(-7), "number -7"},
            {g.Data<CParticleTrackKey>("fx"), "particleSystemIndex", "number 6", Num(40), "number 40"},
            {g.Data<CAudioTrackKey>("snd"), "soundIndex", "number 8", Num(1), "number 1"},
            {g.Data<CAudioTrackKey>("snd"), "emitterIndex", "number 9", Str("12"), "number 12"},
            {g.Data<CAudioTrackKey>("snd"), "playbackMode", "number 1", Num(77), "number 77"},
            {g.Data<CTextTrackKey>("txt"), "text", "string hi", Num(12), "string 12"},
            {g.Data<CTextTrackKey>("txt"), "wrap", "number 1", Num(0), "number 0"},
            {g.Data<CTextTrackKey>("txt"), "wrapMode", "number 1", Num(0), "number 0"},
            {g.Data<CTextTrackKey>("txt"), "wrapMode", "number 0", Num(2), "number 1"},
            {g.Data<CTextTrackKey>("txt"), "fontIndex", "number 5", Num(6), "number 6"},
            {g.Data<CTextTrackKey>("txt"), "origin", "number 2", Num(4), "number 4"},
            {g.Data<CTextTrackKey>("txt"), "alignmentH", "int32 2", Num(1), "int32 1"},
            {g.Data<CTextTrackKey>("txt"), "alignmentV", "int32 1", Num(2), "int32 2"},
            {g.Data<CSpriteFramesTrackKey>("frames"), "imageIndex", "number 11", Num(3), "number 3"},
            {g.Data<CBoolTrackKey>("flag"), "value", "number 1", Num(0.2), "number 0"},
            {g.Data<CStringTrackKey>("str"), "value", "string s", Str("longer text"), "string longer text"},
        };
        for (const auto& f : fields) {
            EXPECT_EQ(a.Read(f.key, f.property), f.loaded) << f.property;
            a.Set(f.key, f.property, f.written);
            EXPECT_EQ(a.Read(f.key, f.property), f.read) << f.property;
            // Both indexed accesses are refused; the write of 9 must leave the value as the row
            // set it.
            a.Read(f.key, f.property, 0);
            a.Set(f.key, f.property, Num(9), 0);
            EXPECT_EQ(a.Read(f.key, f.property), f.read) << f.property;
            EXPECT_EQ(a.Taken(), Errors(2, kNotArray)) << f.property;
        }
        // The alignment word: horizontal in bits 0-7, vertical in 8-15 on
        // write; the vertical read keeps the sign of the whole word.
        auto* text = g.Data<CTextTrackKey>("txt");
        // The table left horizontal at 1 and vertical at 2, which gives 2 * 256 + 1 = 0x0201.
        EXPECT_EQ(text->m_alignment, 0x0201);
        // Set directly, past the properties, so that all 32 bits are ones. Shifted right by 8 with
        // its sign, the word stays -1; masked to its low byte it is 255.
        text->m_alignment = -1;
        EXPECT_EQ(a.Read(text, "alignmentV"), "int32 -1");
        EXPECT_EQ(a.Read(text, "alignmentH"), "int32 255");
        a.Set(text, "alignmentV", Num(0x1203));
        // Only the low byte of 0x1203 is used: 0x03 goes to bits 8-15, the horizontal 0xFF stays,
        // and the bits above 15 are cleared.
        EXPECT_EQ(text->m_alignment, 0x03FF);
        a.Set(text, "alignmentH", Num(-2));
        // The low byte of -2 is 0xFE, and the vertical 0x03 is kept.
        EXPECT_EQ(text->m_alignment, 0x03FE);
        EXPECT_TRUE(a.Taken().empty());
    });
}

// "sequence" can be written as a sequence object or as an ID, and reads back as the object in both
// cases.
TEST(KeyframeProperties, NestedSequenceKey)
{
    WithGame([](Game& g, PropertyAccess& a) {
        auto* key = g.Data<CSequenceTrackKey>("nest");
        CSequence* inner = g_SequenceManager.GetSequenceFromID(0);
        EXPECT_EQ(a.Get(key, "sequence").pObj, inner);
        a.Set(key, "sequence", StructOf(g.seq));
        EXPECT_EQ(a.Get(key, "sequence").pObj, g.seq);
        a.Set(key, "sequence", Num(0));
        EXPECT_EQ(a.Get(key, "sequence").pObj, inner);
        // The game has two sequences, IDs 0 and 1, so 2 is the first ID past the end.
        for (double bad : {2.0, 5.0, -1.0}) a.Set(key, "sequence", Num(bad));
        EXPECT_EQ(a.Taken(), Errors(3, "Invalid sequence passed to sequence property of keyframe channel"));
        // The refused writes leave the ID from the last good one in place.
        EXPECT_EQ(key->m_sequence, 0);
        // An ID that names no sequence, put in past the property's check, reads as -1 instead of
        // an object.
        key->m_sequence = 9;
        EXPECT_EQ(a.Read(key, "sequence"), "number -1");
    });
}

// Array order is not byte order: index 0 is the top byte (alpha), 1 the lowest (red), 2 bits 8-15
// and 3 bits 16-23. Writing by index, as a whole array and as a number follow different rules, and
// the loop puts both spellings of the property through all three.
TEST(KeyframeProperties, ColourKeyArraysAndBytes)
{
    WithGame([](Game& g, PropertyAccess& a) {
        auto* key = g.Data<CColorTrackKey>("tint");
        CAnimCurve* curve = CurveTable_At(0);
        ASSERT_NE(curve, nullptr);
        for (const char* name : {"colour", "color"}) {
            // Resetting the word gives both spellings the same start, since the writes below leave
            // it changed.
            key->m_colour = 0xFF0000FFu;  // alpha and red full
            EXPECT_EQ(Numbers(a, key, name), (std::vector<double>{1, 1, 0, 0})) << name;
            EXPECT_EQ(a.Get(key, name, 1).val, 1) << name;
            // Writes at an index change one byte and keep the curve.
            a.Set(key, "curve", StructOf(static_cast<QXObjectBase*>(curve)));
            const struct {
                int32_t index;
                RValue value;
                // The whole word expected after the row. Rows accumulate: 0.5 at index 2 is 127.5,
                // cut to 0x7F, giving 0xFF007FFF, and the next row starts from there. Large values
                // end at 0xFF instead of wrapping, and -0.5 gives 0, but Int64 -1 is expected to
                // give 0xFF. 0.999 is 254.745, cut to 0xFE.
                uint32_t word;
            } bytes[] = {
                {2, Num(0.5), 0xFF007FFFu},   {3, Int64(300), 0xFFFF7FFFu}, {3, Num(-0.5), 0xFF007FFFu},
                {1, Int64(-1), 0xFF007FFFu},  {0, Num(0.2), 0x33007FFFu},   {1, Num(0.999), 0x33007FFEu},
                {1, Num(16843009.05), 0x33007FFFu},  // 255 times it passes 2 to the 32nd
                {1, Num(0.999), 0x33007FFEu},
            };
            for (const auto& b : bytes) {
                a.Set(key, name, b.value, b.index);
                EXPECT_EQ(key->m_colour, b.word) << name << " at " << b.index;
            }
            // Eight indexed writes later the curve is still attached, unlike after the whole
            // writes below.
            EXPECT_EQ(a.Get(key, "curve").pObj, static_cast<QXObjectBase*>(curve)) << name;
            // Each byte comes back divided by 255 in single precision, so the expected values pass
            // through float too. The word is 0x33007FFE here.
            EXPECT_EQ(Numbers(a, key, name),
                      (std::vector<double>{double(float(0x33 / 255.0)), double(float(0xFE / 255.0)),
                                           double(float(0x7F / 255.0)), 0}))
                << name;

            // A whole array: times 255, truncated, below 0 as 0, low byte.
            a.Set(key, name, ArrayOf({Num(1), Num(2), Num(0), Num(-1)}));
            // The second entry shows the wrap: 2 * 255 = 510 = 0x1FE, whose low byte is 0xFE. The
            // same oversize value written by index would not wrap.
            EXPECT_EQ(key->m_colour, 0xFF0000FEu) << name;
            // With no curve, the property reads as the number -1; replacing the whole colour has
            // dropped it.
            EXPECT_EQ(a.Read(key, "curve"), "number -1") << name;
            // A number is the colour word itself.
            a.Set(key, "curve", StructOf(static_cast<QXObjectBase*>(curve)));
            a.Set(key, name, Num(0x01020304));
            EXPECT_EQ(key->m_colour, 0x01020304u) << name;
            EXPECT_EQ(a.Read(key, "curve"), "number -1") << name;

            // Valid indexes are 0 to 3, so these are the nearest ones outside on each side. The
            // three-entry array is refused as well: all four components are needed.
            a.Set(key, name, Num(1), 4);
            a.Set(key, name, Num(1), -1);
            a.Set(key, name, ArrayOf({Num(1), Num(1), Num(1)}));
            // A read out of range gets the general array text, not the colour-specific one that a
            // write gets.
            a.Read(key, name, 4);
            EXPECT_EQ(a.Taken(),
                      (Errors{Formatted("Specified array index %d out of range trying to set colour track key value", 4),
                              Formatted("Specified array index %d out of range trying to set colour track key value", -1),
                              "Invalid array passed to color property",
                              "trying to access index 4 from an array with 4 elements"}))
                << name;
            // None of the refused writes touched the word.
            EXPECT_EQ(key->m_colour, 0x01020304u) << name;
        }
    });
}

// A key refers to a curve either by m_curveIndex into the table or by its own m_curve pointer.
// Writes choose between them, and reading "curve" gives the same kind of object for both.
TEST(KeyframeProperties, CurvesByTableIndexOrHeld)
{
    WithGame([](Game& g, PropertyAccess& a) {
        // Curves are handed over and compared as the base object pointer that a value's pObj is
        // checked against.
        auto asObject = [](CAnimCurve* c) { return static_cast<QXObjectBase*>(c); };
        CAnimCurve* shared = CurveTable_At(0);
        ASSERT_NE(shared, nullptr);
        auto* real = g.Data<CRealTrackKey>("alpha");
        EXPECT_EQ(a.Get(real, "curve").pObj, asObject(shared));  // as loaded
        EXPECT_EQ(a.Get(real, "value").val, 0.5);

        // The three curved key classes run through their common base, which shows that they share
        // one behaviour.
        for (CCurvedTrackKey* key : std::vector<CCurvedTrackKey*>{real, g.Data<CAudioEffectTrackKey>("fxa"),
                                                                  g.Data<CColorTrackKey>("tint")}) {
            const std::string kind = key->m_class;
            auto* own = new CAnimCurve();
            a.Set(key, "curve", StructOf(asObject(own)));
            EXPECT_EQ(a.Get(key, "curve").pObj, asObject(own)) << kind;
            // `own` is not in the curve table, so the key holds it by pointer and the index
            // becomes -1.
            EXPECT_EQ(key->m_curveIndex, -1) << kind;
            a.Set(key, "curve", StructOf(asObject(shared)));
            EXPECT_EQ(a.Get(key, "curve").pObj, asObject(shared)) << kind;
            // `shared` is in the table, so writing the object ends in an index and the pointer to
            // the earlier curve is cleared.
            EXPECT_EQ(key->m_curve, nullptr) << kind;
            a.Set(key, "curve", Num(0));
            EXPECT_EQ(a.Get(key, "curve").pObj, asObject(shared)) << kind;

            // The refused values are an index past the table, a negative index, a curve's name,
            // and an object that is not a curve. A curve cannot be chosen by name.
            for (RValue bad : {Num(7), Num(-1), Str("ac"), StructOf(g.Track("pic"))}) a.Set(key, "curve", bad);
            EXPECT_EQ(a.Taken(), Errors(4, "Invalid curve passed to curve property of keyframe channel")) << kind;
            // After the refusals, the curve set by index 0 is still in place.
            EXPECT_EQ(a.Get(key, "curve").pObj, asObject(shared)) << kind;
        }
        // A value written straight in drops the curve.
        for (CCurvedTrackKey* key : std::vector<CCurvedTrackKey*>{real, g.Data<CAudioEffectTrackKey>("fxa")}) {
            // Only the real and audio effect keys are looped here, as the colour key has no
            // "value" property. 3.25 is exact in binary, so the equality below is free of
            // rounding.
            a.Set(key, "value", Num(3.25));
            EXPECT_EQ(a.Get(key, "value").val, 3.25);
            EXPECT_EQ(a.Read(key, "curve"), "number -1");
        }
        EXPECT_TRUE(a.Taken().empty());
    });
}

// "events" is a list of texts that can be read by element, overwritten by element, extended by one
// at the end, or replaced whole.
TEST(KeyframeProperties, MessageEventTexts)
{
    WithGame([](Game& g, PropertyAccess& a) {
        KeyframeBase* keyframe = g.seq->m_messageEventKeyframes->KeyframeAt(0);
        auto* key = static_cast<Keyframe<CMessageEventKey>*>(keyframe)->m_channels->Find(0);
        // Find returns the address of the map's slot, so this has to hold before the dereference
        // on the next line.
        ASSERT_NE(key, nullptr);
        CMessageEventKey* events = *key;
        EXPECT_EQ(Texts(a, events, "events"), (std::vector<std::string>{"string hello", "string there"}));
        EXPECT_EQ(a.Read(events, "events", 1), "string there");

        // With two entries loaded, index 2 equals the size and therefore appends; index 0
        // overwrites.
        a.Set(events, "events", Str("appended"), 2);
        a.Set(events, "events", Str("first"), 0);
        EXPECT_EQ(events->m_events, (std::vector<std::string>{"first", "there", "appended"}));

        const char* badIndex = "Array index %d passed to events property is invalid\nYou can only overwrite an "
                               "existing entry or add a new one just following the existing entries";
        // Three entries exist now. Reading index 3 fails with its own text, while writing there
        // would append; a write at 4 would leave a gap and is refused.
        a.Read(events, "events", 3);
        a.Set(events, "events", Str("x"), 4);
        a.Set(events, "events", Str("x"), -1);
        a.Set(events, "events", Num(1), 0);
        // The first entry is a text, but the number after it refuses the whole array, so "a" is
        // not stored.
        a.Set(events, "events", ArrayOf({Str("a"), Num(2)}));
        a.Set(events, "events", Num(1));  // not an array: ignored
        EXPECT_EQ(a.Taken(), (Errors{"Trying to access entry 3 in an array with 3 elements", Formatted(badIndex, 4),
                                     Formatted(badIndex, -1), "Parameter passed to events property is not a string",
                                     "Entry 1 in array passed to events property is not a string"}));
        // Five refusals and one ignored write leave the list exactly as it was.
        EXPECT_EQ(events->m_events, (std::vector<std::string>{"first", "there", "appended"}));

        a.Set(events, "events", ArrayOf({Str("only")}));
        EXPECT_EQ(Texts(a, events, "events"), (std::vector<std::string>{"string only"}));
        // An empty array is accepted and clears the list.
        a.Set(events, "events", ArrayOf({}));
        EXPECT_TRUE(events->m_events.empty());
        EXPECT_TRUE(a.Taken().empty());
    });
}

} // namespace
