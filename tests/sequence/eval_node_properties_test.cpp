// The script properties of evaluation nodes in a running packed game, read
// and written through the shared prototype as game code does: the defaults,
// the transform writes that remake the local matrix (checked against a
// geometric model), the set-mask bits and animation flags each write
// leaves, the matrix and colour arrays with their refusals, the values only
// a track of one kind answers, the text layout and text effects that other
// kinds ignore, and the node tree.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/RValue.h"
#include "harness/GameHarness.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/TrackEval.h"
#include "support/BuiltinCaller.h"
#include "support/SeqPropertyAccess.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Num;
using testsupport::PropertyAccess;
using Errors = std::vector<std::string>;
constexpr char kNotArray[] = "trying to index a property which is not an array";

// Sequences get their ids in order of declaration: "inner" is 0 and "seq" is 1, and the tests look
// them up by these numbers. "seq" has one track of each kind the tests need. The tracks are empty,
// so the tests put results and nested sequences into the nodes by hand.
const char* const kGame = R"(
header { version 17; room_order 0 }
sequences {
  sequence "inner" { length 10 }
  sequence "seq" {
    length 60
    track graphic "pic" { }
    track audio "snd" { }
    track instance "obj" { }
    track particle "fx" { }
    track sequence "nest" { }
    track text "txt" { }
    track group "grp" { }
  }
}
rooms { room "rm" { size 16 16 } }
)";

// Tracks of the sequence by name, the nodes a test makes over them.
struct Nodes {
    CSequence* seq = nullptr;
    // Walks the sequence's linked list of tracks and gives null when no name matches.
    CSequenceBaseTrack* Track(const std::string& name) const
    {
        for (CSequenceBaseTrack* t = seq->m_firstTrack; t; t = t->m_next)
            if (t->m_name == name) return t;
        return nullptr;
    }
    // Each call makes a new node over the same track. Tests take a fresh one per case so that mask
    // bits, flags and values written in one case do not show up in the next.
    TrackEvalNode* Node(const std::string& track) const
    {
        auto* node = new TrackEvalNode();
        node->m_track = Track(track);
        return node;
    }
};

void WithNodes(const std::function<void(Nodes&, PropertyAccess&)>& body)
{
    solvane::harness::RunOptions options;
    options.frames = 2;
    // The checks live in a callback, so a run that never reached frame 1 would otherwise pass
    // without checking anything. The flag is set before the sequence lookup, so it tells a
    // callback that was not reached from a lookup that failed.
    bool ran = false;
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        ran = true;
        Nodes nodes;
        nodes.seq = g_SequenceManager.GetSequenceFromID(1);
        ASSERT_NE(nodes.seq, nullptr);
        PropertyAccess access;
        body(nodes, access);
    };
    auto run = solvane::harness::RunDescription(kGame, options);
    EXPECT_TRUE(run.Contains("Entering main loop.")) << run.log;
    EXPECT_TRUE(ran);
}

// The numbers of an array-valued property, in array order.
std::vector<double> Numbers(PropertyAccess& a, QXObjectBase* object, const char* name)
{
    RValue out = a.Get(object, name);
    std::vector<double> numbers;
    // A value that is not an array gives an empty vector, which then fails the caller's
    // comparison. The entries are read as plain numbers without a check of their kind.
    if (out.Kind() == VALUE_ARRAY)
        for (int32_t i = 0; i < Array_GetLength(out.pRefArray); ++i) numbers.push_back(Array_GetEntry(out.pRefArray, i)->val);
    // The read gave this function its own hold on the array, so it is let go once the numbers are
    // copied out.
    RELEASE_RValue(&out);
    return numbers;
}

// The cast comes before the shift because the masks use bits up to 47, and shifting a 32-bit int
// that far is undefined.
uint64_t Bit(int n) { return uint64_t(1) << n; }

