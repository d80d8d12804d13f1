// Sequence events in a running packed game: the message and moment
// keyframes a play head passed, collected in travel order (once, looping,
// backwards, bouncing) and dispatched with their event data maps to the
// room's running sequences and to every broadcast listener; the sequences'
// own event methods at the step's stages; and a sprite's own messages.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/Room.h"
#include "runner/LifeGame.h"
#include "sequence/SequenceEvents.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/SpriteSequence.h"
#include "sequence/TrackEval.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "vm/FunctionTable.h"
#include "vm/MethodValues.h"

namespace {

using lifetest::Entry;
using lifetest::Lines;
using lifetest::SayPlain;

// Assembly that appends the event data map's value for key to the string
// on the stack, with a space before it.
std::string AppendEventValue(const char* key)
{
    return std::string("push.s \" \"; conv.s.v; add.v.v; push.s \"") + key +
           "\"; conv.s.v; pushbuiltin event_data; call ds_map_find_value, 2; call string, 1; add.v.v\n";
}

// Prints "> WHO message event_type element_id" from the current event data.
std::string SayEvent(const std::string& who)
{
    return "push.s \"> " + who + "\"; conv.s.v\n" + AppendEventValue("message") + AppendEventValue("event_type") +
           AppendEventValue("element_id") + "call show_debug_message, 1; popnull.v\n";
}

// Prints "> TEXT" followed by the element id of the sequence instance the
// code runs on.
std::string SayElement(const std::string& text)
{
    return "push.s \"> " + text + " \"; conv.s.v; push.v self.elementID; call string, 1; add.v.v; "
           "call show_debug_message, 1; popnull.v\n";
}

// "looper" (sequence 0) plays on element "a", "other" (sequence 1) on
// element "b"; the listener instance hears every broadcast.
const std::string kGame = R"(
header { version 17; room_order 0 }
scripts {
  script "a_hear" code "a_hear"; script "b_hear" code "b_hear"
  script "a_begin" code "a_begin"; script "a_step" code "a_step"; script "a_end" code "a_end"
  script "b_create" code "b_create"; script "b_destroy" code "b_destroy"; script "b_clean" code "b_clean"
  script "b_step" code "b_step"; script "b_begin" code "b_begin"; script "b_end" code "b_end"
  script "b_async" code "b_async"; script "m_one" code "m_one"; script "m_late" code "m_late"
}
code {
)" + Entry("a_hear", SayEvent("A")) + Entry("b_hear", SayEvent("B")) + Entry("obj_hear", SayEvent("obj")) +
                          Entry("a_begin", SayPlain("A begin")) + Entry("a_step", SayPlain("A step")) +
                          Entry("a_end", SayPlain("A end")) + Entry("b_create", SayPlain("B create")) +
                          Entry("b_destroy", SayPlain("B destroy")) + Entry("b_clean", SayPlain("B clean_up")) +
                          Entry("b_step", SayPlain("B step")) + Entry("b_begin", SayPlain("B begin")) +
                          Entry("b_end", SayPlain("B end")) + Entry("b_async", SayPlain("B async")) +
                          Entry("m_one", SayElement("moment one on")) + Entry("m_late", SayElement("moment late on")) +
                          R"(
}
objects { object "listener" { event other 76 "obj_hear" } }
sequences {
  sequence "looper" { loop 1; speed 1; speed_type 1; length 60
    message 1 0 { channel 0 "one" }
    message 30 0 { channel 0 "mid" }
    message 59 0 { channel 0 "late" "later" "latest" }
    moment 1 0 { channel 0 1 "m_one" }
    moment 59 0 { channel 0 1 "m_late" }
    event 3 "a_step"; event 4 "a_begin"; event 5 "a_end"
  }
  sequence "other" { length 10
    event 0 "b_create"; event 1 "b_destroy"; event 2 "b_clean"; event 3 "b_step"; event 4 "b_begin"
    event 5 "b_end"; event 6 "b_async"
  }
  sequence "bouncer" { loop 2; speed 1; speed_type 1; length 10
    message 8.8 0 { channel 0 "up" }
    message 9.6 0 { channel 0 "top" }
  }
}
rooms { room "rm" { size 16 16
  instance { object 0; id 100001 }; creation_order 100001
  layer "Things" { id 3; depth 0; instances 100001 }
  layer "Seq" { id 4; depth 10; sequence { name "a"; sequence 0 }; sequence { name "b"; sequence 1 } }
} }
)";

CLayerSequenceElement* ElementNamed(const char* name)
{
    for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
        for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_type == kElementSequence && e->m_name && std::string(e->m_name) == name)
                return static_cast<CLayerSequenceElement*>(e);
    return nullptr;
}

