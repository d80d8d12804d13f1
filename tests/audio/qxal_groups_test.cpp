// Audio groups: a group's sounds play only while it is loaded; loads run
// on a loader thread and finish at a tick, unloads wait for the group's
// voices; the queues hand finished loads and spent group data back; the
// group gain ramps.
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "QxalFixture.h"
#include "audio/qxal/SyncGroupApi.h"

using namespace qxal;
using namespace qxaltest;

namespace {

class QxalGroups : public QxalFixture {
protected:
    // Loads group 1 from its data (one block per sound) and waits for the
    // loader thread, as the frame would.
    void LoadAndWait(std::vector<uint8_t>& groupData)
    {
        ASSERT_TRUE(AudioGroups().LoadGroup(1, groupData.data()));
        for (int i = 0; i < 500 && !AudioGroups().IsGroupLoaded(1); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Tick();
        }
        ASSERT_TRUE(AudioGroups().IsGroupLoaded(1));
        AudioGroups().PopLoadQueue();
    }
    void UnloadAndWait()
    {
        ASSERT_TRUE(AudioGroups().UnloadGroup(1));
        for (int i = 0; i < 100 && AudioGroups().GetGroup(1)->loadState != QXAL_AGRP_UNLOADED; ++i) {
            Render(1600);
            Tick();
        }
        ASSERT_EQ(AudioGroups().GetGroup(1)->loadState, QXAL_AGRP_UNLOADED);
        AudioGroups().PopUnloadQueue();
    }
};

TEST_F(QxalGroups, LoadPlayRampAndUnload)
{
    Group("audiogroup_default");
    CAudioGroup* music = Group("music");
    CAudioGroup* empty = Group("empty");
    ASSERT_EQ(music->id, 1);
    const int32_t id = AddSound("snd_music", QXAL_ASSET_WAV, 1, 0);
    const std::vector<uint8_t> wav = PcmWav(std::vector<int16_t>(48000, 1000), 48000);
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

// A group's data goes back at its unload: a later load whose file holds a
// block for only one of its two sounds leaves the other unprepared rather
// than preparing it from the data that went back.
TEST_F(QxalGroups, AReloadWithABlockMissingDoesNotReachTheDataHandedBack)
{
    Group("audiogroup_default");
    Group("sfx");
    const int32_t first = AddSound("first", QXAL_ASSET_WAV, 1, 0);
    const int32_t second = AddSound("second", QXAL_ASSET_WAV, 1, 1);
    const std::vector<uint8_t> wav = PcmWav(std::vector<int16_t>(4800, 2000), 48000);
    auto block = [&wav](std::vector<uint8_t>& data, size_t at) {
        const uint32_t size = static_cast<uint32_t>(wav.size());
        std::memcpy(data.data() + at, &size, 4);
        std::memcpy(data.data() + at + 4, wav.data(), wav.size());
    };
    Init();
    auto both = std::make_unique<std::vector<uint8_t>>(2 * (4 + wav.size()));
    block(*both, 0);
    block(*both, 4 + wav.size());
    ASSERT_EQ(QXAL_WADLoadAssetAudioData(1, 0, both->data()), QXAL_OK);
    ASSERT_EQ(QXAL_WADLoadAssetAudioData(1, 1, both->data() + 4 + wav.size()), QXAL_OK);
    LoadAndWait(*both);
    EXPECT_GT(Audio_GetSound(second)->bufferName, 0);
    UnloadAndWait();
    both.reset();  // the front end frees what the unload queue gave back

    std::vector<uint8_t> one(4 + wav.size());
    block(one, 0);
    ASSERT_EQ(QXAL_WADLoadAssetAudioData(1, 0, one.data()), QXAL_OK);
    LoadAndWait(one);
    EXPECT_GT(Audio_GetSound(first)->bufferName, 0);
    EXPECT_LT(Audio_GetSound(second)->bufferName, 1) << "no block, no buffer";
    const int32_t handle = Play(first);
    ASSERT_GT(handle, 0);
    EXPECT_NEAR(Render(1600)[100], 2000 / 32768.0 * 0.70710678118654752, 1e-6) << "the sound with a block plays";
}

TEST_F(QxalGroups, QuitDuringALoadHandsTheGroupDataBack)
{
    Group("audiogroup_default");
    Group("sfx");
    const std::vector<uint8_t> wav = PcmWav(std::vector<int16_t>(4800, 1000), 48000);
    for (int32_t i = 0; i < 16; ++i) AddSound("sfx", QXAL_ASSET_WAV, 1, i, wav);
    Init();
    int token = 0;
    ASSERT_TRUE(AudioGroups().LoadGroup(1, &token));
    QXAL_Quit();
    EXPECT_EQ(AudioGroups().PopUnloadQueue(), &token) << "the front end frees it";
    EXPECT_EQ(AudioGroups().PopUnloadQueue(), nullptr);
}

// A sync group holding a sound of a group that was unloaded since is
// refused whole: no track plays, the group stays stopped, and it plays
// again once the group is loaded.
TEST_F(QxalGroups, ASyncGroupWithAnUnloadedSoundDoesNotPlay)
{
    Group("audiogroup_default");
    Group("music");
    const int32_t steady = ConstantSound("steady", 1000, 48000, 0);
    const int32_t music = AddSound("snd_music", QXAL_ASSET_WAV, 1, 0);
    const std::vector<uint8_t> wav = PcmWav(std::vector<int16_t>(48000, 3000), 48000);
    std::vector<uint8_t> groupData(4 + wav.size());
    const uint32_t size = static_cast<uint32_t>(wav.size());
    std::memcpy(groupData.data(), &size, 4);
    std::memcpy(groupData.data() + 4, wav.data(), wav.size());
    Init();
    ASSERT_EQ(QXAL_WADLoadAssetAudioData(1, 0, groupData.data()), QXAL_OK);
    LoadAndWait(groupData);

    int32_t group = -1, track = -1;
    ASSERT_EQ(QXAL_SyncGroupCreate(true, &group), 0);
    ASSERT_EQ(QXAL_SyncGroupAddSound(group, steady, &track), 0);
    ASSERT_EQ(QXAL_SyncGroupAddSound(group, music, &track), 0);
    UnloadAndWait();

    log.Take();
    ASSERT_EQ(QXAL_SyncGroupPlay(group), 0);
    EXPECT_EQ(log.Take(), (std::vector<std::string>{
                              "2 Error: Audio group for snd_music (1) is not loaded\n",
                              "2 Error: Failed to play sync group - playback configuration was invalid\n"}));
    uint8_t playing = 9;
    ASSERT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), 0);
    EXPECT_EQ(playing, 0);
    for (const CNoise* voice : VoiceList()) EXPECT_EQ(voice->active, 0) << "no track holds a voice";
    for (float v : Render(3200)) ASSERT_EQ(v, 0.0f);
    Tick();
    EXPECT_TRUE(PopEnds().empty());

    ASSERT_EQ(QXAL_WADLoadAssetAudioData(1, 0, groupData.data()), QXAL_OK);
    LoadAndWait(groupData);
    ASSERT_EQ(QXAL_SyncGroupPlay(group), 0);
    ASSERT_EQ(QXAL_SyncGroupIsPlaying(group, &playing), 0);
    EXPECT_EQ(playing, 1);
    const std::vector<float> out = Render(1600);
    EXPECT_NEAR(out[200], (1000 + 3000) / 32768.0 * 0.70710678118654752, 1e-6) << "both tracks are heard";
    ASSERT_EQ(QXAL_SyncGroupFree(group), 0);
}

}  // namespace
