// The temporary nursery: growth by half again, linked overflow blocks that
// never move, only the last block freeable, and texts that live until the
// next frame and no longer. Also the growable text buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/Nursery.h"
#include "core/RValue.h"
#include "core/TextBuffer.h"
#include "gamedata/GameDataWriter.h"
#include "gamedata/chunks/Gen8.h"
#include "harness/GameHarness.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

TEST(Nursery, OverflowBlocksGrowByHalfAndBecomeTheNextBase)
{
    NurseryReset();
    const int64_t base = nStringNurserySize;
    EXPECT_EQ(nStringNurseryFree, base);
    if (base > 0) {
        NurseryAlloc(uint32_t(base));  // fills the base block exactly
        EXPECT_EQ(nStringNurseryFree, 0);
    }

    // Too big for what is left: a block of 3/2 the grown size, or of 3/2 the
    // request when that is larger.
    const int64_t small = base * 3 / 2 >= 10 ? base * 3 / 2 : 15;
    auto* kept = static_cast<char*>(NurseryAlloc(10));
    EXPECT_EQ(nStringNurseryTargetSize, small);
    EXPECT_EQ(nStringNurseryFree, small - 10);
    strcpy(kept, "still here");

    const int64_t big = 3 * small + 1000;
    NurseryAlloc(uint32_t(big));
    EXPECT_EQ(nStringNurseryTargetSize, big * 3 / 2);
    EXPECT_EQ(nStringNurseryFree, big * 3 / 2 - big);
    EXPECT_STREQ(kept, "still here") << "blocks are linked, never moved";

    // The next frame starts with one base block as large as the last one.
    NurseryReset();
    EXPECT_EQ(nStringNurserySize, big * 3 / 2);
    EXPECT_EQ(nStringNurseryFree, big * 3 / 2);
    void* first = NurseryAlloc(8);
    NurseryReset();
    EXPECT_EQ(NurseryAlloc(8), first) << "a reset rewinds to the start of the base block";
    EXPECT_EQ(nStringNurserySize, big * 3 / 2) << "the base block does not shrink";
}

TEST(Nursery, OnlyTheLastBlockCanBeGivenBack)
{
    NurseryReset();
    NurseryAlloc(64);  // the base block has room for what follows
    NurseryReset();
    void* a = NurseryAlloc(8);
    void* b = NurseryAlloc(8);
    const int64_t free = nStringNurseryFree;
    NurseryFree(a);
    NurseryFree(nullptr);
    EXPECT_EQ(nStringNurseryFree, free);
    NurseryFree(b);
    EXPECT_EQ(nStringNurseryFree, free + 8);
    NurseryFree(b);
    EXPECT_EQ(nStringNurseryFree, free + 8) << "given back once only";
    EXPECT_EQ(NurseryAlloc(8), b);
}

TEST(Nursery, AnswersAreAlignedForValues)
{
    NurseryReset();
    for (uint32_t size : {1u, 3u, 16u, 5u, 16u, 7u, 200u, 16u}) {
        void* p = NurseryAlloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << size;
    }
}

TEST(Nursery, TextsLiveUntilTheNextFrameAndNoLonger)
{
    // Frame 2 overflows its base block; frames 3 and 4 both start at the
    // grown one.
    std::vector<const char*> texts;
    std::string frame2After, frame3AtFrame4;
    solvane::harness::RunOptions options;
    options.frames = 4;
    options.afterTick = [&](int64_t frame) {
        RValue number;
        SetReal(&number, double(frame));
        texts.push_back(QXGetString(&number, 0));
        if (frame == 2) {
            for (int i = 0; i < 2000; ++i) {
                RValue other;
                SetReal(&other, 1e6 + i);
                QXGetString(&other, 0);
            }
            frame2After = texts.back();
        }
        if (frame == 4) frame3AtFrame4 = texts[2];
    };
    solvane::gamedata::GameDataWriter game;
    solvane::gamedata::WriteGen8(game, solvane::gamedata::Gen8Header{});
    // On a thread of its own: the game's thread becomes the runner's main
    // thread, on which script errors throw, and the other tests here expect
    // errors to be shown instead.
    solvane::harness::RunResult result;
    std::thread runner([&] { result = solvane::harness::RunGameBytes(game.Finish(), options); });
    runner.join();
    ASSERT_EQ(texts.size(), 4u) << result.log;
    EXPECT_EQ(frame2After, "2") << "a text outlives the overflow of its frame";
    EXPECT_EQ(texts[3], texts[2]) << "the next frame reuses the memory";
    EXPECT_EQ(frame3AtFrame4, "4") << "a text of the last frame is gone";
}

TEST(TextBuffer, AppendsValueTextsGrowingByHalf)
{
    StringBuffer buffer;
    RValue two;
    SetReal(&two, 2);
    StringBuffer_AppendRValue(&buffer, &two);
    EXPECT_STREQ(buffer.text, "2");
    EXPECT_EQ(buffer.capacity, 3);
    EXPECT_EQ(buffer.length, 1);

    // 3/2 of 3 is still too small for "abc": 3/2 of what the text needs.
    RValue text;
    SetUndefined(&text);
    QXCreateString(&text, "abc");
    StringBuffer_AppendRValue(&buffer, &text);
    RELEASE_RValue(&text);
    EXPECT_STREQ(buffer.text, "2abc");
    EXPECT_EQ(buffer.capacity, 7);
    EXPECT_EQ(buffer.length, 4);

    // Room enough: no growth.
    RValue one;
    SetReal(&one, 1);
    StringBuffer_AppendRValue(&buffer, &one);
    EXPECT_STREQ(buffer.text, "2abc1");
    EXPECT_EQ(buffer.capacity, 7);

    FreeTextBuffer(&buffer);
    EXPECT_EQ(buffer.text, nullptr);
    EXPECT_EQ(buffer.capacity, 0);
    EXPECT_EQ(buffer.length, 0);
}

} // namespace