// The local transform of a track in the row-vector convention: a point is
// moved by minus the origin, scaled, rotated by the angle (counter-clockwise
// on screen for y down) and moved to the position. Where the unit vectors
// and the origin go gives the matrix's rows.
std::vector<double> ModelMatrix(double px, double py, double sx, double sy, double degrees, double ox, double oy)
{
    const double a = degrees * M_PI / 180.0;
    // w is 1 for a point and 0 for a direction. With 0 the origin and the position drop out, so
    // the two axis rows carry scale and rotation only.
    auto map = [&](double x, double y, double w) {
        const double lx = (x - w * ox) * sx, ly = (y - w * oy) * sy;
        return std::vector<double>{lx * std::cos(a) + ly * std::sin(a) + w * px,
                                   -lx * std::sin(a) + ly * std::cos(a) + w * py};
    };
    // At 90 degrees with scale 1 the x axis maps to (0, -1), which is up on a screen with y down.
    // With an origin of (16, 0) and no rotation the zero point maps to (-16, 0).
    const auto ex = map(1, 0, 0), ey = map(0, 1, 0), o = map(0, 0, 1);
    // Position (10, 0) with scale 2 gives the rows 2 0 0 0, then 0 2 0 0, then 0 0 1 0, then 10 0
    // 0 1; the translation sits in elements 12 and 13.
    return {ex[0], ex[1], 0, 0, ey[0], ey[1], 0, 0, 0, 0, 1, 0, o[0], o[1], 0, 1};
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what)
{
    // The size is asserted first, so the loop cannot read past the end of the shorter list. The
    // tolerance covers the difference between the node's single precision and the model's doubles.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4) << what << " element " << i;
}

TEST(EvalNodeProperties, EveryPropertyIsOnThePrototype)
{
    WithNodes([](Nodes& n, PropertyAccess&) {
        TrackEvalNode* node = n.Node("pic");
        // The expected names are made std::string so that the text is compared and not two
        // pointers.
        EXPECT_EQ(node->m_class, std::string("SequenceEvalNode"));
        EXPECT_EQ(node->m_prototype->m_class, std::string("SequenceEvalNodePrototype"));
        // Colour properties are listed under both spellings, since each must be found under its
        // own name.
        for (const char* name :
             {"posx", "posy", "rotation", "scalex", "scaley", "xorigin", "yorigin", "gain", "pitch", "falloffRef",
              "falloffMax", "falloffFactor", "imageindex", "imagespeed", "matrix", "colormultiply", "colourmultiply",
              "coloradd", "colouradd", "spriteIndex", "emitterIndex", "soundIndex", "instanceID", "particleSystemID",
              "sequenceID", "sequence", "frameSizeX", "frameSizeY", "characterSpacing", "lineSpacing",
              "paragraphSpacing", "thickness", "coreColor", "coreColour", "glowStart", "glowEnd", "glowColor",
              "glowColour", "outlineDist", "outlineColor", "outlineColour", "shadowSoftness", "shadowOffsetX",
              "shadowOffsetY", "shadowColor", "shadowColour", "effectsEnabled", "glowEnabled", "outlineEnabled",
              "dropShadowEnabled", "track", "parent", "activeTracks"})
            EXPECT_NE(node->m_prototype->FindValue(name), nullptr) << name;
    });
}

