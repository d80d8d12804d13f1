// The arithmetic of the overlay's controls and watching windows, apart from
// their drawing: stepped sliders, colour packing, sprite frames, the
// frame-time and memory histories, and where the texture window shows a
// texture and what its tooltip magnifies.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "debug/DebugControlValues.h"
#include "debug/OverlayHistories.h"
#include "debug/TextureViewGeometry.h"

namespace {

TEST(OverlayFigures, SteppedSlidersOfferWholePositions)
{
    // 0..1 by 0.25: five positions 0..4, position 3 writes 0.75.
    EXPECT_EQ(SliderPositions(0, 1, 0.25), 4);
    EXPECT_EQ(SliderValueAt(3, 0, 0.25), 0.75);
    EXPECT_EQ(SliderPosition(0.5, 0, 0.25), 2);
    // Integer sliders: (int)minimum + (int)(step * position).
    EXPECT_EQ(SliderPositions(-10, 10, 5), 4);
    EXPECT_EQ(SliderIntValueAt(3, -10, 5), 5);
    // A step of 0 offers one position instead of dividing by zero.
    EXPECT_EQ(SliderPositions(0, 1, 0), 0);
    EXPECT_EQ(SliderPosition(0.7, 0, 0), 0);
    // The quotient 1e600 is beyond the range of a double, so the result falls back to 0, the
    // highest index of a slider with a single position, as for a step of 0.
    EXPECT_EQ(SliderPositions(0, 1e300, 1e-300), 0) << "a range past the widget's counts";
}

TEST(OverlayFigures, ColoursKeepRedInTheLowByteAndTheirAlpha)
{
    float rgba[4];
    // Bytes from low to high are red 0x00, green 0x40, blue 0xFF and alpha 0x80. The top bit makes
    // the int32_t negative, so alpha must still come out as 128.
    ColourComponents(int32_t(0x80FF4000u), rgba);
    EXPECT_EQ(std::vector<float>(rgba, rgba + 4), std::vector<float>({0.0f, 64 / 255.0f, 1.0f, 128 / 255.0f}));
    const float rgb[3] = {1.0f, 0.5f, 0.0f};
    // 255, 127 (0.5 * 255 truncated), 0; alpha kept at 128.
    EXPECT_EQ(ColourValue(rgb, rgba[3]), int64_t(0x80007FFFu));
    const float white[3] = {1, 1, 1};
    // White has all 32 bits set; widened through a signed 32-bit value it would become -1 instead
    // of 4294967295.
    EXPECT_EQ(ColourValue(white, 1.0f), int64_t(0xFFFFFFFFu)) << "no sign extension";
}

TEST(OverlayFigures, SpriteFramesStayInsideTheEntries)
{
    EXPECT_EQ(SpriteFrameShown(7, 3, 3), 1);
    EXPECT_EQ(SpriteFrameShown(7, -1, 3), 0);
    // In C++ -1 % 3 is -1, which would index before the first entry; the expected frame wraps
    // round to the last one, 2.
    EXPECT_EQ(SpriteFrameShown(-1, 3, 3), 2);
    EXPECT_EQ(SpriteFrameShown(5, 0, 2), 1);
    // With no entries there is no valid index, so -1 is returned and no remainder by zero may be
    // taken.
    EXPECT_EQ(SpriteFrameShown(0, 3, 0), -1);
}

// Lays the durations, in microseconds, end to end: {20000, 5000, 7000} becomes 0-20000,
// 20000-25000 and 25000-32000. The first span stands for the whole frame.
std::vector<MarkerSpan> Markers(std::vector<int64_t> durations)
{
    std::vector<MarkerSpan> spans;
    int64_t at = 0;
    for (int64_t d : durations) {
        spans.push_back({at, at + d});
        at += d;
    }
    return spans;
}

TEST(OverlayFigures, FrameTimeHistoriesStackTheMarkersAndKeepTheirScale)
{
    FrameTimeHistories fps;
    auto total = Markers({16000});
    fps.AddFrame(0.016f, total.data(), 1);
    ASSERT_EQ(fps.Histories().size(), 1u);
    EXPECT_EQ(fps.Histories()[0].Size(), 1);
    EXPECT_EQ(fps.YMaximum(), 0) << "only the whole frame";

    // Markers of 5 + 7 ms: the sum 12 ms raises the axis to 0.1 s.
    auto three = Markers({20000, 5000, 7000});
    fps.AddFrame(0.02f, three.data(), 3);
    ASSERT_EQ(fps.Histories().size(), 3u);
    EXPECT_EQ(fps.Histories()[0].Size(), 1) << "a new marker count starts again";
    EXPECT_NEAR(fps.Histories()[2].Ys()[0], 0.012f, 1e-6);
    EXPECT_NEAR(fps.Histories()[1].Ys()[0], 0.005f, 1e-6);
    // The x axis is running time, 0.016 + 0.02 s, and carries on even though the changed marker
    // count emptied the histories.
    EXPECT_NEAR(fps.Histories()[2].Xs()[0], 0.036f, 1e-6);
    EXPECT_DOUBLE_EQ(fps.YMaximum(), 0.1);
    auto small = Markers({3000, 1000, 1000});
    fps.AddFrame(0.003f, small.data(), 3);
    EXPECT_DOUBLE_EQ(fps.YMaximum(), 0.1) << "never shrinks";
}

TEST(OverlayFigures, PlotHistoriesRingAfterTwoThousandPoints)
{
    PlotHistory history;
    for (int i = 0; i < 2005; ++i) history.Add(float(i), 0);
    EXPECT_EQ(history.Size(), 2000);
    EXPECT_EQ(history.Offset(), 5);
    // Points 2000 to 2004 overwrote slots 0 to 4, which leaves the oldest point at slot 5, the
    // offset.
    EXPECT_EQ(history.Xs()[0], 2000.0f);
    // Xs and Ys are interleaved floats, so point n has its x at index 2 * n.
    EXPECT_EQ(history.Xs()[2 * 5], 5.0f) << "the oldest point, 8 bytes a point";
}

TEST(OverlayFigures, MemoryHistoriesHoldTheLast999Frames)
{
    MemoryHistories memory;
    for (int i = 0; i < 1500; ++i) {
        // Opposite signs here and the doubled second value below make swapped histories show up in
        // the checks.
        memory.AddMemory(i, -i);
        memory.AddObjects(i, 2 * i);
        memory.FrameDrawn();
    }
    EXPECT_EQ(memory.FirstX(), 500);
    EXPECT_EQ(memory.Used().size(), 999u);
    EXPECT_EQ(memory.Collected().size(), 999u);
    // Of the values 0 to 1499 the last 999 start at 501, one more than FirstX.
    EXPECT_EQ(memory.Used().front(), 501);
    EXPECT_EQ(memory.Free().front(), -501);
    EXPECT_EQ(memory.Touched().back(), 1499);
}

TEST(OverlayFigures, TextureDisplayAndTooltipRegions)
{
    struct Case {
        float content;
        int32_t w, h, shownW, shownH;
    };
    // The shown width stays strictly below the content width: 2048 halves to 512 for 600, but to
    // 256 for 512. A zero side gives an empty display.
    for (const Case& c : {Case{600, 2048, 1024, 512, 256}, Case{512, 2048, 1024, 256, 128}, Case{600, 0, 64, 0, 0},
                          Case{600, 64, 0, 0, 0}}) {
        const TextureDisplay d = TextureDisplaySize(c.content, c.w, c.h);
        EXPECT_EQ(d.width, c.shownW) << c.content << " " << c.w;
        EXPECT_EQ(d.height, c.shownH) << c.content << " " << c.w;
    }
    const TextureDisplay d{512, 256};
    const TooltipRegion one = TextureTooltipRegion(100, 100, d, 1);
    EXPECT_EQ(one.side, 64);
    EXPECT_EQ(one.shown, 128);
    // The region is centred on the mouse: 100 - 64 / 2 = 68.
    EXPECT_EQ(one.left, 68);
    const TooltipRegion three = TextureTooltipRegion(510, 2, d, 3);
    EXPECT_EQ(three.side, 16);
    EXPECT_EQ(three.shown, 256);
    // Centring would give 510 - 8 = 502, but a 16-wide region must start by 512 - 16 = 496. At the
    // top, 2 - 8 is raised to 0.
    EXPECT_EQ(three.left, 496) << "kept inside the image";
    EXPECT_EQ(three.top, 0);
    const float grey[3] = {0.5f, 0.5f, 0.5f};
    // 0.5 * 255 is truncated to 127, 0x7F, and alpha is opaque.
    EXPECT_EQ(CheckerColour(grey), 0xFF7F7F7Fu);
}

} // namespace
