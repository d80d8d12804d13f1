// The buses: each runs its slots in order and then its gain, is summed into
// the main bus, and the main bus into the block; judged against the chain
// worked out here from each stage's own formula.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "EffectTestSupport.h"
#include "MixFixture.h"
#include "audio/lib/AudioMixer.h"
#include "audio/lib/Biquads.h"
#include "audio/lib/Delay.h"

using namespace qxal;
using namespace effect_test;

namespace {

// Emitters are only ever compared by address here.
const int kBusTestEmitters[2] = {0, 0};


TEST(BusMixer, BusChainRunsSlotsInOrderThenGainAndSumsIntoMain)
{
    // Bus: 0.9 through gain 0.8 (slot 0), a 2-bit crusher (slot 3: 0.72
    // rounds to 1), gain 3 (slot 7), then the bus gain 0.1: 0.3. In the
    // opposite order the crusher would see 2.7, clamped to 1: 0.08. A bus
    // with no emitter, or a bypassed one, passes its raw 0.9 on.
    struct Case {
        bool linked, bypassed;
        double busResult;
    } cases[] = {{true, false, 0.3}, {false, false, 0.9}, {true, true, 0.9}};
    const QXAL_DeviceProps props{48000, 2};
    for (const Case& c : cases) {
        AudioMixer mixer;
        AudioBus* bus = mixer.GetBusWithHandle(mixer.CreateBus());
        ASSERT_NE(bus, nullptr);
        if (c.linked) mixer.LinkEmitterToBus(&kBusTestEmitters[0], bus);
        bus->SetBypassState(c.bypassed);
        bus->SetEffect(7, AudioEffect::Create(QXAL_EFFECT_GAIN, FxP({0, 3}).v, props));
        bus->SetEffect(0, AudioEffect::Create(QXAL_EFFECT_GAIN, FxP({0, 0.8}).v, props));
        bus->SetEffect(3, AudioEffect::Create(QXAL_EFFECT_BITCRUSHER, FxP({0, 1, 1, 2, 1}).v, props));
        bus->SetGain(0.1);
        const int frames = 64;
        std::vector<float> out(2 * frames, 0.0f);
        mixer.Lock();
        mixer.ResizeAndClearBuffers(1, 2, frames);
        std::fill(bus->GetMixBuffer(), bus->GetMixBuffer() + 2 * frames, 0.9f);
        std::fill(mixer.GetMainBus()->GetMixBuffer(), mixer.GetMainBus()->GetMixBuffer() + 2 * frames, 0.25f);
        mixer.Process(out.data(), 2, frames);
        mixer.Unlock();
        for (float v : out) ASSERT_NEAR(v, 0.25 + c.busResult, 1e-6) << c.linked << c.bypassed;
    }
}

TEST(BusMixer, HandlesLinksAndEffectsByHandle)
{
    AudioMixer mixer;
    EXPECT_EQ(mixer.CreateBus(), 1);
    EXPECT_EQ(mixer.CreateBus(), 2);
    EXPECT_EQ(mixer.GetBusWithHandle(0), mixer.GetMainBus());
    AudioBus* bus = mixer.GetBusWithHandle(2);
    mixer.LinkEmitterToBus(&kBusTestEmitters[0], bus);
    mixer.LinkEmitterToBus(&kBusTestEmitters[1], bus);
    mixer.LinkEmitterToBus(&kBusTestEmitters[1], bus);
    EXPECT_EQ(bus->GetLinkedEmitters().size(), 2u);
    mixer.DestroyBus(mixer.GetMainBus()); // refused
    mixer.DestroyBus(bus);
    EXPECT_EQ(mixer.GetBusWithHandle(2), nullptr);
    EXPECT_EQ(mixer.GetMainBus()->GetLinkedEmitters().size(), 2u);
    EXPECT_EQ(mixer.CreateBus(), 3); // handles are not reused

    // Effects by handle follow device changes; a freed handle's effect
    // keeps running in the slot that shares it.
    const double params[7] = {0, 0.5, 0, 1};
    int32_t handle = mixer.CreateEffect(QXAL_EFFECT_DELAY, params, {1000, 1});
    auto delay = std::dynamic_pointer_cast<DelayEffect>(mixer.GetFxWithHandle(handle));
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->Line().GetNumFrames(), 5001);
    mixer.DeviceUpdated({2000, 2});
    EXPECT_EQ(delay->Line().GetNumFrames(), 10001);
    EXPECT_EQ(delay->Line().GetNumChannels(), 2);
    mixer.GetMainBus()->SetEffect(1, delay);
    mixer.DestroyEffect(handle);
    EXPECT_EQ(mixer.GetFxWithHandle(handle), nullptr);
    EXPECT_EQ(mixer.GetMainBus()->GetEffect(1), delay);
    EXPECT_EQ(mixer.GetMainBus()->GetEffect(8), nullptr);
}