TEST(EvalNodeProperties, NumberWritesSetTheirBitsAndFlags)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        const struct {
            const char* property;
            double fresh;  // a new node's value
            // Some properties share a bit: posx and posy both mark 14, scalex and scaley 15, and
            // the three falloff values 7. The two origins have a bit each, 46 and 47.
            int bit;
            // Only the origins and the two image values leave a flag: 1 and 2 for xorigin and
            // yorigin, 4 for imagespeed and 8 for imageindex. The other writes must leave the
            // flags at 0.
            uint8_t flags;
        } numbers[] = {
            {"posx", 0, 14, 0},          {"posy", 0, 14, 0},         {"rotation", 0, 8, 0},
            {"scalex", 1, 15, 0},        {"scaley", 1, 15, 0},       {"xorigin", 0, 46, 1},
            {"yorigin", 0, 47, 2},       {"gain", 1, 5, 0},          {"pitch", 1, 6, 0},
            {"falloffRef", 100, 7, 0},   {"falloffMax", 10000, 7, 0}, {"falloffFactor", 1, 7, 0},
            {"imageindex", 0, 18, 8},    {"imagespeed", 1, 17, 4},
        };
        for (const auto& w : numbers) {
            TrackEvalNode* node = n.Node("pic");
            EXPECT_EQ(a.Get(node, w.property).val, w.fresh) << w.property;
            a.Set(node, w.property, Num(0.1));
            // The value is held as a float, so what comes back is 0.1f widened to a double, which
            // is not equal to 0.1.
            EXPECT_EQ(a.Get(node, w.property).val, double(0.1f)) << w.property;
            // The whole mask is compared, so a write that also marked another property's bit would
            // fail. For posx the mask must be exactly 0x4000.
            EXPECT_EQ(node->m_eval.setMask, Bit(w.bit)) << w.property;
            EXPECT_EQ(node->m_eval.animFlags, w.flags) << w.property;
            // An index on a single value is refused and changes nothing.
            a.Read(node, w.property, 0);
            // Even index 0 is refused on a single value. The read and the write report the same
            // text, hence two equal errors.
            a.Set(node, w.property, Num(7), 0);
            EXPECT_EQ(a.Get(node, w.property).val, double(0.1f)) << w.property;
            EXPECT_EQ(a.Taken(), Errors(2, kNotArray)) << w.property;
        }
        // Until a transform or matrix write a new node's matrix is all zeros, not the identity.
        EXPECT_EQ(Numbers(a, n.Node("pic"), "matrix"), std::vector<double>(16, 0.0));
    });
}

TEST(EvalNodeProperties, TransformWritesRemakeTheLocalMatrix)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        // Each row: the parameters written in turn, then the whole transform.
        const struct {
            double px, py, sx, sy, degrees, ox, oy;
        } cases[] = {
            {10, 0, 2, 2, 0, 0, 0}, {0, 0, 1, 1, 90, 0, 0}, {0, 0, 1, 1, 0, 16, 0},
            {10, -4, 2, 3, 30, 5, 7}, {-3.5, 8, -1, 0.5, -135, -2, 9},
        };
        // The cases go from a single effect each to all parameters mixed, with a negative scale
        // and a negative angle in the last.
        for (const auto& c : cases) {
            TrackEvalNode* node = n.Node("pic");
            const std::pair<const char*, double> writes[] = {{"posx", c.px},      {"posy", c.py},    {"scalex", c.sx},
                                                             {"scaley", c.sy},    {"rotation", c.degrees},
                                                             {"xorigin", c.ox},   {"yorigin", c.oy}};
            // Each write remakes the matrix from all the values held at that moment, so the
            // comparison after the last write sees the complete transform.
            for (const auto& [property, value] : writes) a.Set(node, property, Num(value));
            ExpectNear(Numbers(a, node, "matrix"), ModelMatrix(c.px, c.py, c.sx, c.sy, c.degrees, c.ox, c.oy),
                       "rotation " + std::to_string(c.degrees));
            // Several cases write a value the node already holds, such as posx 0 on a new node.
            // The bit must be set all the same, because a write marks its property even if the
            // number stays equal.
            EXPECT_EQ(node->m_eval.setMask, Bit(8) | Bit(14) | Bit(15) | Bit(46) | Bit(47));
            // 3 is flag 1 from xorigin together with flag 2 from yorigin.
            EXPECT_EQ(node->m_eval.animFlags, 3);
        }
        // A single write composes with the values already held.
        TrackEvalNode* node = n.Node("pic");
        // The scale is put straight into the fields, which does not remake the matrix. The posx
        // write that follows must pick it up, giving 2 on the diagonal and 10 in element 12.
        node->m_eval.scalex = node->m_eval.scaley = 2;
        a.Set(node, "posx", Num(10));
        ExpectNear(Numbers(a, node, "matrix"), ModelMatrix(10, 0, 2, 2, 0, 0, 0), "posx over scale 2");
        EXPECT_TRUE(a.Taken().empty());
    });
}