CSequenceInstance* InstanceOf(const char* elementName)
{
    CLayerSequenceElement* e = ElementNamed(elementName);
    return e ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

// Binds the script function as the sequence's broadcast method, as game
// code does by assigning a method to the sequence's variable.
void BindBroadcast(int32_t sequence, const char* function)
{
    int index = -1;
    ASSERT_TRUE(Code_Function_Find(function, &index)) << function;
    RValue pair[2];
    SetObject(&pair[0], nullptr);
    SetReal(&pair[1], double(index));
    RValue method;
    SetUndefined(&method);
    F_Method(method, nullptr, nullptr, 2, pair);
    g_SequenceManager.GetSequenceFromID(sequence)->Add("event_broadcast_message", method, 0);
}

// The texts of the pending message keyframes, in list order, "|" between
// keyframes.
std::string PendingTexts(const SeqMessageEvent* list, int32_t count)
{
    std::string out;
    for (int32_t i = 0; i < count; ++i) {
        auto* keyframe = dynamic_cast<Keyframe<CMessageEventKey>*>(list[i].keyframe);
        if (!out.empty()) out += "|";
        if (!keyframe) continue;
        for (const std::string& text : keyframe->m_channels->begin()->v->m_events) out += text + " ";
        out += std::to_string(list[i].id);
    }
    return out;
}

// Runs the game; body runs once after the first frame, with the room up.
solvane::harness::RunResult RunWith(const std::string& game, int frames, const std::function<void()>& body)
{
    bool ran = false;
    auto run = lifetest::Run(game, frames, {}, [&](int64_t frame) {
        if (frame != 1 || ran) return;
        ran = true;
        DebugConsoleOutput("> body\n");
        body();
        DebugConsoleOutput("> body done\n");
    });
    EXPECT_TRUE(ran) << run.log;
    return run;
}

// The transcript lines between the body's markers.
Lines BodyLines(const solvane::harness::RunResult& run)
{
    const Lines all = lifetest::Transcript(run);
    Lines out;
    bool in = false;
    for (const std::string& line : all) {
        if (line == "body done") break;
        if (in) out.push_back(line);
        if (line == "body") in = true;
    }
    return out;
}

TEST(SequenceEvents, MessagesPassedAreCollectedOnceInTravelOrder)
{
    RunWith(kGame, 2, [] {
        CSequenceInstance* si = InstanceOf("a");
        ASSERT_NE(si, nullptr);
        CSequence* looper = g_SequenceManager.GetSequenceFromID(0);
        CSequence* bouncer = g_SequenceManager.GetSequenceFromID(2);
        // Keys: "one" at 1, "mid" at 30, the three texts at 59 of a
        // 60-frame loop; "up" at 8.8 and "top" at 9.6 of a 10-frame ping-pong.
        const struct {
            CSequence* sequence;
            float last, head, direction, speedScale;
            bool wrapped;
            const char* pending;
        } cases[] = {
            {looper, 0.5f, 31, 1, 1, false, "one 7|mid 7"},
            {looper, 58, 2, 1, 1, false, "late later latest 7|one 7"},       // wrapped at the end
            {looper, 31, 0.5f, -1, 1, false, "mid 7|one 7"},                 // backwards
            {looper, 31, 0.5f, 1, -1, false, "mid 7|one 7"},                 // backwards by the scale
            {looper, 2, 58, -1, 1, false, "one 7|late later latest 7"},      // wrapped at the start
            {looper, 10, 12, 1, 1, true, "mid 7|late later latest 7|one 7"},  // wrapped a whole turn
            {looper, 29, 30, 1, 1, false, ""},                               // reaching a key ...
            {looper, 30, 31, 1, 1, false, "mid 7"},                          // ... passes it once
            {looper, 30, 30, 1, 1, false, ""},                               // standing still
            {bouncer, 8.5f, 9.2f, -1, 1, false, "up 7|top 7|top 7"},         // bounced at the end
            {bouncer, 9.7f, 9.65f, -1, 1, false, ""},                        // small steps down
        };
        for (const auto& c : cases) {
            si->m_lastHeadPosition = c.last;
            si->m_headPosition = c.head;
            si->m_headDirection = c.direction;
            si->m_speedScale = c.speedScale;
            si->m_wrappedThisStep = c.wrapped;
            numMessageEvents = 0;
            HandleMessageEvents(si, c.sequence, 7, 60.0);
            EXPECT_EQ(PendingTexts(pMessageEvents, numMessageEvents), c.pending)
                << c.sequence->m_name << " " << c.last << " -> " << c.head;
        }
        numMessageEvents = 0;
    });
}

TEST(SequenceEvents, EachTextIsBroadcastToRunningSequencesThenListenersWithItsMap)
{
    const auto run = RunWith(kGame, 2, [] {
        BindBroadcast(0, "a_hear");
        BindBroadcast(1, "b_hear");
        CSequenceInstance* si = InstanceOf("a");
        ASSERT_NE(si, nullptr);
        si->m_lastHeadPosition = 58;
        si->m_headPosition = 2;
        si->m_headDirection = 1;
        numMessageEvents = 0;
        HandleMessageEvents(si, g_SequenceManager.GetSequenceFromID(0), 41, 60.0);
        ProcessMessageEvents();
        // A paused sequence hears nothing; the list stays until emptied.
        InstanceOf("b")->m_paused = true;
        DebugConsoleOutput("> again\n");
        ProcessMessageEvents();
        numMessageEvents = 0;
        ProcessMessageEvents();
        DebugConsoleOutput("> event_data %d\n", g_EventDataMap);
    });
    Lines expected;
    for (const char* text : {"late", "later", "latest", "one"})
        for (const char* who : {"A", "B", "obj"}) expected.push_back(std::string(who) + " " + text + " sequence event 41");
    expected.push_back("again");
    for (const char* text : {"late", "later", "latest", "one"})
        for (const char* who : {"A", "obj"}) expected.push_back(std::string(who) + " " + text + " sequence event 41");
    expected.push_back("event_data -1");
    EXPECT_EQ(BodyLines(run), expected) << run.log;
    EXPECT_FALSE(run.Contains("map that has already been destroyed")) << run.log;
}

TEST(SequenceEvents, MomentsCallTheirMethodOnTheInstanceInTravelOrder)
{
    const auto run = RunWith(kGame, 2, [] {
        CSequenceInstance* si = InstanceOf("a");
        ASSERT_NE(si, nullptr);
        CSequence* looper = g_SequenceManager.GetSequenceFromID(0);
        si->m_lastHeadPosition = 58;
        si->m_headPosition = 2;
        si->m_headDirection = 1;
        numMomentEvents = 0;
        HandleMomentEvents(si, looper, 60.0);
        ProcessMomentEvents();
        // Backwards over the same keys, after one was unbound: it is passed over.
        RValue none;
        SetReal(&none, -1);
        looper->m_momentKeyframes->At(0)->m_channels->begin()->v->Add("event", none, 0);
        si->m_lastHeadPosition = 2;
        si->m_headPosition = 58;
        si->m_headDirection = -1;
        numMomentEvents = 0;
        HandleMomentEvents(si, looper, 60.0);
        ProcessMomentEvents();
        numMomentEvents = 0;
        DebugConsoleOutput("> element %d\n", ElementNamed("a")->m_id);
    });
    const Lines lines = BodyLines(run);
    ASSERT_EQ(lines.size(), 4u) << run.log;
    const std::string element = lines[3].substr(std::string("element ").size());
    EXPECT_EQ(lines, (Lines{"moment late on " + element, "moment one on " + element, "moment late on " + element,
                            "element " + element}));
}

TEST(SequenceEvents, StepMethodsRunAtTheirStagesOnRunningInstancesOnly)
{
    int32_t a = -1;
    const auto run = RunWith(kGame, 3, [&a] {
        a = ElementNamed("a")->m_id;
        CSequenceInstance* b = InstanceOf("b");
        ASSERT_NE(b, nullptr);
        b->m_paused = true;
        // Called one by one, a paused instance still runs its methods; any
        // other event calls nothing.
        const struct {
            int32_t type, subtype;
        } events[] = {{0, 0}, {1, 0}, {12, 0}, {3, 0}, {3, 1}, {3, 2}, {7, 75}, {7, 76}, {7, 77}, {3, 3}, {2, 0}, {8, 0}};
        for (const auto& e : events) g_SequenceManager.HandleInstanceEvent(b, e.type, e.subtype);
        // Over the room, only running instances.
        g_SequenceManager.PerformInstanceEvents(g_RunningRoom, 3, 0);
        g_SequenceManager.PerformInstanceEvents(g_RunningRoom, 7, 75);
    });
    // Frame 1 also carries the audio system's status event and the view's
    // safe-area event (both other 75), which reach the running sequences in
    // the asynchronous stage. In
    // frame 2 "looper" passes its keys at 1 in the sequence stage, between
    // the begin-step and step methods.
    EXPECT_EQ(lifetest::Transcript(run),
              (Lines{"B create", "frame 1", "A begin", "B begin", "A step", "B step", "B async", "B async", "A end",
                     "B end", "body", "B create", "B destroy", "B clean_up", "B step", "B begin", "B end", "B async", "A step",
                     "body done", "frame 2", "A begin", "obj one sequence event " + std::to_string(a),
                     "moment one on " + std::to_string(a), "A step", "A end", "frame 3", "A begin", "A step", "A end",
                     "B clean_up"}))
        << run.log;
}

TEST(SequenceEvents, ListenersCreatedByABroadcastWaitForTheNextOne)
{
    const std::string game = R"(
header { version 17; room_order 0 }
code {
)" + Entry("spawn", SayPlain("spawner") + "push.d 1; conv.d.v; pushi 0; conv.i.v; push.v self.x; push.v self.x; "
                                         "call instance_create_depth, 4; popnull.v\n") +
                             Entry("hear", SayPlain("listener")) + R"(
}
objects { object "spawner" { event other 76 "spawn" }; object "listener" { event other 76 "hear" } }
sequences { sequence "s" { length 10; message 1 0 { channel 0 "one" "two" "three" } } }
rooms { room "rm" { size 16 16
  instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002
  layer "Things" { id 3; depth 0; instances 100001 100002 }
  layer "Seq" { id 4; depth 10; sequence { name "a"; sequence 0 } }
} }
)";
    const auto run = RunWith(game, 2, [] {
        CSequenceInstance* si = InstanceOf("a");
        ASSERT_NE(si, nullptr);
        si->m_lastHeadPosition = 0;
        si->m_headPosition = 2;
        numMessageEvents = 0;
        HandleMessageEvents(si, g_SequenceManager.GetSequenceFromID(0), 0, 60.0);
        ProcessMessageEvents();
        numMessageEvents = 0;
    });
    // One spawner; listeners: the first, then one more for each text before.
    Lines expected;
    for (int text = 0; text < 3; ++text) {
        expected.push_back("spawner");
        for (int listener = 0; listener <= text; ++listener) expected.push_back("listener");
    }
    EXPECT_EQ(BodyLines(run), expected) << run.log;
}

