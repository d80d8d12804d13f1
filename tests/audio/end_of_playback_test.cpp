// Every playback ends in exactly one record, stopped or played out, in the
// order the ends become known.
#include <gtest/gtest.h>

#include <thread>

#include "audio/stream/EndOfPlayback.h"

using namespace qxal;

namespace {

struct Record {
    int32_t voice;
    int32_t asset;
    bool stopped;
    bool operator==(const Record&) const = default;
};

std::vector<Record> Drain(EndOfPlaybackManager& manager)
{
    std::vector<Record> out;
    auto& events = manager.GetEventQueue();
    while (!events.empty()) {
        out.push_back({events.front().GetVoiceHandle(), events.front().GetAssetIndex(), events.front().WasStopped()});
        events.pop_front();
    }
    return out;
}

TEST(EndOfPlayback, OneRecordPerPlaybackInTheOrderEndsAreLearnt)
{
    EndOfPlaybackManager manager;
    manager.RegisterPlayback(3, 400001, 10);  // plays out
    manager.RegisterPlayback(5, 400002, 11);  // stopped twice, with a fade the mixer reports later
    std::vector<uint32_t> ended = {3};
    manager.QueueFinishedSources(ended);
    EXPECT_TRUE(ended.empty());
    manager.RegisterStoppage(5);
    manager.RegisterStoppage(5);
    ended = {5, 9};  // 9: a source with no playback, as an audio queue's
    manager.QueueFinishedSources(ended);
    EXPECT_TRUE(Drain(manager).empty());  // nothing before the frame's tick
    manager.ProcessQueue();
    EXPECT_EQ(Drain(manager), (std::vector<Record>{{400001, 10, false}, {400002, 11, true}}));

    // One source: an end not yet processed, then a newer playback stopped.
    manager.RegisterPlayback(3, 400003, 12);
    ended = {3};
    manager.QueueFinishedSources(ended);
    manager.RegisterPlayback(3, 400004, 13);
    manager.RegisterStoppage(3);
    manager.ProcessQueue();
    EXPECT_EQ(Drain(manager), (std::vector<Record>{{400003, 12, false}, {400004, 13, true}}));

    // A voice-count change ends whatever is pending, stopped, by source.
    manager.RegisterPlayback(7, 400005, 1);
    manager.RegisterPlayback(2, 400006, 2);
    manager.RegisterPlayback(7, 400007, 3);
    manager.Reset();
    EXPECT_EQ(Drain(manager), (std::vector<Record>{{400006, 2, true}, {400005, 1, true}, {400007, 3, true}}));
    manager.ProcessQueue();
    EXPECT_TRUE(Drain(manager).empty());
}

TEST(EndOfPlayback, MixerReportsFromAnotherThread)
{
    EndOfPlaybackManager manager;
    for (int32_t i = 0; i < 200; ++i) manager.RegisterPlayback(i % 8, 400001 + i, i);
    std::thread mixer([&] {
        for (int pass = 0; pass < 25; ++pass) {
            std::vector<uint32_t> ended = {0, 1, 2, 3, 4, 5, 6, 7};
            manager.QueueFinishedSources(ended);
        }
    });
    size_t records = 0;
    for (int i = 0; i < 100; ++i) {
        manager.RegisterStoppage(i % 8);
        manager.ProcessQueue();
        records += Drain(manager).size();
    }
    mixer.join();
    manager.ProcessQueue();
    records += Drain(manager).size();
    EXPECT_EQ(records, 200u);
}

}  // namespace