TEST(EvalNodeProperties, MatrixWritesKeepTheParameters)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        TrackEvalNode* node = n.Node("pic");
        a.Set(node, "posx", Num(4));
        a.Set(node, "rotation", Num(45));
        // The two writes above set their own bits, so the mask is cleared to show just what the
        // matrix write marks.
        node->m_eval.setMask = 0;
        std::vector<RValue> items;
        std::vector<double> written;
        for (int i = 0; i < 16; ++i) {
            // The steps of one half, from -3 to 4.5, are exact in single precision, so the result
            // can be compared with == and without a tolerance.
            items.push_back(Num(i * 0.5 - 3));
            written.push_back(i * 0.5 - 3);
        }
        a.Set(node, "matrix", ArrayOf(items));
        EXPECT_EQ(Numbers(a, node, "matrix"), written);
        // 0xC100 is bits 8, 14 and 15, the ones that rotation, position and scale writes use. The
        // origin bits 46 and 47 stay clear.
        EXPECT_EQ(node->m_eval.setMask, 0xC100u);
        // The position and rotation values are not worked out again from the new matrix, so after
        // such a write they need not agree with it.
        EXPECT_EQ(a.Get(node, "posx").val, 4);
        EXPECT_EQ(a.Get(node, "rotation").val, 45);
        // Element 13 held 13 * 0.5 - 3 = 3.5 and becomes 9; the expected list is changed with it,
        // because the refusals below are checked against the updated matrix.
        a.Set(node, "matrix", Num(9), 13);
        written[13] = 9;
        EXPECT_EQ(a.Get(node, "matrix", 13).val, 9);

        // Refusals, each leaving the matrix as it was.
        a.Set(node, "matrix", ArrayOf(std::vector<RValue>(15, Num(1))));
        a.Set(node, "matrix", ArrayOf(std::vector<RValue>(17, Num(1))));
        a.Set(node, "matrix", Num(1));
        a.Set(node, "matrix", Num(1), 16);
        a.Set(node, "matrix", Num(1), -1);
        // The range is checked for reads as well, with a text that differs from that of writes in
        // its first letter only.
        a.Read(node, "matrix", 16);
        a.Read(node, "matrix", -1);
        EXPECT_EQ(a.Taken(), (Errors{"Invalid array passed to matrix property", "Invalid array passed to matrix property",
                                     "Invalid array passed to matrix property",
                                     "Trying to access index 16 from an array with 16 elements",
                                     "Trying to access index -1 from an array with 16 elements",
                                     "trying to access index 16 from an array with 16 elements",
                                     "trying to access index -1 from an array with 16 elements"}));
        EXPECT_EQ(Numbers(a, node, "matrix"), written);
    });
}

