// The sequence element functions called on a running packed game: what
// they answer and raise, and after every call the sequence elements of the
// room with the instances they play through (head, direction, speed,
// paused and finished state, change bits); the room that is not running,
// changed through its template; and the sprite elements whose sprite
// carries a frames sequence, whose index wraps into its keys.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/RunGlobals.h"
#include "room/ElementCallTable.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sprite/SpriteTable.h"
#include "support/BuiltinCaller.h"

namespace {

using elementcalls::Fmt;
using elementcalls::Row;
using testsupport::Num;
using testsupport::Str;

// Sequences 0 "long" (60 frames), 1 "short" (10) and 2 "unused" (placed
// nowhere). Room "main" holds the sequence element "walk" (sequence 0, head
// 3, speed 2) on layer "Seq" and a sprite element "spr"; room "other", not
// persistent and not running, holds "far" (sequence 1) and a sprite element
// "tspr".
constexpr const char* kGame = R"(
header { version 17; room_order 0 1 }
sequences {
  sequence "long" { length 60 }
  sequence "short" { length 10 }
  sequence "unused" { length 5 }
}
rooms {
  room "main" {
    layer "Seq" { id 1; depth 100; sequence { name "walk"; sequence 0; at 5 6; playback_speed 2; head_position 3 } }
    layer "Assets" { id 2; depth 200; sprite { name "spr"; sprite -1 } }
  }
  room "other" {
    layer "Far" { id 10; depth 5; sequence { name "far"; sequence 1 }; sprite { name "tspr"; sprite -1 } }
  }
}
)";

std::string Hex(uint64_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
    return buf;
}

// An element's fields and those of the instance it plays through ("-"
// without one).
elementcalls::Family Sequences()
{
    elementcalls::Family f;
    f.kind = kElementSequence;
    f.fields = [](CLayerElementBase* base) {
        const auto* e = static_cast<CLayerSequenceElement*>(base);
        elementcalls::Fields out = {
            {"seq", Fmt(e->m_sequenceIndex)}, {"x", Fmt(e->m_x)},           {"y", Fmt(e->m_y)},
            {"angle", Fmt(e->m_angle)},       {"xscale", Fmt(e->m_xscale)}, {"yscale", Fmt(e->m_yscale)},
            {"changed", Hex(e->m_dirtyFlags)},
        };
        const CSequenceInstance* si = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
        const auto put = [&](const char* key, double v) { out[key] = si ? Fmt(v) : "-"; };
        put("plays", si ? si->m_sequence : 0);
        put("head", si ? si->m_headPosition : 0);
        put("last", si ? si->m_lastHeadPosition : 0);
        put("dir", si ? si->m_headDirection : 0);
        put("speed", si ? si->m_speedScale : 0);
        put("paused", si ? si->m_paused : 0);
        put("finished", si ? si->m_finished : 0);
        return out;
    };
    // A new element of the running room plays from the start at once.
    f.defaults = {{"seq", "-1"},  {"x", "0"},    {"y", "0"},   {"angle", "0"}, {"xscale", "1"},
                  {"yscale", "1"}, {"changed", "0"}, {"plays", "-1"}, {"head", "0"}, {"last", "0"},
                  {"dir", "1"},   {"speed", "1"}, {"paused", "0"}, {"finished", "0"}};
    return f;
}

std::string CountError(const char* name) { return std::string(name) + "() - wrong number of arguments"; }

CSequenceInstance* InstanceOf(int32_t elementId)
{
    auto* e = ElementAs<CLayerSequenceElement>(CLayerManager::GetElementFromID(g_RunningRoom, elementId));
    return e ? g_SequenceManager.GetInstanceFromID(e->m_instanceIndex) : nullptr;
}

CLayerElementBase* NamedIn(CRoom* room, const char* name)
{
    for (CLayer* l = room ? room->m_layers.m_pFirst : nullptr; l; l = l->m_next)
        for (CLayerElementBase* e = l->m_elements.m_pFirst; e; e = e->m_next)
            if (e->m_name && std::string(e->m_name) == name) return e;
    return nullptr;
}

// Collects the console's lines while it lives.
class SeqConsoleLines {
public:
    SeqConsoleLines() : m_saved(pOutputFunc)
    {
        Lines().clear();
        pOutputFunc = [](const char* text) { Lines().emplace_back(text); };
    }
    ~SeqConsoleLines() { pOutputFunc = m_saved; }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : Lines()) n += l.find(text) != std::string::npos;
        return n;
    }

private:
    void (*m_saved)(const char*);
};

