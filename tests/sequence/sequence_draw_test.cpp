// Sequence elements drawn by the room's layer pass on software GL. Each
// scene gives the element's sequence instance a play head and a tree of
// evaluation nodes built here from the tracks (EvaluateTrack and
// MultiplyTrackMatrix), holds the instance still, and reads the next frame
// back: every pixel is judged against a model of where the tracks put
// their sprites, written in the test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "harness/GameHarness.h"
#include "object/Instance.h"
#include "object/InstanceIdTable.h"
#include "object/RoomLink.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SequenceTracks.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackMatrix.h"
#include "support/SquarePages.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

constexpr int kRoom = 64;

using testsupport::Rgb;
using testsupport::kBlack;
using testsupport::kRed;
using testsupport::kGreen;
using testsupport::kBlue;
using testsupport::kWhite;

// Sprites: 0 black, 1 red, 2 "rgb" (frames red, green, blue; 30 frames a
// second), 3 white, 4 green, 5 blue, 6 red in nine slices. Sequences by
// index:
//   0 "solo": one red graphic track;
//   1 "three": red, green and blue graphic tracks;
//   2 "anim": the rgb sprite under keys [0, 8), [10, 20) stretched, [20, 30);
//   3 "inner": the rgb sprite, played at 60 frames a second;
//   4 "outer": "inner" under a key [2.5, 7.5);
//   5 "self": a red track and a sequence track that names "self";
//   6 "clip": a clip mask (white mask, red subject), then a green track;
//   7 "inst": an instance track making "obj"; 8 "twice": "inst" twice;
//   9 "pale": one white graphic track; 10 "spark": a particle track;
//   11 "sliced": the red sprite 6 with nine-slice drawing on; 12 "words": a
//   text track showing "H" in font "f", a solid white 8 x 8 glyph.
std::string Game()
{
    return R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 8 8 label black; page 0 8 0 8 8 label red; page 0 16 0 8 8 label green
                page 0 24 0 8 8 label blue; page 0 32 0 8 8 label white }
textures { texture { raw 40 8 )" +
           testsupport::SquaresPageHex({kBlack, kRed, kGreen, kBlue, kWhite}) + R"( } }
sprites {
  sprite "black" { size 8 8; frame black }
  sprite "red" { size 8 8; frame red }
  sprite "rgb" { size 8 8; frame red green blue }
  sprite "white" { size 8 8; frame white }
  sprite "green" { size 8 8; frame green }
  sprite "blue" { size 8 8; frame blue }
  sprite "slice" { size 8 8; frame red; nine_slice 2 2 2 2 on }
}
fonts { font "f" { size 8; page white; glyph "H" 0 0 8 8 8 0 0 } }
objects { object "obj" { sprite 4; visible on } }
sequences {
  sequence "solo" { length 60; track graphic "a" { key 0 60 { channel 0 1 } } }
  sequence "three" { length 60
    track graphic "r" { key 0 60 { channel 0 1 } }
    track graphic "g" { key 0 60 { channel 0 4 } }
    track graphic "b" { key 0 60 { channel 0 5 } }
  }
  sequence "anim" { length 30
    track graphic "f" { key 0 8 { channel 0 2 }; key 10 5 { stretch; channel 0 2 }; key 20 10 { channel 0 2 } }
  }
  sequence "inner" { length 10; speed 60; track graphic "f" { key 0 10 { channel 0 2 } } }
  sequence "outer" { length 20; track sequence "n" { key 2.5 5 { channel 0 3 } } }
  sequence "self" { length 60
    track graphic "a" { key 0 60 { channel 0 1 } }
    track sequence "again" { key 0 60 { channel 0 5 } }
  }
  sequence "clip" { length 60
    track clip_mask "c" {
      track clip_mask_mask "m" { track graphic "mg" { key 0 60 { channel 0 3 } } }
      track clip_mask_subject "s" { track graphic "sg" { key 0 60 { channel 0 1 } } }
    }
    track graphic "after" { key 0 60 { channel 0 4 } }
  }
  sequence "inst" { length 60; track instance "i" { key 0 60 { channel 0 0 } } }
  sequence "twice" { length 60
    track sequence "p" { key 0 60 { channel 0 7 } }
    track sequence "q" { key 0 60 { channel 0 7 } }
  }
  sequence "pale" { length 60; track graphic "w" { key 0 60 { channel 0 3 } } }
  sequence "spark" { length 60; track particle "p" { key 0 60 { channel 0 0 } } }
  sequence "sliced" { length 60; track graphic "s" { key 0 60 { channel 0 6 } } }
  sequence "words" { length 60; track text "t" { key 0 60 { channel 0 "H" 0 0 0 0 0 } } }
}
rooms { room "rm" { size 64 64
  layer "Seq" { id 1; depth 100; sequence { name "el"; sequence 0 } }
  layer "Back" { id 2; depth 300; background { visible on; sprite 0; stretch on } }
} }
)";
}