TEST(EvalNodeProperties, ColourArraysShowAlphaFirst)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        const struct {
            const char* property;
            // Both spellings of a property report under this one name, which uses the American
            // form.
            const char* arrayName;  // in the refusal's text
            double fresh;
            int bit;
        } colours[] = {
            {"colormultiply", "colorMultiply", 1, 10}, {"colourmultiply", "colorMultiply", 1, 10},
            {"coloradd", "colorAdd", 0, 9},            {"colouradd", "colorAdd", 0, 9},
        };
        for (const auto& c : colours) {
            TrackEvalNode* node = n.Node("pic");
            // Points into the node itself, so it shows every later write directly, in the order of
            // storage and not in the order scripts see.
            const float* rgba = c.bit == 10 ? node->m_eval.colormultiply : node->m_eval.coloradd;
            EXPECT_EQ(Numbers(a, node, c.property), std::vector<double>(4, c.fresh)) << c.property;
            // A colour word: red in the low byte, alpha in the top one.
            a.Set(node, c.property, Num(0x000000FF));
            // Scripts see alpha, red, green, blue. The word 0xFF has a full red byte and an alpha
            // byte of 0, so it reads 0, 1, 0, 0.
            EXPECT_EQ(Numbers(a, node, c.property), (std::vector<double>{0, 1, 0, 0})) << c.property;
            EXPECT_EQ(node->m_eval.setMask, Bit(c.bit));
            // Four different bytes show the order: alpha 0x7F, blue 0x40, green 0x20 and red 0x10.
            // Each is divided by 255 in single precision, which the expected values repeat.
            a.Set(node, c.property, Num(double(0x7F402010)));
            EXPECT_EQ(Numbers(a, node, c.property),
                      (std::vector<double>{double(0x7F / 255.0f), double(0x10 / 255.0f), double(0x20 / 255.0f),
                                           double(0x40 / 255.0f)}))
                << c.property;
            // Array values are kept as given, without clamping: 2 and -1 come back unchanged.
            // Alpha, first in the script's array, is stored last.
            a.Set(node, c.property, ArrayOf({Num(0.25), Num(2), Num(-1), Num(0.5)}));
            EXPECT_EQ(Numbers(a, node, c.property), (std::vector<double>{0.25, 2, -1, 0.5})) << c.property;
            // What the drawing reads: red, green, blue, alpha.
            EXPECT_EQ((std::vector<float>{rgba[0], rgba[1], rgba[2], rgba[3]}),
                      (std::vector<float>{2, -1, 0.5, 0.25}))
                << c.property;
            // Script index 2 is green, which is stored at rgba[1]. Indexes 1 to 3 lie one place
            // lower in storage, and index 0 goes to rgba[3].
            a.Set(node, c.property, Num(0.75), 2);
            EXPECT_EQ(a.Get(node, c.property, 2).val, 0.75) << c.property;
            EXPECT_EQ(rgba[1], 0.75f) << c.property;

            a.Set(node, c.property, ArrayOf({Num(1), Num(1), Num(1)}));
            a.Set(node, c.property, Num(1), 4);
            a.Set(node, c.property, Num(1), -1);
            a.Read(node, c.property, 4);
            EXPECT_EQ(a.Taken(), (Errors{std::string("Invalid array passed to ") + c.arrayName + " property",
                                         "Trying to access index 4 from an array with 4 elements",
                                         "Trying to access index -1 from an array with 4 elements",
                                         "trying to access index 4 from an array with 4 elements"}))
                << c.property;
            // Shows that none of the refused writes got through: only the accepted change of index
            // 2 to 0.75 differs from the array written before.
            EXPECT_EQ(Numbers(a, node, c.property), (std::vector<double>{0.25, 2, 0.75, 0.5})) << c.property;
        }
    });
}

