// A packed game with automatic collection on: every step makes two structs
// that refer to each other through a member and an array, one of them with
// a "@@Dispose@@" method that prints its serial number, and keeps only the
// newest pair in a global variable. Live objects stay bounded, a forced
// collection frees all but the reachable ones and clears the weak
// references to dropped pairs, and no dispose method runs twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/CollectorState.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/SlotObjects.h"
#include "core/WeakRef.h"
#include "harness/GameHarness.h"

namespace {

const char* const kGame = R"(header { version 17; room_order 0; max_instance_id 100100 }
code {
  entry "qbl_Script_on_dispose" { asm {
    push.s "disposed "; conv.s.v; push.v self.n; call string, 1; add.v.v; call show_debug_message, 1; popnull.v
    exit
  } }
  entry "maker_create" { asm {
    pushi 0; conv.i.v; pop.v.v global.serial
    exit
  } }
  entry "maker_step" { locals 2; asm {
    call "@@NewObject@@", 0; pop.v.v local.a
    call "@@NewObject@@", 0; pop.v.v local.b
    push.v local.b; push.v local.a; pop.v.v target.next
    push.v local.a; push.v local.b; pop.v.v target.next
    push.v local.b; push.v local.a; call "@@NewQBLArray@@", 2; push.v local.a; pop.v.v target.list
    push.v global.serial; pushi 1; add.i.v; pop.v.v global.serial
    push.v global.serial; push.v local.b; pop.v.v target.n
    push.i 100000; conv.i.v; call "@@NullObject@@", 0; call method, 2
    push.s "@@Dispose@@"; conv.s.v; push.v local.b; pop.v.v keyed.x
    push.v local.a; pop.v.v global.keep
    exit
  } }
}
scripts { script "on_dispose" code "qbl_Script_on_dispose" }
objects { object "maker" { event create 0 "maker_create"; event step 0 "maker_step" } }
rooms { room "only" {
  instance { object 0; id 100001 }; creation_order 100001
  layer "Things" { id 1; depth 0; instances 100001 }
} }
)";

QXObjectBase* GlobalStruct(const char* name)
{
    const RValue* cell = pGlobal ? pGlobal->FindValue(name) : nullptr;
    return cell && cell->Kind() == VALUE_OBJECT ? cell->pObj : nullptr;
}

// Options for a run of frames with the collector on every frame and a
// whole collection forced at forcedAt.
solvane::harness::RunOptions CollectingEveryFrame(int frames, int forcedAt)
{
    solvane::harness::RunOptions options;
    options.frames = frames;
    options.runnerArgs = {};  // not headless: the collector runs every frame
    options.beforeTick = [forcedAt](int64_t frame, HeadlessHost&) {
        // The collector gets the frame's spare time: the room is not drawn,
        // so that the time it leaves does not depend on the software GL.
        g_AutomaticDraw = false;
        fDoGC = true;
        // As gc_collect asks: a whole collection of generation 3, twice, so
        // that what the first one disposed of is freed by the second.
        if (frame == forcedAt || frame == forcedAt + 1) {
            fForceSingleGC = true;
            GenToCollect = 3;
        }
    };
    return options;
}

TEST(CollectorGame, StructsMadeEveryFrameStayBoundedAndDisposeRunsOnce)
{
    constexpr int kFrames = 3000;
    constexpr int kForcedAt = 1500;
    std::vector<CWeakRef*> watched;
    std::vector<int32_t> used(kFrames + 1, 0);
    int stillAlive = -1;
    solvane::harness::RunOptions options = CollectingEveryFrame(kFrames, kForcedAt);
    options.afterTick = [&](int64_t frame) {
        used[size_t(frame)] = slotObjects.m_used;
        if (frame < kForcedAt && frame % 100 == 0) {
            if (QXObjectBase* keep = GlobalStruct("keep")) {
                auto* ref = new CWeakRef();
                ref->SetReference(keep);
                keep->AddWeakReference(ref);
                AddGlobalObject(ref);
                watched.push_back(ref);
            }
        }
        if (frame == kForcedAt + 2) {
            stillAlive = 0;
            for (CWeakRef* ref : watched) stillAlive += ref->m_pTarget ? 1 : 0;
        }
    };
    const auto run = solvane::harness::RunDescription(kGame, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    EXPECT_EQ(watched.size(), size_t(kForcedAt / 100 - 1));
    EXPECT_EQ(stillAlive, 0);
    // Five objects a frame are made; what the frames' collections have not
    // reclaimed yet stays bounded (how far it climbs between the rarer
    // collections of older generations depends on the machine's load), and
    // the forced collections leave only what is still reachable: the newest
    // pair, the watched weak references and the game's own objects.
#if !defined(__SANITIZE_THREAD__)
    // Under ThreadSanitizer a collection step does a fraction of its work in
    // the frame's spare time, so the level it climbs to says nothing there;
    // the forced collections and the disposals below still hold.
    const int32_t late = *std::max_element(used.begin() + 2 * kFrames / 3, used.end());
    EXPECT_LT(late, kFrames);
#endif
    EXPECT_LT(used[kForcedAt + 2], 100) << "before the forced collections " << used[kForcedAt - 1];

    std::set<int> disposed;
    for (const std::string& line : run.lines) {
        if (line.rfind("disposed ", 0) != 0) continue;
        const int serial = std::stoi(line.substr(9));
        EXPECT_TRUE(disposed.insert(serial).second) << "disposed twice: " << serial;
    }
    // Every pair dropped before the forced collections was disposed of.
    for (int serial = 1; serial < kForcedAt - 1; ++serial) EXPECT_EQ(disposed.count(serial), 1u) << serial;
}

// Instances made every frame that destroy themselves a frame later, each
// holding a struct: the cycles' sweeps hand them to the collector thread,
// which frees them and their variables while the game thread runs on.
TEST(CollectorGame, DestroyedInstancesAreFreedWhileTheGameRuns)
{
    const char* const game = R"(header { version 17; room_order 0; max_instance_id 100100 }
code {
  entry "maker_step" { asm {
    pushi 1; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v; pushi 0; conv.i.v
    call instance_create_depth, 4; popnull.v
    exit
  } }
  entry "brief_create" { asm {
    call "@@NewObject@@", 0; pop.v.v self.held
    exit
  } }
  entry "brief_step" { asm {
    call instance_destroy, 0; popnull.v
    exit
  } }
}
objects {
  object "maker" { event step 0 "maker_step" }
  object "brief" { event create 0 "brief_create"; event step 0 "brief_step" }
}
rooms { room "only" { instance { object 0; id 100001 }; creation_order 100001 } }
)";
    constexpr int kFrames = 600;
    constexpr int kForcedAt = 400;
    std::vector<int32_t> used(kFrames + 1, 0);
    int32_t atStart = -1;
    solvane::harness::RunOptions options = CollectingEveryFrame(kFrames, kForcedAt);
    options.afterTick = [&](int64_t frame) {
        used[size_t(frame)] = slotObjects.m_used;
        if (frame == 1) atStart = slotObjects.m_used;
    };
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(run.log.find("ERROR"), std::string::npos) << run.log;
    // Two objects a frame were made; the forced collections leave the game's
    // own objects and at most the two newest instances with their structs.
    // The frames' own collections, before the forced ones, freed some.
    ASSERT_GT(atStart, 0);
    EXPECT_LT(used[kForcedAt - 1], atStart + 2 * (kForcedAt - 2));
    EXPECT_LE(used[kForcedAt + 2], atStart + 4) << "before the forced collections " << used[kForcedAt - 1];
}

}  // namespace