class BusMixTest : public MixFixture {};

TEST_F(BusMixTest, SourceOnABusIsMixedThroughItsChain)
{
    // A direct source of constant 0.5 on a bus whose slot halves it and
    // whose gain halves it again: a quarter of what the main bus gives.
    // Destroying the bus sends the source back to the main bus.
    std::vector<float> samples(48000, 0.5f);
    uint32_t source = Source(AL_FORMAT_MONO_FLOAT32, samples.data(), static_cast<int32_t>(samples.size() * 4), 48000);
    alSourcei(source, QXAL_DIRECT, 1);
    alSourcePlay(source);
    std::vector<float> plain = Render(4800);

    AudioBus* bus = mixer.GetBusWithHandle(mixer.CreateBus());
    mixer.LinkEmitterToBus(&kBusTestEmitters[0], bus);
    bus->SetEffect(2, AudioEffect::Create(QXAL_EFFECT_GAIN, FxP({0, 0.5}).v, {48000, 2}));
    bus->SetGain(0.5);
    qxalSourcePtr(source, QXAL_BUS, bus);
    std::vector<float> routed = Render(4800);
    ASSERT_GT(std::fabs(plain.back()), 0.1f);
    for (size_t i = 0; i < routed.size(); ++i) ASSERT_NEAR(routed[i], 0.25 * plain.back(), 1e-6) << i;

    mixer.DestroyBus(bus);
    std::vector<float> back = Render(4800);
    for (size_t i = 0; i < back.size(); ++i) ASSERT_NEAR(back[i], plain.back(), 1e-6) << i;
}

} // namespace

namespace {

TEST(BusMixerThreads, ParametersChangeWhileTheMixRuns)
{
    // The game thread changes every kind of parameter, the bus gain, bypass
    // and an equaliser band while a mixing thread processes blocks: every
    // block stays made of numbers (and the race detector finds nothing).
    const QXAL_DeviceProps props{48000, 2};
    AudioMixer mixer;
    AudioBus* bus = mixer.GetBusWithHandle(mixer.CreateBus());
    mixer.LinkEmitterToBus(&kBusTestEmitters[0], bus);
    const int32_t types[] = {QXAL_EFFECT_LPF2,    QXAL_EFFECT_COMPRESSOR, QXAL_EFFECT_REVERB1, QXAL_EFFECT_DELAY,
                             QXAL_EFFECT_TREMOLO, QXAL_EFFECT_BITCRUSHER, QXAL_EFFECT_EQ};
    std::vector<std::shared_ptr<AudioEffect>> effects;
    for (int32_t type : types) {
        effects.push_back(AudioEffect::Create(type, FxP({0, 0.5, 0.5, 0.5, 0.5, 0.5, 1}).v, props));
        bus->SetEffect(static_cast<int32_t>(effects.size()) - 1, effects.back());
    }
    auto band = AudioEffect::Create(QXAL_EFFECT_PEAKEQ, FxP({0, 1000, 2, 2}).v, props);
    auto& eq = dynamic_cast<EQEffect&>(*effects.back());

    std::atomic<bool> done{false}, allFinite{true};
    std::thread mixing([&] {
        const std::vector<float> noise = FxNoise(2 * 256);
        std::vector<float> out(2 * 256);
        for (int block = 0; block < 300; ++block) {
            std::fill(out.begin(), out.end(), 0.0f);
            mixer.Lock();
            mixer.ResizeAndClearBuffers(1, 2, 256);
            std::copy(noise.begin(), noise.end(), bus->GetMixBuffer());
            mixer.Process(out.data(), 2, 256);
            mixer.Unlock();
            for (float v : out)
                if (!std::isfinite(v)) allFinite = false;
        }
        done = true;
    });
    for (int round = 0; !done; ++round) {
        const double x = (round % 17) / 16.0;
        for (auto& e : effects)
            for (int index = 0; index < 7; ++index) e->UpdateParam(index, index == 0 ? (round % 5 == 0) : x * 4);
        bus->SetGain(x);
        bus->SetBypassState(round % 7 == 0);
        eq.RegisterBand(round % 8, round % 2 ? band : nullptr);
    }
    mixing.join();
    EXPECT_TRUE(allFinite);
}

} // namespace