TEST(EvalNodeProperties, KindValuesAnswerOnlyOnTheirTracks)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        CSequence* inner = g_SequenceManager.GetSequenceFromID(0);
        // Results as each kind's evaluation leaves them.
        const struct {
            const char* property;
            const char* track;
            // The kinds share these three slots. Sprite, emitter and particle system are read from
            // slot 0, the sound from slot 1 and the sequence id from slot 2.
            int32_t results[3];
            double read;
        } kinds[] = {
            {"spriteIndex", "pic", {7, 0, 0}, 7},      {"emitterIndex", "snd", {3, 9, 0}, 3},
            {"soundIndex", "snd", {3, 9, 0}, 9},       {"particleSystemID", "fx", {12, 0, 0}, 12},
            {"sequenceID", "nest", {0, 0, 4}, 4},
        };
        for (const auto& k : kinds) {
            for (const char* track : {k.track, "grp", "txt"}) {
                TrackEvalNode* node = n.Node(track);
                // The other tracks' nodes get the same results, so a -1 from them comes from the
                // kind of the track and not from an empty slot.
                for (int i = 0; i < 3; ++i) node->m_eval.results[i] = k.results[i];
                // This compares pointers, not text. It works because the first name in the list is
                // k.track itself, and no row has "grp" or "txt" as its own track.
                EXPECT_EQ(a.Get(node, k.property).val, track == k.track ? k.read : -1) << k.property << " " << track;
            }
        }
        // A node without a track has no kind to match, so it answers -1 even with a result in slot
        // 0.
        TrackEvalNode* untracked = new TrackEvalNode();
        untracked->m_eval.results[0] = 7;
        EXPECT_EQ(a.Get(untracked, "spriteIndex").val, -1);

        // An instance: a reference, noone without one or on another kind.
        const auto instanceRef = [](int32_t id) { return testsupport::Shown(testsupport::Ref(REF_INSTANCE, id)); };
        TrackEvalNode* obj = n.Node("obj");
        obj->m_eval.results[0] = 100005;
        EXPECT_EQ(a.Read(obj, "instanceID"), instanceRef(100005));
        TrackEvalNode* pic = n.Node("pic");
        pic->m_eval.results[0] = 100005;
        EXPECT_EQ(a.Read(pic, "instanceID"), instanceRef(-4));
        // A result of -1 means there is no instance, and it must read as noone, not as a reference
        // to id -1.
        obj->m_eval.results[0] = -1;
        EXPECT_EQ(a.Read(obj, "instanceID"), instanceRef(-4));

        // A nested sequence: the object, -1 without one.
        TrackEvalNode* nest = n.Node("nest");
        EXPECT_EQ(a.Read(nest, "sequence"), "number -1");
        nest->m_eval.SetNestedSequence(inner);
        EXPECT_EQ(a.Get(nest, "sequence").pObj, inner);
        // The sequence is stored in the picture's node as well, yet reads -1 there, so the kind of
        // the track decides and not the stored pointer.
        pic->m_eval.SetNestedSequence(inner);
        EXPECT_EQ(a.Read(pic, "sequence"), "number -1");
        EXPECT_TRUE(a.Taken().empty());

        // Read-only, and not arrays.
        for (const char* property : {"spriteIndex", "instanceID", "sequence", "track", "parent"}) {
            // The write has no index and the read has one, so each meets its own refusal. The
            // sprite and instance properties do not belong to this node's kind, but the same
            // errors come back.
            a.Set(nest, property, testsupport::Num(1));
            a.Read(nest, property, 0);
            EXPECT_EQ(a.Taken(), (Errors{"Unable to set property", kNotArray})) << property;
        }
        EXPECT_EQ(a.Get(nest, "sequence").pObj, inner);
    });
}