// Where a track node places its content: MultiplyTrackMatrix's arguments.
struct Place {
    float x = 0, y = 0, sx = 1, sy = 1, rot = 0, ox = 0, oy = 0;
};

// A node for a track: its parameter sub-tracks evaluated at head, its
// transform from place.
TrackEvalNode* Node(CSequenceBaseTrack* track, float head, float length, const Place& p,
                    std::vector<TrackEvalNode*> children = {})
{
    auto* node = new TrackEvalNode();
    node->m_track = track;
    track->EvaluateTrack(head, length, node->m_eval, 0xFFFFFFFFu);
    qxMatrix::Identity(&node->m_eval.matrix);
    MultiplyTrackMatrix(node->m_eval.matrix, p.x, p.y, p.sx, p.sy, p.rot, p.ox, p.oy);
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->m_parent = node;
        if (i + 1 < children.size()) children[i]->m_next = children[i + 1];
    }
    node->m_activeTracks = children.empty() ? nullptr : children[0];
    return node;
}

TrackEvalNode* Chain(std::vector<TrackEvalNode*> nodes)
{
    for (size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i]->m_next = nodes[i + 1];
    return nodes.empty() ? nullptr : nodes[0];
}

// The nodes of a sibling list in its order, as make gives them (null: the
// track has none).
TrackEvalNode* Nodes(CSequenceBaseTrack* first, const std::function<TrackEvalNode*(CSequenceBaseTrack*)>& make)
{
    std::vector<TrackEvalNode*> nodes;
    for (CSequenceBaseTrack* track = first; track; track = track->m_next)
        if (TrackEvalNode* node = make(track)) nodes.push_back(node);
    return Chain(nodes);
}

bool Is(const CSequenceBaseTrack* track, const char* name) { return track->m_name == name; }

// The collector learns of the references the scene stored (the instance
// may already have been marked in a cycle under way).
void MarkStored(QXObjectBase* holder, TrackEvalNode* node)
{
    for (; node; holder = node, node = node->m_next) {
        DeterminePotentialRoot(holder, node);
        MarkStored(node, node->m_activeTracks);
    }
}

struct Scene {
    std::string name;
    // Plays a sequence on the element and gives it its nodes.
    std::function<void(CLayerSequenceElement*, CSequenceInstance*)> setup;
    // The colour expected at a pixel centre, or false where the model
    // leaves the pixel too close to an edge to say.
    std::function<bool(float x, float y, Rgb& expected)> model;
};

CLayerSequenceElement* TheElement()
{
    CLayer* layer = CLayerManager::GetLayerFromName(g_RunningRoom, "Seq");
    for (CLayerElementBase* e = layer ? layer->m_elements.m_pFirst : nullptr; e; e = e->m_next)
        if (auto* s = ElementAs<CLayerSequenceElement>(e)) return s;
    return nullptr;
}

// The element plays sequence index from head on, held still: paused with
// its instances set up, so that no step moves it or rebuilds its nodes.
CSequenceInstance* Play(CLayerSequenceElement* element, int32_t index, float head, float last)
{
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
    instance->m_sequence = index;
    instance->m_headPosition = head;
    instance->m_lastHeadPosition = last;
    instance->m_headDirection = 1.0f;
    instance->m_paused = true;
    instance->m_instancesSetUp = true;
    element->m_dirtyFlags = 0;
    element->m_x = 0, element->m_y = 0, element->m_angle = 0, element->m_xscale = 1, element->m_yscale = 1;
    element->m_blend = 0xFFFFFF;
    element->m_alpha = 1;
    return instance;
}