// A sprite sequence of 4 one-frame images, with the messages "low" at 0.5,
// "high" at 2.5 and "end" at its end.
CSpriteSequence* NewSpriteSequence(int32_t loopMode, float speed, int32_t speedType)
{
    auto* seq = new CSpriteSequence();
    seq->loopMode = loopMode;
    seq->playbackSpeed = speed;
    seq->playbackSpeedType = speedType;
    seq->length = 4;
    const struct {
        float at;
        const char* text;
    } keys[] = {{0.5f, "low"}, {2.5f, "high"}, {4.0f, "end"}};
    for (const auto& k : keys) {
        auto* key = new CMessageEventKey();
        key->m_events.push_back(k.text);
        auto channels = std::make_unique<KeyChannelMap<CMessageEventKey>>();
        channels->Insert(0, key);
        seq->messages->AddKeyframe(false, false, std::move(channels), k.at, 0.0f);
    }
    for (int i = 0; i < 4; ++i) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_imageIndex = i;
        auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
        channels->Insert(0, key);
        seq->frames->AddKeyframe(false, false, std::move(channels), float(i), 1.0f);
    }
    return seq;
}

const std::string kSpriteGame = R"(
header { version 17; room_order 0 }
code {
)" + Entry("obj_hear", SayEvent("obj")) + R"(
}
sprites { sprite "spr" { size 4 4; frames 4; speed 1 per_frame } }
objects { object "listener" { event other 76 "obj_hear" }; object "walker" { sprite 0; visible off } }
sequences { sequence "s" { speed 30; length 60 } }
rooms { room "rm" { size 16 16
  instance { object 0; id 100001 }; instance { object 1; id 100002 }; creation_order 100001 100002
  layer "Things" { id 3; depth 0; instances 100001 100002 }
  layer "Art" { id 4; depth 10; visible off; sprite { name "walker"; sprite 0; image_speed 1 } }
  layer "Seq" { id 5; depth 20; sequence { name "a"; sequence 0 } }
} }
)";