TEST(EvalNodeProperties, TextLayoutAndEffectsOnTextNodesOnly)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        const struct {
            const char* property;
            double textFresh;  // what a new text node reads
            // On other kinds the five layout values read -1, while the thickness, the effect
            // values and the switches read 0.
            double otherRead;  // what any other node reads
            int bit;           // -1: the switches mark nothing
        } numbers[] = {
            {"frameSizeX", 0, -1, 20},     {"frameSizeY", 0, -1, 20},    {"characterSpacing", 0, -1, 21},
            {"lineSpacing", 0, -1, 22},    {"paragraphSpacing", 0, -1, 23}, {"thickness", 0, 0, 24},
            {"glowStart", 0, 0, 26},       {"glowEnd", 32, 0, 27},       {"outlineDist", 1, 0, 29},
            {"shadowSoftness", 0, 0, 31},  {"shadowOffsetX", 0, 0, 32},  {"shadowOffsetY", 0, 0, 32},
            {"effectsEnabled", 0, 0, -1},  {"glowEnabled", 0, 0, -1},    {"outlineEnabled", 0, 0, -1},
            {"dropShadowEnabled", 0, 0, -1},
        };
        for (const auto& p : numbers) {
            TrackEvalNode* text = n.Node("txt");
            TrackEvalNode* other = n.Node("pic");
            EXPECT_EQ(a.Get(text, p.property).val, p.textFresh) << p.property;
            a.Set(text, p.property, Num(3));
            // The switches come back as 1 after a 3 is written, so they hold on or off and not the
            // number. The other values return the 3 itself.
            EXPECT_EQ(a.Get(text, p.property).val, p.bit < 0 ? 1 : 3) << p.property;
            // The check for a negative bit also keeps Bit from being called with -1, a shift that
            // would be undefined.
            EXPECT_EQ(text->m_eval.setMask, p.bit < 0 ? 0 : Bit(p.bit)) << p.property;
            // The write to another kind is dropped without an error: the value read afterwards is
            // still the default and no bit is marked.
            a.Set(other, p.property, Num(5));
            EXPECT_EQ(a.Get(other, p.property).val, p.otherRead) << p.property;
            EXPECT_EQ(other->m_eval.setMask, 0u) << p.property;
            // An index is refused even on a node whose kind ignores the property. A count of
            // exactly one error also shows that the plain reads and writes before it reported
            // nothing.
            a.Set(other, p.property, Num(5), 1);
            EXPECT_EQ(a.Taken(), Errors(1, kNotArray)) << p.property;
        }
        // Each effect write changes its own field only.
        TrackEvalNode* text = n.Node("txt");
        a.Set(text, "glowEnd", Num(3));
        EXPECT_EQ(a.Get(text, "glowStart").val, 0);
        EXPECT_EQ(a.Get(text, "glowEnd").val, 3);
        // The stored field is checked next to the property, so a getter and setter that agreed on
        // the wrong field would still fail.
        EXPECT_EQ(text->m_eval.text.glowEnd, 3.0f);
        EXPECT_TRUE(a.Taken().empty());
    });
}