class LayerSequenceFunctions : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset() { CLayerManager::m_nTargetRoom = -1; }
};

TEST_F(LayerSequenceFunctions, CallsOnARunningRoom)
{
    const std::vector<Row> rows = {
        {"sequence_instance_exists(1)", "bool 0"},
        // Creating: the layer by name in any case or by id, the sequence by
        // name, reference or index; the element plays at once.
        {"$a = layer_sequence_create('seq', 10.5, -4, 1)", "number $a", "",
         "+$a $a.layer=Seq $a.seq=1 $a.plays=1 $a.x=10.5 $a.y=-4"},
        {"$b = layer_sequence_create('SEQ', 0, 0, 'long')", "number $b", "", "+$b $b.layer=Seq $b.seq=0 $b.plays=0"},
        {"$c = layer_sequence_create(1, 1, 2, ref:sequence:1)", "number $c", "",
         "+$c $c.layer=Seq $c.seq=1 $c.plays=1 $c.x=1 $c.y=2"},
        {"layer_sequence_create('seq', 0, 0, 'nothing')", "number -1",
         "layer_sequence_create() - couldn't find specified sequence"},
        {"layer_sequence_create('nothing', 0, 0, 0)", "number -1",
         "layer_sequence_create() - could not find specified layer in current room"},
        {"layer_sequence_create('seq', 0, 0)", "number -1", CountError("layer_sequence_create")},
        {"layer_sequence_exists('seq', $a)", "number 1"},
        {"layer_sequence_exists('SEQ', $walk)", "number 1"},
        {"layer_sequence_exists('Assets', $spr)", "number 0"},
        {"layer_sequence_exists('Assets', $a)", "number 0"},
        {"layer_sequence_exists('seq', undefined)", "number 0"},
        {"layer_sequence_exists('nothing', $a)", "number 0"},
        {"layer_sequence_exists('seq')", "number 0", CountError("layer_sequence_exists")},

        // The transform setters answer -1 and set their change bit.
        {"layer_sequence_x($a, 20)", "number -1", "", "$a.x=20 $a.changed=4000"},
        {"layer_sequence_y($a, 30)", "number -1", "", "$a.y=30"},
        {"layer_sequence_angle($a, 45)", "number -1", "", "$a.angle=45 $a.changed=4100"},
        {"layer_sequence_xscale($a, 2)", "number -1", "", "$a.xscale=2 $a.changed=c100"},
        {"layer_sequence_yscale($b, -3)", "number -1", "", "$b.yscale=-3 $b.changed=8000"},
        {"layer_sequence_x($spr, 1)", "number -1"},
        {"layer_sequence_angle($a)", "number -1", CountError("layer_sequence_angle")},

        // The head stays within the sequence; only a move sets its bit.
        {"layer_sequence_headpos($c, -5)", "number -1"},
        {"layer_sequence_headpos($c, nan)", "number -1"},
        {"layer_sequence_headpos($a, 4.5)", "number -1", "", "$a.head=4.5 $a.last=4.5 $a.changed=100000000c100"},
        {"layer_sequence_headpos($b, 99)", "number -1", "", "$b.head=60 $b.last=60 $b.changed=1000000008000"},
        {"layer_sequence_headpos($walk, 3)", "number -1", "", "$walk.head=3 $walk.last=3 $walk.changed=1000000000000"},
        {"layer_sequence_headpos($spr, 3)", "number -1"},
        // Only the sign of a direction counts.
        {"layer_sequence_headdir($a, 0)", "number -1"},
        {"layer_sequence_headdir($a, nan)", "number -1"},
        {"layer_sequence_headdir($a, -0.2)", "number -1", "", "$a.dir=-1"},
        {"layer_sequence_headdir($b, 0.2)", "number -1"},
        {"layer_sequence_speedscale($c, -2.5)", "number -1", "", "$c.speed=-2.5"},
        {"layer_sequence_pause($c)", "number -1", "", "$c.paused=1"},
        {"layer_sequence_pause($c)", "number -1"},
        // Playing what is not finished only resumes.
        {"layer_sequence_play($c)", "number -1", "", "$c.paused=0"},
        {"layer_sequence_pause($b)", "number -1", "", "$b.paused=1"},

        // Getters.
        {"layer_sequence_get_x($a)", "number 20"},
        {"layer_sequence_get_y($a)", "number 30"},
        {"layer_sequence_get_angle($a)", "number 45"},
        {"layer_sequence_get_xscale($a)", "number 2"},
        {"layer_sequence_get_yscale($b)", "number -3"},
        {"layer_sequence_get_headpos($walk)", "number 3"},
        {"layer_sequence_get_headdir($a)", "number -1"},
        {"layer_sequence_is_paused($b)", "number 1"},
        {"layer_sequence_is_paused($a)", "number 0"},
        {"layer_sequence_is_finished($a)", "number 0"},
        {"layer_sequence_get_speedscale($walk)", "number 2"},
        {"layer_sequence_get_length($a)", "number 10"},
        {"layer_sequence_get_length($walk)", "number 60"},
        // What they answer when nothing is found.
        {"layer_sequence_get_x(999)", "number -1"},
        {"layer_sequence_get_yscale($spr)", "number -1"},
        {"layer_sequence_get_headpos(999)", "number -1"},
        {"layer_sequence_get_headdir(999)", "number 1"},
        {"layer_sequence_is_paused(999)", "number -1"},
        {"layer_sequence_is_finished($spr)", "number -1"},
        {"layer_sequence_get_speedscale(999)", "number -1"},
        {"layer_sequence_get_length(999)", "number -1"},
        {"layer_sequence_get_sequence(999)", "number -1"},
        {"layer_sequence_get_instance($spr)", "number -1"},
        {"layer_sequence_get_x()", "number -1", CountError("layer_sequence_get_x")},

        // Whether a sequence plays in the room.
        {"sequence_instance_exists(1)", "bool 1"},
        {"sequence_instance_exists(ref:sequence:0)", "bool 1"},
        {"sequence_instance_exists(2)", "bool 0"},
        {"sequence_instance_exists(-1)", "bool 0"},
        {"sequence_instance_exists()", "bool 0", CountError("sequence_instance_exists")},
    };
    elementcalls::TableRun table(Sequences());
    testsupport::BuiltinCaller caller;
    int frames = 0;
    int32_t destroyedInstance = -1;
    const auto run = elementcalls::RunGame(kGame, 2, [&](int64_t) {
        if (++frames == 2) {
            // The marked element went after the frame stage, with its instance.
            EXPECT_EQ(CLayerManager::GetElementFromID(g_RunningRoom, table.Id("$b")), nullptr);
            EXPECT_EQ(g_SequenceManager.GetInstanceFromID(destroyedInstance), nullptr);
            return;
        }
        table.Start();
        table.Run(rows);
        EXPECT_EQ(table.Id("$b"), table.Id("$a") + 1);
        EXPECT_EQ(table.Id("$c"), table.Id("$b") + 1);

        // The asset and the instance themselves, as structs.
        RValue seq = caller.Call("layer_sequence_get_sequence", {Num(table.Id("$a"))});
        EXPECT_EQ(seq.Kind(), VALUE_OBJECT);
        EXPECT_EQ(seq.Kind() == VALUE_OBJECT ? seq.pObj : nullptr, g_SequenceManager.GetSequenceFromID(1));
        RValue inst = caller.Call("layer_sequence_get_instance", {Num(table.Id("$walk"))});
        EXPECT_EQ(inst.Kind() == VALUE_OBJECT ? inst.pObj : nullptr, InstanceOf(table.Id("$walk")));

        // A sequence struct names its sequence; one taken out of the table
        // names none.
        table.Run({{"$d = layer_sequence_create('seq', 0, 0, 'short')", "number $d", "",
                    "+$d $d.layer=Seq $d.seq=1 $d.plays=1"}});
        CSequence* gone = g_SequenceManager.GetNewSequence();
        g_SequenceManager.FreeSequence(gone);
        RValue goneValue;
        SetObject(&goneValue, gone);
        RValue refused = caller.Call("layer_sequence_create", {Str("seq"), Num(0), Num(0), goneValue});
        EXPECT_EQ(testsupport::Shown(refused), "number -1");
        EXPECT_EQ(caller.Errors(), std::vector<std::string>{"layer_sequence_create() - couldn't find specified sequence\n"});
        RValue made = caller.Call("layer_sequence_create", {Str("seq"), Num(0), Num(0), seq});
        auto* copy = ElementAs<CLayerSequenceElement>(CLayerManager::GetElementFromID(g_RunningRoom, int32_t(made.val)));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->m_sequenceIndex, 1);
        table.Expect("+$#" + std::to_string(copy->m_id) + " $#" + std::to_string(copy->m_id) + ".layer=Seq $#" +
                         std::to_string(copy->m_id) + ".seq=1 $#" + std::to_string(copy->m_id) + ".plays=1",
                     "created from the struct");

        // Playing a finished sequence starts it again: from its last frame
        // backwards, from its start forwards.
        InstanceOf(table.Id("$a"))->m_finished = true;
        InstanceOf(table.Id("$b"))->m_finished = true;
        table.Expect("$a.finished=1 $b.finished=1", "set here");
        table.Run({
            {"layer_sequence_is_finished($a)", "number 1"},
            {"layer_sequence_play($a)", "number -1", "", "$a.head=9 $a.last=9 $a.finished=0"},
            {"layer_sequence_play($b)", "number -1", "", "$b.head=0 $b.last=0 $b.finished=0 $b.paused=0"},
        });

        // Arguments of the wrong kind are refused by their readers.
        table.Run({{"layer_sequence_x('abc', 1)", "number -1",
                    "layer_sequence_x argument 1 incorrect type (string) expecting a Number (QXGI32)"},
                   {"layer_sequence_create('seq', 'abc', 0, 0)", "number -1",
                    "layer_sequence_create argument 2 incorrect type (string) expecting a Number (QXGR)"}});

        // Destroying: a sprite element stays; a sequence element is marked
        // and no longer found until it goes after the frame stage.
        destroyedInstance = InstanceOf(table.Id("$b"))->m_id;
        table.Run({
            {"layer_sequence_destroy($spr)", "number -1"},
            {"layer_sprite_exists('Assets', $spr)", "number 1"},
            {"layer_sequence_destroy($b)", "number -1", "", "$b.pending=1"},
            {"layer_sequence_destroy($b)", "number -1"},
            {"layer_sequence_exists('seq', $b)", "number 0"},
            {"layer_sequence_get_headpos($b)", "number -1"},
            {"layer_sequence_destroy()", "number -1", CountError("layer_sequence_destroy")},
        });
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(frames, 2);
}

TEST_F(LayerSequenceFunctions, TransformSettersWarnOfWhatIsNoSequenceElement)
{
    const char* const setters[] = {"layer_sequence_x", "layer_sequence_y", "layer_sequence_angle",
                                   "layer_sequence_xscale", "layer_sequence_yscale"};
    bool ran = false;
    const auto run = elementcalls::RunGame(kGame, 1, [&](int64_t) {
        ran = true;
        testsupport::BuiltinCaller caller;
        const int32_t sprite = NamedIn(g_RunningRoom, "spr")->m_id;
        for (const char* name : setters)
            for (int32_t id : {sprite, 999}) {
                SeqConsoleLines console;
                RValue r = caller.Call(name, {Num(id), Num(1)});
                EXPECT_EQ(testsupport::Shown(r), "number -1") << name;
                EXPECT_EQ(caller.Errors(), std::vector<std::string>{}) << name;
                EXPECT_EQ(console.Count(std::string(name) + "() - invalid sequence element specified"), 1)
                    << name << " " << id;
            }
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(ran);
}

TEST_F(LayerSequenceFunctions, ARoomThatIsNotRunningChangesThroughItsTemplate)
{
    bool ran = false;
    const auto run = elementcalls::RunGame(kGame, 1, [&](int64_t) {
        ran = true;
        testsupport::BuiltinCaller caller;
        CRoom* other = Room_Data(1);
        ASSERT_NE(other, nullptr);
        const int32_t far = NamedIn(other, "far")->m_id;
        const int32_t tsprite = NamedIn(other, "tspr")->m_id;
        const int32_t sprite = NamedIn(g_RunningRoom, "spr")->m_id;
        caller.Call("layer_set_target_room", {Num(1)});

        // Created there, the element waits for its room: no instance yet.
        RValue made = caller.Call("layer_sequence_create", {Str("far"), Num(7), Num(8), Num(0)});
        auto* e = ElementAs<CLayerSequenceElement>(CLayerManager::GetElementFromID(other, int32_t(made.val)));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->m_instanceIndex, -1);
        EXPECT_EQ(e->m_sequenceIndex, 0);
        EXPECT_EQ(e->m_x, 7.0f);
        EXPECT_EQ(caller.CallNumber("layer_sequence_get_headpos", {Num(e->m_id)}), -1);
        EXPECT_EQ(caller.CallNumber("layer_sequence_get_headdir", {Num(far)}), 1);
        RValue placed = caller.Call("sequence_instance_exists", {Num(1)});
        EXPECT_EQ(testsupport::Shown(placed), "bool 0");
        // The transform is the element's own.
        EXPECT_EQ(caller.CallNumber("layer_sequence_angle", {Num(far), Num(30)}), -1);
        EXPECT_EQ(static_cast<CLayerSequenceElement*>(NamedIn(other, "far"))->m_angle, 30.0f);

        // Destroying there is at once and takes any kind of element.
        caller.Call("layer_sequence_destroy", {Num(tsprite)});
        EXPECT_EQ(CLayerManager::GetElementFromID(other, tsprite), nullptr);
        caller.Call("layer_sequence_destroy", {Num(e->m_id)});
        EXPECT_EQ(CLayerManager::GetElementFromID(other, int32_t(made.val)), nullptr);
        EXPECT_EQ(caller.Errors(), std::vector<std::string>{});

        // Back in the running room a sprite element is not destroyed.
        caller.Call("layer_reset_target_room", {});
        caller.Call("layer_sequence_destroy", {Num(sprite)});
        ASSERT_NE(CLayerManager::GetElementFromID(g_RunningRoom, sprite), nullptr);
        EXPECT_EQ(CLayerManager::GetElementFromID(g_RunningRoom, sprite)->m_type, kElementSprite);
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(ran);
}

// A sprite element whose sprite carries frame keys: the index wraps into
// the keys and the element's place in the sequence follows it.
TEST_F(LayerSequenceFunctions, SpriteIndexWrapsIntoTheFramesOfTheSpritesSequence)
{
    // Key k starts at kStart[k] and lasts kLength[k].
    const double kStart[] = {0, 2.5, 3.5}, kLength[] = {2.5, 1, 0.5};
    const char* const kDefinition = R"({"sprites": {
      "spr_timed": {"width": 4, "height": 4, "frame_info": [{"frame": 0, "duration": 2.5, "image_index": 1},
                    {"frame": 2.5, "duration": 1, "image_index": 0}, {"frame": 3.5, "duration": 0.5, "image_index": 2}]},
      "spr_said": {"width": 4, "height": 4, "messages": [{"frame": 1, "message": "m"}]}}})";
    bool ran = false;
    const auto run = elementcalls::RunGame(kGame, 1, [&](int64_t) {
        ran = true;
        testsupport::BuiltinCaller caller;
        caller.Call("texturegroup_add", {Str("seqlayer"), testsupport::ArrayOf({}), Str(kDefinition)});
        ASSERT_EQ(caller.Errors(), std::vector<std::string>{});
        const int32_t timed = Sprite_Find("spr_timed"), said = Sprite_Find("spr_said");
        ASSERT_GE(timed, 0);
        ASSERT_GE(said, 0);
        const auto create = [&](int32_t sprite) {
            RValue id = caller.Call("layer_sprite_create", {Str("Assets"), Num(0), Num(0), Num(sprite)});
            return ElementAs<CLayerSpriteElement>(CLayerManager::GetElementFromID(g_RunningRoom, int32_t(id.val)));
        };
        CLayerSpriteElement* e = create(timed);
        ASSERT_NE(e, nullptr);
        double lastPlace = 0;
        for (double value : {1.5, 0.0, 2.75, 3.0, -0.5, 7.25, -4.0}) {
            // The model: the value wrapped into the three keys, key k its
            // whole part, the place k's start plus the fraction of k's length.
            const double wrapped = std::fmod(std::fmod(value, 3.0) + 3.0, 3.0);
            const int k = int(wrapped);
            const double place = kStart[k] + (wrapped - k) * kLength[k];
            EXPECT_EQ(caller.CallNumber("layer_sprite_index", {Num(e->m_id), Num(value)}), 0);
            EXPECT_NEAR(caller.CallNumber("layer_sprite_get_index", {Num(e->m_id)}), wrapped, 1e-6) << value;
            EXPECT_NEAR(e->m_sequencePos, place, 1e-6) << value;
            lastPlace = place;
        }
        // What wraps to no key leaves the place where it was.
        caller.CallNumber("layer_sprite_index", {Num(e->m_id), Num(std::nan(""))});
        EXPECT_TRUE(std::isnan(e->m_imageIndex));
        EXPECT_NEAR(e->m_sequencePos, lastPlace, 1e-6);

        // A sequence with messages but no frame keys keeps the value.
        CLayerSpriteElement* s = create(said);
        ASSERT_NE(s, nullptr);
        caller.CallNumber("layer_sprite_index", {Num(s->m_id), Num(7.5)});
        EXPECT_EQ(s->m_imageIndex, 7.5f);
        EXPECT_EQ(s->m_sequencePos, 0.0f);
        EXPECT_EQ(caller.Errors(), std::vector<std::string>{});
        caller.Call("texturegroup_delete", {Str("seqlayer")});
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_TRUE(ran);
}

} // namespace
