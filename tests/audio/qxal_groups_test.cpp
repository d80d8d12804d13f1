// Audio groups: a group's sounds play only while it is loaded; loads run
// on a loader thread and finish at a tick, unloads wait for the group's
// voices; the queues hand finished loads and spent group data back; the
// group gain ramps.
#include <chrono>
#include <thread>

#include "QxalFixture.h"

using namespace qxal;
using namespace qxaltest;

namespace {

class QxalGroups : public QxalFixture {};

TEST_F(QxalGroups, LoadPlayRampAndUnload)
{
    Group("audiogroup_default");
    CAudioGroup* music = Group("music");
    CAudioGroup* empty = Group("empty");
    ASSERT_EQ(music->id, 1);
    const int32_t id = AddSound("snd_music", QXAL_ASSET_WAV, 1, 0);
    const std::vector<uint8_t> wav = WavImage(std::vector<int16_t>(48000, 1000), 48000);
    std::vector<uint8_t> groupData(4 + wav.size());
    const uint32_t size = static_cast<uint32_t>(wav.size());
    std::memcpy(groupData.data(), &size, 4);
    std::memcpy(groupData.data() + 4, wav.data(), wav.size());
    Init();
    EXPECT_EQ(AudioGroups().PopLoadQueue(), 0) << "group 0 is loaded at start";
    EXPECT_EQ(AudioGroups().PopLoadQueue(), -1);

    log.Take();
    EXPECT_EQ(Play(id), -1);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"2 Error: Audio group for snd_music (1) is not loaded\n"});

    EXPECT_FALSE(AudioGroups().LoadGroup(empty->id, nullptr)) << "a group without sounds does not load";
    ASSERT_EQ(QXAL_WADLoadAssetAudioData(1, 0, groupData.data()), QXAL_OK);
    ASSERT_TRUE(AudioGroups().LoadGroup(1, groupData.data()));
    EXPECT_FALSE(AudioGroups().LoadGroup(1, groupData.data()));
    EXPECT_FALSE(AudioGroups().UnloadGroup(1)) << "not while loading";
    EXPECT_EQ(AudioGroups().GetLoadProgress(1), 0.0);
    for (int i = 0; i < 500 && !AudioGroups().IsGroupLoaded(1); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Tick();
    }
    ASSERT_TRUE(AudioGroups().IsGroupLoaded(1));
    EXPECT_EQ(AudioGroups().GetLoadProgress(1), 100.0);
    EXPECT_EQ(AudioGroups().PopLoadQueue(), 1);
    const int32_t handle = Play(id);
    ASSERT_GT(handle, 0);

    // The group's gain multiplies into its voices; a ramp reaches them on ticks.
    music->SetGain(0.5f, -20);
    EXPECT_EQ(music->GetGain(), 0.5f) << "a negative time sets at once";
    music->SetGain(-1.0f, 100);
    EXPECT_GT(music->GetGain(), 0.4f);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Tick();
    EXPECT_EQ(music->GetGain(), 0.0f);
    EXPECT_EQ(SourceOf(handle)->gain, 0.0f);

    Render(1600);
    ASSERT_TRUE(AudioGroups().UnloadGroup(1));
    EXPECT_EQ(music->loadState, QXAL_AGRP_UNLOADING);
    EXPECT_FALSE(AudioGroups().LoadGroup(1, groupData.data()));
    EXPECT_EQ(AudioGroups().PopUnloadQueue(), nullptr) << "released only by a tick that finds its voices stopped";
    for (int i = 0; i < 100 && music->loadState != QXAL_AGRP_UNLOADED; ++i) {
        Render(1600);
        Tick();
    }
    EXPECT_EQ(music->loadState, QXAL_AGRP_UNLOADED);
    EXPECT_EQ(AudioGroups().PopUnloadQueue(), groupData.data());
    EXPECT_LT(Audio_GetSound(id)->bufferName, 1) << "the sounds let go of the group data";
    EXPECT_FALSE(AudioGroups().UnloadGroup(0)) << "group 0 stays";
    EXPECT_STREQ(AudioGroups().GetGroupName(7), "<undefined>");
}

TEST_F(QxalGroups, QuitDuringALoadHandsTheGroupDataBack)
{
    Group("audiogroup_default");
    Group("sfx");
    const std::vector<uint8_t> wav = WavImage(std::vector<int16_t>(4800, 1000), 48000);
    for (int32_t i = 0; i < 16; ++i) AddSound("sfx", QXAL_ASSET_WAV, 1, i, wav);
    Init();
    int token = 0;
    ASSERT_TRUE(AudioGroups().LoadGroup(1, &token));
    QXAL_Quit();
    EXPECT_EQ(AudioGroups().PopUnloadQueue(), &token) << "the front end frees it";
    EXPECT_EQ(AudioGroups().PopUnloadQueue(), nullptr);
}

}  // namespace