TEST(SequenceEvents, SpritesOnLayersBroadcastTheirSequenceMessagesAfterTheStep)
{
    int32_t elementId = -1, instanceElementId = -1;
    const auto run = RunWith(kSpriteGame, 9, [&] {
        CSprite* sprite = Sprite_Data(0);
        ASSERT_NE(sprite, nullptr);
        sprite->m_sequence = NewSpriteSequence(kSeqLoopRepeat, 1, 1);
        sprite->m_sequenceFree = SpriteSequence_Free;
        for (CLayer* layer = g_RunningRoom->m_layers.m_pFirst; layer; layer = layer->m_next)
            for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
                if (auto* art = ElementAs<CLayerSpriteElement>(e)) {
                    elementId = e->m_id;
                    // Its position starts where its frames stand, as for a
                    // sprite that carried the sequence from the room's start.
                    art->m_sequencePos = art->m_imageIndex;
                }
                else if (auto* i = ElementAs<CLayerInstanceElement>(e); i && i->m_instanceID == 100002)
                    instanceElementId = e->m_id;
    });
    ASSERT_GE(elementId, 0);
    ASSERT_GE(instanceElementId, 0);
    // The walker's and the element's frames count up one a step from 0
    // (frame 1 took them to 1) and wrap at 4; a key is passed when it lies
    // in [from, to) or, across the wrap, in [from, 4] or [0, to). Instances
    // animate before the layers move their elements.
    Lines expected;
    for (int frame = 1; frame <= 9; ++frame) {
        expected.push_back("frame " + std::to_string(frame));
        if (frame == 1) {
            expected.insert(expected.end(), {"body", "body done"});
            continue;
        }
        const float from = float((frame - 1) % 4), to = float(frame % 4);
        for (const auto& [at, text] : {std::pair{0.5f, "low"}, std::pair{2.5f, "high"}, std::pair{4.0f, "end"}}) {
            const bool passed = to > from ? at >= from && at < to : at >= from || at < to;
            if (!passed) continue;
            for (int32_t id : {instanceElementId, elementId})
                expected.push_back(std::string("obj ") + text + " sprite event " + std::to_string(id));
        }
    }
    EXPECT_EQ(lifetest::Transcript(run), expected) << run.log;
}

