// A game the host starts again many times in one process, as a player's
// program does after each game end, holds no more at its twentieth start
// than at its third: the collector's live objects, the flex-panel handles,
// the places admitted to the file white lists, the runtime allocator's
// blocks and the C library's heap all level off. The game has what a
// finished game used to leave behind: sequence objects, a UI layer's flex
// nodes and a struct of its own. Headless, where the collector is off
// while a game runs.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "LifeGame.h"
#include "core/FileWhiteList.h"
#include "core/MemoryFigures.h"
#include "core/MemoryManager.h"
#include "core/SlotObjects.h"
#include "ui/FlexPanel.h"

// Present only when a sanitizer's allocator runs the heap; the C library's
// figures then say nothing.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace {

using lifetest::Entry;

int64_t HeapBytes()
{
    if (__sanitizer_get_current_allocated_bytes) return int64_t(__sanitizer_get_current_allocated_bytes());
    const struct mallinfo2 info = mallinfo2();
    return int64_t(info.uordblks + info.hblkhd);
}

int WhiteListLength(WhiteListEntry* const* list)
{
    int n = 0;
    for (const WhiteListEntry* e = *list; e; e = e->pNext) ++n;
    return n;
}

struct AtStart {
    int64_t liveObjects, flexHandles, admitted, managerBytes, heapBytes;
};

std::string Game()
{
    // The keeper makes a struct and ends the game at its second step.
    return "header { version 17; room_order 0; max_instance_id 100100 }\ncode {\n" +
           Entry("create", "push.d 0; pop.v.d self.count\ncall \"@@NewObject@@\", 0; pop.v.v self.kept\n") +
           Entry("step", std::string(lifetest::kCountUp) +
                             lifetest::WhenCount(2, "call game_end, 0; popnull.v\n", "end")) +
           R"(}
sequences {
  sequence "seq" { speed 60; speed_type 0; length 30
    message 15 0 { channel 0 "half" }
    track real "alpha" { interpolation 1; key 0 30 { channel 0 0.5 -1 } }
  }
}
objects { object "keeper" { event create 0 "create"; event step 0 "step" } }
rooms { room "only" { size 64 64; instance { object 0; id 100001 }; creation_order 100001; sequences 0 } }
ui_layers {
  layer "hud" { space gui; direction row
    panel "a" { width 10; height 10 }
    panel "b" { width 10; height 10 }
  }
}
)";
}

TEST(RestartMemory, RepeatedStartsLevelOff)
{
    constexpr int kStarts = 20;
    std::vector<AtStart> starts;
    // Room for every start now: the record growing as the starts come
    // would grow the heap it measures.
    starts.reserve(kStarts);
    bool started = false;
    int errors = 0;
    solvane::harness::RunOptions options;
    options.exitOnGameEnd = false;
    // The log is not kept: it would grow the heap measured here.
    options.keepLines = false;
    // Each game ends in its second frame; the host starts the next one
    // before the frame after.
    options.frames = 2 * kStarts;
    options.onLine = [&](const std::string& line) {
        if (line.rfind("MemoryManager allocated: ", 0) == 0) started = true;
        errors += line.find("ERROR") != std::string::npos;
    };
    options.afterTick = [&](int64_t) {
        if (!started) return;
        started = false;
        starts.push_back({slotObjects.m_used, g_flexpanelCount,
                          WhiteListLength(&g_pLoadWhiteList) + WhiteListLength(&g_pSaveWhiteList),
                          MemoryManager_LargeBlockFigures().total, HeapBytes()});
    };
    const auto run = solvane::harness::RunDescription(Game(), options);
    ASSERT_EQ(run.exitStatus, 0);
    ASSERT_EQ(int(starts.size()), kStarts);
    EXPECT_EQ(errors, 0);

    // Counts: every start from the third sees what the third saw. The game
    // had made its objects, nodes and admissions by then.
    const AtStart& third = starts[2];
    EXPECT_GT(third.liveObjects, 0);
    EXPECT_GT(third.flexHandles, 0);
    EXPECT_GT(third.admitted, 0);
    for (int i = 3; i < kStarts; ++i) {
        EXPECT_EQ(starts[i].liveObjects, third.liveObjects) << "collector objects at start " << i + 1;
        EXPECT_EQ(starts[i].flexHandles, third.flexHandles) << "flex-panel handles at start " << i + 1;
        EXPECT_EQ(starts[i].admitted, third.admitted) << "white-listed places at start " << i + 1;
    }
    // Bytes: the last half of the starts holds no more than the most the
    // third to fifth held, give or take what other threads have in hand.
    int64_t early = 0, earlyHeap = 0, late = 0, lateHeap = 0;
    for (int i = 2; i < 5; ++i) early = std::max(early, starts[i].managerBytes), earlyHeap = std::max(earlyHeap, starts[i].heapBytes);
    for (int i = kStarts / 2; i < kStarts; ++i)
        late = std::max(late, starts[i].managerBytes), lateHeap = std::max(lateHeap, starts[i].heapBytes);
    constexpr int64_t kSlack = 16 * 1024;
    EXPECT_LE(late, early + kSlack) << "runtime allocator: " << early << " bytes early, " << late << " late";
    EXPECT_LE(lateHeap, earlyHeap + kSlack) << "heap: " << earlyHeap << " bytes early, " << lateHeap << " late";
}

} // namespace
