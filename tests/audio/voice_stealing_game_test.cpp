// Voices chosen by priority as a packed game sees them: 130 play requests on
// the 128 voices of the default voice limit, with chosen priorities and one
// sound decoded while playing. A model of the voice choice written here
// (first free voice, grow to 128, then steal the lowest priority strictly
// below the request's, earliest on a tie, a non-decoding request never
// taking a decoding voice) says which requests get a voice and which
// playbacks are stolen. Every playback then ends exactly once with one
// asynchronous event 80 {"sound_id", "asset_id", "was_stopped"}: stolen and
// stopped ones flagged as stopped, the rest as finished.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AudioStreamFixture.h"
#include "audio/qxal/AudioMain.h"
#include "harness/GameHarness.h"

namespace {

struct StealRequest {
    int asset;  // 0: WAV in memory, 1: Ogg decoded while playing
    double priority;
};

struct StealOutcome {
    std::vector<bool> gotVoice;  // per request
    std::vector<bool> stolen;    // per request: its playback was taken over
};

// The voice choice, modelled: voices never end between the requests (they
// are all made in one script run, before any tick).
StealOutcome ModelVoiceChoice(const std::vector<StealRequest>& requests, size_t limit)
{
    struct ModelVoice {
        int request;
        double priority;
        bool decoding;
    };
    std::vector<ModelVoice> voices;
    StealOutcome out{std::vector<bool>(requests.size()), std::vector<bool>(requests.size())};
    for (size_t r = 0; r < requests.size(); ++r) {
        const bool decoding = requests[r].asset == 1;
        const ModelVoice fresh{int(r), requests[r].priority, decoding};
        if (voices.size() < limit) {
            voices.push_back(fresh);
            out.gotVoice[r] = true;
            continue;
        }
        int victim = -1;
        for (size_t v = 0; v < voices.size(); ++v) {
            if (!decoding && voices[v].decoding) continue;
            if (voices[v].priority < requests[r].priority &&
                (victim < 0 || voices[v].priority < voices[size_t(victim)].priority))
                victim = int(v);
        }
        if (victim < 0) continue;
        out.stolen[size_t(voices[size_t(victim)].request)] = true;
        voices[size_t(victim)] = fresh;
        out.gotVoice[r] = true;
    }
    return out;
}

class VoiceStealingGame : public ::testing::Test {
protected:
    void SetUp() override { QXAL_Quit(); }
    void TearDown() override
    {
        QXAL_Quit();
        sounds.Close();
    }
    audiotest::SoundFolder sounds;
};

TEST_F(VoiceStealingGame, RequestsStealByPriorityAndEveryPlaybackEndsWithOneEvent)
{
    AUDIO_REQUIRE_TOOLS();
    sounds.Open("solvane-voice-stealing");
    sounds.MakeSound("tone", "-r 48000 -c 1 -b 16", "0.3 sine 440 vol 0.2");
    if (HasFatalFailure()) return;

    // 128 requests fill the voices; request 5 is the decoding voice with the
    // lowest priority, requests 9 and 12 tie just above it. Request 128 asks
    // with the tied priority (nothing strictly below it that it may take),
    // request 129 with more (the earlier of the tie goes).
    std::vector<StealRequest> requests(130, StealRequest{0, 50});
    requests[5] = {1, 1};
    requests[9] = {0, 3};
    requests[12] = {0, 3};
    requests[40] = {1, 20};
    requests[128] = {0, 3};
    requests[129] = {0, 10};
    const StealOutcome model = ModelVoiceChoice(requests, 128);
    // The game stops two playbacks itself once every request is made.
    const std::vector<int> stoppedByGame = {0, 64};

    std::string init;
    for (size_t r = 0; r < requests.size(); ++r) {
        std::ostringstream line;
        line << "push.d 0; conv.d.v\npush.d " << requests[r].priority << "; conv.d.v\npushi " << requests[r].asset
             << "; conv.i.v\ncall audio_play_sound, 3\npop.v.v local.h\n"
             << "push.s \"req " << r << " \"; conv.s.v\npush.v local.h\ncall string, 1\nadd.v.v\n"
             << "call show_debug_message, 1\npopnull.v\n";
        if (r == size_t(stoppedByGame[0])) line << "push.v local.h\npop.v.v local.a\n";
        if (r == size_t(stoppedByGame[1])) line << "push.v local.h\npop.v.v local.b\n";
        init += line.str();
    }
    init += "push.v local.a\ncall audio_stop_sound, 1\npopnull.v\npush.v local.b\ncall audio_stop_sound, 1\npopnull.v\n";
    auto field = [](const std::string& key) {
        return "push.s \"" + key + "\"; conv.s.v\npush.v self.async_load\ncall ds_map_find_value, 2\ncall string, 1\nadd.v.v\n";
    };
    const std::string heard = "push.s \"ended \"; conv.s.v\n" + field("sound_id") + "push.s \" \"; conv.s.v\nadd.v.v\n" +
                              field("asset_id") + "push.s \" \"; conv.s.v\nadd.v.v\n" + field("was_stopped") +
                              "call show_debug_message, 1\npopnull.v\nexit\n";
    const std::string game = "header { version 17; room_order 0 }\nglobal_init { code \"init\" }\n"
                             "audio_groups { group \"audiogroup_default\" }\n"
                             "sounds { sound \"snd_wav\" { type wav; data \"" +
                             sounds.Path("tone.wav") + "\" }; sound \"snd_ogg\" { type ogg; data \"" +
                             sounds.Path("tone.ogg") +
                             "\" } }\n"
                             "code {\n  entry \"init\" { locals 8; asm {\n" +
                             init + "exit\n  } }\n  entry \"heard\" { asm {\n" + heard +
                             "} }\n}\n"
                             "objects { object \"listener\" { event other 80 \"heard\" } }\n"
                             "rooms { room \"only\" { instance { object 0; id 100001 }; creation_order 100001 } }\n";
    solvane::harness::RunOptions options;
    options.frames = 150;  // 2.5 s paced: every 0.3 s playback has ended well before
    options.paced = true;
    const auto run = solvane::harness::RunDescription(game, options);
    ASSERT_EQ(run.exitStatus, 0) << run.log;

    // Each request's handle, and each ending as (asset, was_stopped) by handle.
    std::vector<long> handle(requests.size(), 0);
    std::map<long, std::vector<std::pair<int, int>>> endings;
    for (const std::string& line : run.lines) {
        std::istringstream in(line);
        std::string word;
        in >> word;
        if (word == "req") {
            size_t r = 0;
            long h = 0;
            if (in >> r >> h && r < requests.size()) handle[r] = h;
        } else if (word == "ended") {
            long h = 0;
            int asset = 0, stopped = 0;
            if (in >> h >> asset >> stopped) endings[h].push_back({asset, stopped});
        }
    }
    const std::vector<int> stoppedList = stoppedByGame;
    size_t expectedEvents = 0;
    long previous = 0;
    for (size_t r = 0; r < requests.size(); ++r) {
        SCOPED_TRACE("request " + std::to_string(r));
        if (!model.gotVoice[r]) {
            EXPECT_EQ(handle[r], -1);
            continue;
        }
        // Handles count on from play to play.
        EXPECT_GT(handle[r], previous);
        previous = handle[r];
        ++expectedEvents;
        const bool byGame = r == size_t(stoppedList[0]) || r == size_t(stoppedList[1]);
        const int wasStopped = model.stolen[r] || byGame ? 1 : 0;
        EXPECT_EQ(endings[handle[r]], (std::vector<std::pair<int, int>>{{requests[r].asset, wasStopped}}));
    }
    size_t events = 0;
    for (const auto& [h, list] : endings) events += list.size();
    EXPECT_EQ(events, expectedEvents) << run.log;
    // What the model says, spelled out: request 128 gets no voice, 129 takes
    // request 9's (the decoding voice of request 5 is lower but not
    // takeable, request 12 ties later in the table).
    EXPECT_FALSE(model.gotVoice[128]);
    EXPECT_TRUE(model.gotVoice[129]);
    EXPECT_TRUE(model.stolen[9]);
    EXPECT_FALSE(model.stolen[5]);
    EXPECT_FALSE(model.stolen[12]);
}

}  // namespace