TEST(SequenceEvents, AGraphicTracksSpriteSequenceCollectsInItsOwnFrames)
{
    RunWith(kSpriteGame, 2, [] {
        // An instance of its own, so that its id is not 0.
        ASSERT_NE(g_SequenceManager.GetNewInstance(), nullptr);
        CSequenceInstance* si = g_SequenceManager.GetNewInstance();
        ASSERT_NE(si, nullptr);
        ASSERT_NE(si->m_id, 0);
        si->m_sequence = 0;
        CSequence* playing = g_SequenceManager.GetSequenceFromID(0);
        std::unique_ptr<CSpriteSequence> spriteSeq(NewSpriteSequence(kSeqLoopOnce, 15, 0));
        auto* store = new KeyframeStore<CGraphicTrackKey>();
        auto channels = std::make_unique<KeyChannelMap<CGraphicTrackKey>>();
        channels->Insert(0, new CGraphicTrackKey());
        ASSERT_TRUE(store->AddKeyframe(false, false, std::move(channels), 10.0f, 20.0f));
        auto* node = new TrackEvalNode();
        // The sprite sequence runs 15 frames a second against the playing
        // sequence's speed: frames of the sprite = (head - 10) x 15 / speed.
        const struct {
            float playingSpeed, lastHead, head;
            uint8_t animFlags;
            const char* pending;
        } cases[] = {
            {30, 14, 16, 0, "high 0"},      // sprite frames 2 -> 3
            {30, 10, 12, 0, "low 0"},       // 0 -> 1
            {15, 10, 13, 0, "low 0|high 0"},
            {30, 14, 16, kTrackEvalImageIndexGiven, ""},
            {0, 14, 16, 0, ""},             // a sequence that does not play moves no sprite
            {0, 18, 18, 0, ""},
        };
        for (const auto& c : cases) {
            playing->m_playbackSpeed = c.playingSpeed;
            node->m_eval.animFlags = c.animFlags;
            numSpriteMessageEvents = 0;
            HandleSpriteSequenceMessageEvents(node, nullptr, si, 60.0f, c.head, c.lastHead, 1.0f, spriteSeq.get(), 0,
                                              store->KeyframeAt(0), store);
            // The id carried is the sequence instance's, written 0 above.
            std::string expected = c.pending;
            for (size_t at = expected.find(" 0"); at != std::string::npos; at = expected.find(" 0", at + 1))
                expected.replace(at + 1, 1, std::to_string(si->m_id));
            EXPECT_EQ(PendingTexts(pSpriteMessageEvents, numSpriteMessageEvents), expected) << c.playingSpeed << " " << c.lastHead << " -> " << c.head;
        }
        ResetSpriteMessageEvents();
        EXPECT_EQ(numSpriteMessageEvents, 0);
    });
}

} // namespace