CSequence* Seq(int32_t index) { return g_SequenceManager.GetSequenceFromID(index); }

// Runs the scenes, one per frame, and reports every pixel that differs
// from its model by more than one step of a channel.
void RunScenes(const std::vector<Scene>& scenes)
{
    std::vector<std::string> failures;
    size_t judged = 0;
    bool graphics = true;
    solvane::harness::RunOptions options;
    options.frames = int64_t(scenes.size()) + 2;
    options.afterTick = [&](int64_t frame) {
        if (!graphics || !RoomLink_HasRoom()) return;
        if (!Graphics::Initialised() || !GR_Surface_Exists(g_Run.applicationSurface)) {
            graphics = false;
            return;
        }
        const size_t shown = size_t(frame) - 2;
        if (frame >= 2 && shown < scenes.size()) {
            const Scene& scene = scenes[shown];
            uint8_t* pixels = GR_Surface_Screenshot_Part(g_Run.applicationSurface, 0, 0, kRoom, kRoom);
            ASSERT_NE(pixels, nullptr);
            int wrong = 0;
            for (int y = 0; y < kRoom; ++y)
                for (int x = 0; x < kRoom; ++x) {
                    Rgb want;
                    if (!scene.model(float(x) + 0.5f, float(y) + 0.5f, want)) continue;
                    ++judged;
                    const uint8_t* at = pixels + 4 * (y * kRoom + x);
                    if (std::abs(at[0] - want.r) <= 1 && std::abs(at[1] - want.g) <= 1 &&
                        std::abs(at[2] - want.b) <= 1)
                        continue;
                    if (wrong++ < 4) {
                        char buf[200];
                        std::snprintf(buf, sizeof buf, "%s: (%d, %d) is %d %d %d, expected %d %d %d",
                                      scene.name.c_str(), x, y, at[0], at[1], at[2], want.r, want.g, want.b);
                        failures.emplace_back(buf);
                    }
                }
            if (wrong > 4) failures.push_back(scene.name + ": " + std::to_string(wrong) + " pixels wrong");
            MemoryManager::Free(pixels);
        }
        const size_t next = size_t(frame) - 1;
        if (next < scenes.size()) {
            CLayerSequenceElement* element = TheElement();
            ASSERT_NE(element, nullptr);
            ASSERT_NE(g_SequenceManager.GetInstanceFromID(element->m_instanceIndex), nullptr);
            CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(element->m_instanceIndex);
            scenes[next].setup(element, instance);
            MarkStored(instance, instance->m_activeTracks);
        }
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    ASSERT_TRUE(graphics) << "no EGL device or no application surface\n" << run.log;
    EXPECT_GT(judged, 0u);
    for (const std::string& f : failures) ADD_FAILURE() << f;
}

// The model of an affine placement: room point -> the point of an 8 x 8
// sprite it shows, undoing each step in reverse. A rotation by a degrees
// takes (x, y) to (x cos a + y sin a, -x sin a + y cos a): y grows downwards
// and positive angles turn anticlockwise on screen.
struct Affine {
    float sx = 1, sy = 1, rot = 0, tx = 0, ty = 0, ox = 0, oy = 0;  // (p - o) * s, turned, + t
    void Undo(float& x, float& y) const
    {
        x -= tx, y -= ty;
        const double a = double(rot) * 3.14159265358979 / 180.0;
        const double c = std::cos(a), s = std::sin(a);
        const double ux = x * c - y * s, uy = x * s + y * c;
        x = float(ux / sx) + ox, y = float(uy / sy) + oy;
    }
};

// Inside an 8 x 8 square (true) or outside (false), unless within a
// quarter of a texel of its border, when it says nothing.
bool InSquare(float x, float y, bool& inside)
{
    const float edge = std::fmin(std::fmin(std::fabs(x), std::fabs(x - 8)), std::fmin(std::fabs(y), std::fabs(y - 8)));
    const bool within = x > 0 && x < 8 && y > 0 && y < 8;
    if (edge < 0.3f && (within || (x > -0.3f && x < 8.3f && y > -0.3f && y < 8.3f))) return false;
    inside = within;
    return true;
}

// Squares drawn in order (later ones over earlier ones), each through its
// chain of placements from the sprite outwards, over black.
struct Square {
    std::vector<Affine> chain;
    Rgb colour;
};
std::function<bool(float, float, Rgb&)> Squares(std::vector<Square> squares)
{
    return [squares](float x, float y, Rgb& want) {
        want = kBlack;
        for (const Square& sq : squares) {
            float u = x, v = y;
            for (auto it = sq.chain.rbegin(); it != sq.chain.rend(); ++it) it->Undo(u, v);
            bool inside = false;
            if (!InSquare(u, v, inside)) return false;
            if (inside) want = sq.colour;
        }
        return true;
    };
}

Affine Shift(float x, float y) { return Affine{1, 1, 0, x, y, 0, 0}; }

TEST(SequenceDraw, TracksArePlacedByTheirNodesTheSequenceOriginAndTheElement)
{
    struct Case {
        const char* name;
        float ex, ey, angle, exs, eys;  // the element
        float sox, soy;                 // the sequence's origin
        Place node;
    };
    const Case cases[] = {
        {"untouched element", 0, 0, 0, 1, 1, 0, 0, {}},
        {"origin alone", 0, 0, 0, 1, 1, -20, -12, {}},
        {"moved node, origin, moved element", 40, 20, 0, 1, 1, 4, 4, {10, 6}},
        {"turned and scaled", 32, 30, 90, 2, 1, 2, 3, {5, 1, 1.5f, 1, 30, 4, 4}},
        {"negative scale", 30, 34, -45, -1.5f, 2, -3, 0, {2, -4, 2, -1, 0, 1, 2}},
    };
    std::vector<Scene> scenes;
    for (const Case& c : cases) {
        Scene s;
        s.name = c.name;
        s.setup = [c](CLayerSequenceElement* element, CSequenceInstance* instance) {
            Play(element, 0, 5, 5);
            element->m_x = c.ex, element->m_y = c.ey, element->m_angle = c.angle;
            element->m_xscale = c.exs, element->m_yscale = c.eys;
            CSequence* solo = Seq(0);
            solo->m_xorigin = c.sox, solo->m_yorigin = c.soy;
            instance->m_activeTracks = Node(solo->m_firstTrack, 5, solo->m_length, c.node);
        };
        // Sprite -> node -> minus the origin -> element scale and turn -> element position.
        const Affine node{c.node.sx, c.node.sy, c.node.rot, c.node.x, c.node.y, c.node.ox, c.node.oy};
        const Affine origin = Shift(-c.sox, -c.soy);
        const Affine element{c.exs, c.eys, c.angle, c.ex, c.ey, 0, 0};
        s.model = Squares({{{node, origin, element}, kRed}});
        scenes.push_back(s);
    }
    RunScenes(scenes);
}

TEST(SequenceDraw, TrackColourIsTheNodeColourTimesTheElementBlend)
{
    Scene s;
    s.name = "tinted";
    s.setup = [](CLayerSequenceElement* element, CSequenceInstance* instance) {
        Play(element, 9, 5, 5);
        element->m_blend = 0xFF80FF;  // red 255, green 128, blue 255
        CSequence* pale = Seq(9);
        TrackEvalNode* node = Node(pale->m_firstTrack, 5, pale->m_length, {8, 8, 2, 2});
        const float multiply[4] = {1, 0.5f, 0, 1}, add[4] = {0, 0, 0.25f, 0};
        for (int i = 0; i < 4; ++i) node->m_eval.colormultiply[i] = multiply[i], node->m_eval.coloradd[i] = add[i];
        instance->m_activeTracks = node;
    };
    // White texels tinted (1 + 0) x 255, (0.5 + 0) x 128, (0 + 0.25) x 255
    // truncated: 255, 64, 63.
    s.model = Squares({{{Affine{2, 2, 0, 8, 8, 0, 0}}, Rgb{255, 64, 63}}});
    RunScenes({s});
}

TEST(SequenceDraw, HiddenTracksUseTheirNodeAndDisabledTracksHaveNone)
{
    // Tracks red, green, blue, each node 16 pixels right of the one before.
    // Were a hidden track's node not used, or a node used for a disabled
    // track, the tracks after it would take the wrong nodes.
    struct Case {
        const char* name;
        int hidden, disabled;  // track index, -1 none
        std::vector<Square> shown;
    };
    const std::vector<Case> cases = {
        {"all shown", -1, -1, {{{Shift(0, 8)}, kRed}, {{Shift(16, 8)}, kGreen}, {{Shift(32, 8)}, kBlue}}},
        {"green hidden", 1, -1, {{{Shift(0, 8)}, kRed}, {{Shift(32, 8)}, kBlue}}},
        {"green disabled", -1, 1, {{{Shift(0, 8)}, kRed}, {{Shift(32, 8)}, kBlue}}},
    };
    std::vector<Scene> scenes;
    for (const Case& c : cases) {
        Scene s;
        s.name = c.name;
        s.setup = [c](CLayerSequenceElement* element, CSequenceInstance* instance) {
            Play(element, 1, 5, 5);
            const char* names[3] = {"r", "g", "b"};
            instance->m_activeTracks = Nodes(Seq(1)->m_firstTrack, [&](CSequenceBaseTrack* track) -> TrackEvalNode* {
                for (int i = 0; i < 3; ++i) {
                    if (!Is(track, names[i])) continue;
                    track->setVisible(i != c.hidden);
                    track->setEnabled(i != c.disabled);
                    return i == c.disabled ? nullptr : Node(track, 5, 60, {16.0f * float(i), 8});
                }
                return nullptr;
            });
        };
        s.model = Squares(c.shown);
        scenes.push_back(s);
    }
    RunScenes(scenes);
}

// The frame of the rgb sprite a graphic key shows: its key's elapsed time,
// held within the key, at one sprite frame per sequence frame.
TEST(SequenceDraw, GraphicKeysPickTheSpriteFrame)
{
    struct Case {
        const char* name;
        float head;
        int frame;  // -1: nothing drawn
        float imageIndex = -1;  // the node's image index, when given
        float spriteSpeed = 30;
    };
    const Case cases[] = {
        {"first key", 4, 1},
        {"between keys", 9, -1},
        {"stretched key", 12, 2},
        // A stretched key holds until one frame before the next key.
        {"stretched key's end", 19.5f, 0},
        {"ordinary key", 23.5f, 0},
        // The last key ends exactly at the sequence's end.
        {"at the end", 30, 1},
        {"image index given", 4, 2, 2.7f},
        {"image index past the last frame", 4, 2, 9},
        // Backwards through the frames: -1 is the last frame.
        {"negative speed", 21, 2, -1, -30},
    };
    std::vector<Scene> scenes;
    for (const Case& c : cases) {
        Scene s;
        s.name = c.name;
        s.setup = [c](CLayerSequenceElement* element, CSequenceInstance* instance) {
            Play(element, 2, c.head, c.head);
            Sprite_Data(2)->m_playbackSpeed = c.spriteSpeed;
            CSequence* anim = Seq(2);
            TrackEvalNode* node = Node(anim->m_firstTrack, c.head, anim->m_length, {20, 20});
            if (c.imageIndex >= 0) {
                node->m_eval.imageindex = c.imageIndex;
                node->m_eval.animFlags |= kTrackEvalImageIndexGiven;
            }
            instance->m_activeTracks = node;
        };
        const Rgb frames[] = {kRed, kGreen, kBlue};
        std::vector<Square> shown;
        if (c.frame >= 0) shown.push_back({{Shift(20, 20)}, frames[c.frame]});
        s.model = Squares(shown);
        scenes.push_back(s);
    }
    RunScenes(scenes);
}

// The rgb sprite given a sequence of its own: frame 2 over [0, 4), frame 0
// over [4, 8), frame 1 over [8, 12), looping. "anim" shows the sprite from
// 20 for 10 frames; the sprite's sequence runs at its speed over the speed
// of "anim" (30), or undivided when "anim" has a speed of 0.
TEST(SequenceDraw, ASpriteWithItsOwnSequenceShowsTheFrameItsKeysGive)
{
    struct Case {
        const char* name;
        float head, spriteSequenceSpeed, animSpeed;
        int frame;
    };
    const Case cases[] = {
        {"first key", 22, 30, 30, 2},
        {"second key", 25, 30, 30, 0},
        {"twice as fast", 25, 60, 30, 1},
        {"looped", 27, 60, 30, 2},  // 14 frames in: 2 into the second round
        {"playing speed of 0", 21, 60, 0, 2},  // 60 frames in: the start of a round
    };
    std::vector<Scene> scenes;
    for (const Case& c : cases) {
        Scene s;
        s.name = c.name;
        s.setup = [c](CLayerSequenceElement* element, CSequenceInstance* instance) {
            Play(element, 2, c.head, c.head);
            CSprite* rgb = Sprite_Data(2);
            if (!rgb->m_sequence) {
                auto* own = new CSpriteSequence();
                own->length = 12;
                const int shown[3] = {2, 0, 1};
                for (int i = 0; i < 3; ++i) {
                    auto* key = new CSpriteFramesTrackKey();
                    key->m_imageIndex = shown[i];
                    auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
                    channels->Insert(0, key);
                    own->frames->AddKeyframe(false, false, std::move(channels), 4.0f * float(i), 4.0f);
                }
                rgb->m_sequence = own;
                rgb->m_sequenceFree = SpriteSequence_Free;
            }
            static_cast<CSpriteSequence*>(rgb->m_sequence)->playbackSpeed = c.spriteSequenceSpeed;
            CSequence* anim = Seq(2);
            anim->m_playbackSpeed = c.animSpeed;
            instance->m_activeTracks = Node(anim->m_firstTrack, c.head, anim->m_length, {20, 20});
        };
        const Rgb frames[] = {kRed, kGreen, kBlue};
        s.model = Squares({{{Shift(20, 20)}, frames[c.frame]}});
        scenes.push_back(s);
    }
    RunScenes(scenes);
}

// A particle system the sequence made is kept under the path that names
// its track twice; the track's node places and tints it.
TEST(SequenceDraw, ParticleSystemsAreFoundByTheirPathAndDrawnAtTheNode)
{
    Scene s;
    s.name = "particles";
    s.setup = [](CLayerSequenceElement* element, CSequenceInstance* instance) {
        Play(element, 10, 5, 5);
        CSequence* spark = Seq(10);
        const int32_t type = ParticleType_Create();
        ParticleType_Sprite(type, 3, false, false, false);
        const int32_t system = ParticleSystem_Create(1, false, -1);
        ASSERT_GE(system, 0);
        ParticleSystem_AutomaticDraw(system, false);
        ParticleSystem_AutomaticUpdate(system, false);
        ParticleSystem_Particles_Create(system, 4, 6, type, 1);
        {
            SeqStackEntry path(spark), track(spark->m_firstTrack), again(spark->m_firstTrack);
            instance->m_particleMap.Insert(SeqStack::Snapshot(), ParticleSlot{nullptr, system});
        }
        TrackEvalNode* node = Node(spark->m_firstTrack, 5, spark->m_length, {20, 10});
        node->m_eval.colormultiply[2] = 0;  // the white sprite tinted yellow
        instance->m_activeTracks = node;
    };
    s.model = Squares({{{Shift(24, 16)}, Rgb{255, 255, 0}}});
    RunScenes({s});
}

// A nine-slice sprite takes the track's scale as its own size (the world
// matrix keeps only the turn): a solid sprite fills the scaled rectangle
// once, not scaled twice.
TEST(SequenceDraw, NineSliceSpritesTakeTheTrackScaleAsTheirSize)
{
    const Place places[] = {{8, 8, 3, 2}, {40, 10, 3, 2, 90}, {10, 40, 1, 1}};
    std::vector<Scene> scenes;
    for (const Place& p : places) {
        Scene s;
        s.name = "nine-slice at " + std::to_string(int(p.x)) + ", " + std::to_string(int(p.y));
        s.setup = [p](CLayerSequenceElement* element, CSequenceInstance* instance) {
            Play(element, 11, 5, 5);
            instance->m_activeTracks = Node(Seq(11)->m_firstTrack, 5, 60, p);
        };
        s.model = Squares({{{Affine{p.sx, p.sy, p.rot, p.x, p.y, 0, 0}}, kRed}});
        scenes.push_back(s);
    }
    RunScenes(scenes);
}

TEST(SequenceDraw, TextTracksDrawTheirTextAtTheNode)
{
    Scene s;
    s.name = "text";
    s.setup = [](CLayerSequenceElement* element, CSequenceInstance* instance) {
        Play(element, 12, 5, 5);
        element->m_blend = 0x00FFFF;  // red and green: the white glyphs show yellow
        CSequence* words = Seq(12);
        instance->m_activeTracks = Node(words->m_firstTrack, 5, words->m_length, {20, 30});
    };
    // The glyph, 8 x 8, at the node's position; where the font puts it
    // within a pixel of that is the font's business, so the pixels near its
    // border are not judged.
    s.model = [](float x, float y, Rgb& want) {
        const float u = x - 20, v = y - 30;
        const bool inside = u > 1.5f && u < 6.5f && v > 1.5f && v < 6.5f;
        const bool outside = u < -2 || u > 10 || v < -2 || v > 10;
        if (!inside && !outside) return false;
        want = inside ? Rgb{255, 255, 0} : kBlack;
        return true;
    };
    RunScenes({s});
}

// "outer" plays "inner" from 2.5 for 5 frames; "inner" runs twice as fast,
// and its rgb sprite at 30 frames a second half as fast as "inner": one
// sprite frame per frame of "outer".
TEST(SequenceDraw, NestedSequencesDrawAtTheirLocalTime)
{
    struct Case {
        const char* name;
        float head;
        int frame;  // -1: nothing drawn
    };
    const Case cases[] = {
        {"one frame in", 3.5f, 1},
        {"two frames in", 5, 2},
        {"three frames in", 6, 0},
        // The head is truncated before it is compared with the key.
        {"truncated head before the key", 2.7f, -1},
        {"past the key", 8, -1},
    };
    std::vector<Scene> scenes;
    for (const Case& c : cases) {
        Scene s;
        s.name = c.name;
        s.setup = [c](CLayerSequenceElement* element, CSequenceInstance* instance) {
            Play(element, 4, c.head, c.head);
            CSequence* outer = Seq(4);
            CSequence* inner = Seq(3);
            TrackEvalNode* child = Node(inner->m_firstTrack, 0, inner->m_length, {2, 4});
            instance->m_activeTracks = Node(outer->m_firstTrack, c.head, outer->m_length, {20, 16}, {child});
        };
        const Rgb frames[] = {kRed, kGreen, kBlue};
        std::vector<Square> shown;
        if (c.frame >= 0) shown.push_back({{Shift(2, 4), Shift(20, 16)}, frames[c.frame]});
        s.model = Squares(shown);
        scenes.push_back(s);
    }
    RunScenes(scenes);
}

TEST(SequenceDraw, ASequenceThatContainsItselfIsDrawnOnce)
{
    Scene s;
    s.name = "self";
    s.setup = [](CLayerSequenceElement* element, CSequenceInstance* instance) {
        Play(element, 5, 5, 5);
        // Nodes as deep as a walk that went in three times would make.
        TrackEvalNode* below = nullptr;
        for (int level = 0; level < 3; ++level) {
            TrackEvalNode* inner = below;
            below = Nodes(Seq(5)->m_firstTrack, [&](CSequenceBaseTrack* track) {
                if (Is(track, "a")) return Node(track, 5, 60, level == 2 ? Place{4, 20} : Place{});
                return Node(track, 5, 60, {16, 0}, inner ? std::vector<TrackEvalNode*>{inner} : std::vector<TrackEvalNode*>{});
            });
        }
        instance->m_activeTracks = below;
    };
    s.model = Squares({{{Shift(4, 20)}, kRed}});
    RunScenes({s});
}

TEST(SequenceDraw, AClipMaskShowsTheSubjectOnlyWhereTheMaskIs)
{
    Scene s;
    s.name = "clip";
    s.setup = [](CLayerSequenceElement* element, CSequenceInstance* instance) {
        Play(element, 6, 5, 5);
        instance->m_activeTracks = Nodes(Seq(6)->m_firstTrack, [](CSequenceBaseTrack* track) {
            if (Is(track, "after")) return Node(track, 5, 60, {40, 40});
            return Node(track, 5, 60, {}, {Nodes(track->m_firstChild, [](CSequenceBaseTrack* part) {
                            const bool mask = Is(part, "m");
                            const Place inside = mask ? Place{12, 14, 1.5f, 1.5f} : Place{4, 4, 3, 3};
                            return Node(part, 5, 60, {}, {Node(part->m_firstChild, 5, 60, inside)});
                        })});
        });
    };
    // The red subject covers (4, 4) to (28, 28), the white mask (12, 14) to
    // (24, 26): red only where both are, the mask itself never shows; the
    // green track after the clip mask draws as usual.
    s.model = [](float x, float y, Rgb& want) {
        bool inMask = false, inSubject = false, inAfter = false;
        const Affine mask{1.5f, 1.5f, 0, 12, 14, 0, 0}, subject{3, 3, 0, 4, 4, 0, 0};
        float mx = x, my = y, sx = x, sy = y, ax = x - 40, ay = y - 40;
        mask.Undo(mx, my);
        subject.Undo(sx, sy);
        if (!InSquare(mx, my, inMask) || !InSquare(sx, sy, inSubject) || !InSquare(ax, ay, inAfter)) return false;
        want = inAfter ? kGreen : inMask && inSubject ? kRed : kBlack;
        return true;
    };
    RunScenes({s});
}

TEST(SequenceDraw, InstancesMadeUnderTwoPathsAreEachDrawnOnce)
{
    Scene s;
    s.name = "instances";
    s.setup = [](CLayerSequenceElement* element, CSequenceInstance* instance) {
        Play(element, 8, 5, 5);
        CSequence* twice = Seq(8);
        CSequence* inst = Seq(7);
        {
            SeqStackEntry path(twice);
            instance->SetupInstances(twice->m_firstTrack, -1, -1, 1);
        }
        // Each made instance at its own place, half transparent, drawn by
        // the sequence (the layer's instance drawer passes them over).
        const float places[2][2] = {{8, 40}, {40, 8}};
        int placed = 0;
        for (auto& e : instance->m_instanceMap) {
            CInstance* made = CInstance::ms_ID2Instance.Find(e.v.instanceId);
            ASSERT_NE(made, nullptr);
            ASSERT_LT(placed, 2);
            made->SetPosition(places[placed][0], places[placed][1]);
            made->SetImageAlpha(0.5f);
            made->m_InstanceFlags |= INSTANCE_SEQUENCE_MARK | INSTANCE_DRAWN_BY_SEQUENCE;
            ++placed;
        }
        ASSERT_EQ(placed, 2);
        // The nodes sit far away: instances draw at their room positions.
        auto nested = [&](CSequenceBaseTrack* track) {
            return Node(track, 5, 60, {30, 30}, {Node(inst->m_firstTrack, 5, 60, {30, 30})});
        };
        instance->m_activeTracks = Chain({nested(twice->m_firstTrack), nested(twice->m_firstTrack->m_next)});
    };
    // Green at half alpha over black, once: 128 (twice would give 191).
    const Rgb half{0, 128, 0};
    s.model = Squares({{{Shift(8, 40)}, half}, {{Shift(40, 8)}, half}});
    RunScenes({s});
}

} // namespace