TEST(EvalNodeProperties, TextEffectColours)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        const struct {
            const char* property;
            const char* spelledColor;
            // Alpha comes first here too: the core and the glow start as opaque white, the outline
            // and the shadow as opaque black.
            std::vector<double> fresh;
            int bit;
        } colours[] = {
            {"coreColour", "coreColor", {1, 1, 1, 1}, 25},
            {"glowColour", "glowColor", {1, 1, 1, 1}, 28},
            {"outlineColour", "outlineColor", {1, 0, 0, 0}, 30},
            {"shadowColour", "shadowColor", {1, 0, 0, 0}, 33},
        };
        for (const auto& c : colours) {
            for (const char* name : {c.property, c.spelledColor}) {
                TrackEvalNode* text = n.Node("txt");
                TrackEvalNode* other = n.Node("pic");
                EXPECT_EQ(Numbers(a, text, name), c.fresh) << name;
                // Another kind reads zero for all four entries, alpha included, which differs from
                // the opaque colours of a new text node.
                EXPECT_EQ(Numbers(a, other, name), std::vector<double>(4, 0)) << name;
                // An index far out of range reads 0 here and reports nothing; an error would show
                // up in the exact list of three checked further down.
                EXPECT_EQ(a.Get(other, name, 9).val, 0) << name;

                // A word: its alpha byte becomes the alpha.
                a.Set(text, name, Num(double(0x33CC8040u)));
                EXPECT_EQ(Numbers(a, text, name), (std::vector<double>{double(0x33 / 255.0f), 0x40 / 255.0,
                                                                       0x80 / 255.0, 0xCC / 255.0}))
                    << name;
                EXPECT_EQ(text->m_eval.setMask, Bit(c.bit)) << name;
                // An array: the alpha as it is, the others times 255,
                // truncated, below 0 as 0, the low byte kept.
                a.Set(text, name, ArrayOf({Num(0.5), Num(0.5), Num(-0.2), Num(2)}));
                EXPECT_EQ(Numbers(a, text, name), (std::vector<double>{0.5, 127 / 255.0, 0, 254 / 255.0})) << name;
                // An index: alpha as it is, a channel times 255 in its byte.
                a.Set(text, name, Num(0.25), 0);
                // Index 3 is blue, so 1 becomes the byte 255 and reads back as 1. Red and green
                // keep the 127 and 0 from the array write.
                a.Set(text, name, Num(1), 3);
                EXPECT_EQ(Numbers(a, text, name), (std::vector<double>{0.25, 127 / 255.0, 0, 1})) << name;

                a.Set(text, name, ArrayOf({Num(1), Num(1)}));
                a.Set(text, name, Num(1), 4);
                a.Read(text, name, 4);
                // The text names colorMultiply for all four effect colours, whichever property was
                // written.
                EXPECT_EQ(a.Taken(), (Errors{"Invalid array passed to colorMultiply property",
                                             "Trying to access index 4 from an array with 4 elements",
                                             "trying to access index 4 from an array with 4 elements"}))
                    << name;
                EXPECT_EQ(Numbers(a, text, name), (std::vector<double>{0.25, 127 / 255.0, 0, 1})) << name;

                // Any write to another kind's node, even at a bad index, is ignored.
                a.Set(other, name, Num(1), 9);
                a.Set(other, name, ArrayOf({Num(1)}));
                a.Set(other, name, Num(0));
                EXPECT_TRUE(a.Taken().empty()) << name;
                EXPECT_EQ(other->m_eval.setMask, 0u) << name;
                EXPECT_EQ(Numbers(a, other, name), std::vector<double>(4, 0)) << name;
            }
        }
    });
}

TEST(EvalNodeProperties, TrackParentAndChildren)
{
    WithNodes([](Nodes& n, PropertyAccess& a) {
        TrackEvalNode* top = n.Node("grp");
        TrackEvalNode* first = n.Node("pic");
        TrackEvalNode* second = n.Node("txt");
        // The tree is linked by hand: the parent holds its first child, siblings follow through
        // m_next, and each child points back to its parent. All three links are needed for the
        // reads below.
        top->m_activeTracks = first;
        first->m_next = second;
        first->m_parent = second->m_parent = top;
        EXPECT_EQ(a.Get(top, "track").pObj, n.Track("grp"));
        // A node at the top has no parent and reads the number -1, the same answer that a node
        // without a track gives for its track.
        EXPECT_EQ(a.Read(top, "parent"), "number -1");
        EXPECT_EQ(a.Get(second, "parent").pObj, top);
        // The children come in the order of the sibling chain. A node without children gives an
        // empty list, not -1.
        EXPECT_EQ(a.Objects(top, "activeTracks"), (std::vector<QXObjectBase*>{first, second}));
        EXPECT_TRUE(a.Objects(first, "activeTracks").empty());
        EXPECT_EQ(a.Get(top, "activeTracks", 1).pObj, second);
        EXPECT_EQ(a.Read(new TrackEvalNode(), "track"), "number -1");
        // With two children, index 2 is one past the end and is refused. This list cannot be
        // written at all, so unlike the lists of a curve nothing can be appended there.
        a.Read(top, "activeTracks", 2);
        a.Set(top, "activeTracks", Num(1));
        EXPECT_EQ(a.Taken(), (Errors{"trying to access index 2 from an array with 2 elements",
                                     "Unable to set property"}));
        // The head of the chain is compared directly, to show that the refused write did not
        // detach the children.
        EXPECT_EQ(top->m_activeTracks, first);
    });
}

} // namespace
