// The bus and effect entry points: their refusals by handle, slot and
// parameter with each code and message, buses and effects changed by
// handle as the mix hears them, and parameters changed from the game thread
// while a mixing thread runs the buses.
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "QxalApiFixture.h"
#include "audio/lib/AudioMixer.h"
#include "audio/qxal/AudioBuffers.h"
#include "audio/qxal/BusApi.h"
#include "audio/qxal/EffectApi.h"

using namespace qxal;

namespace {

// Parameter arrays as long as the longest type's (bypass and six).
struct BusFxParams {
    double v[7] = {0, 0, 0, 0, 0, 0, 0};
};

BusFxParams BusFx(std::initializer_list<double> values)
{
    BusFxParams p;
    int i = 0;
    for (double v : values) p.v[i++] = v;
    return p;
}

class BusEffectApi : public qxaltest::QxalApiFixture {
protected:
    int32_t NewEffect(QXAL_EffectType type, BusFxParams p)
    {
        int32_t handle = -1;
        EXPECT_EQ(QXAL_EffectCreate(type, p.v, &handle), 0);
        return handle;
    }
    // A buffer sound of 16-bit mono samples that are all value, at the
    // device's rate; its bytes live as long as the test.
    int32_t ConstantSound(int16_t value, size_t frames)
    {
        auto& samples = m_samples.emplace_back(frames, value);
        int32_t id = -1;
        EXPECT_EQ(QXAL_BufferSoundCreate(samples.data(), 0, 2, 48000, 0, static_cast<int32_t>(frames * 2), 0, &id), 0);
        return id;
    }

private:
    std::vector<std::vector<int16_t>> m_samples;
};

TEST_F(BusEffectApi, RefusalsByHandleSlotAndParameter)
{
    int32_t bus = -1;
    ASSERT_EQ(QXAL_BusCreate(&bus), 0);
    EXPECT_EQ(bus, 1);
    const int32_t gain = NewEffect(QXAL_EFFECT_GAIN, BusFx({0, 1}));
    const int32_t eq = NewEffect(QXAL_EFFECT_EQ, BusFx({0}));
    int32_t i = 0;
    double d = 0;
    const char* kNull = "A given parameter was nullptr\n";
    const char* kNoBus = "Handle did not map to an existing audio bus\n";
    const char* kNoFx = "Handle did not map to an existing audio effect\n";
    ExpectRefusals({
        {"BusCreate null", [] { return QXAL_BusCreate(nullptr); }, 3, kNull},
        {"BusFree main", [] { return QXAL_BusFree(0); }, 4, "Cannot free main audio bus\n"},
        {"BusFree unknown", [] { return QXAL_BusFree(99); }, 5, kNoBus},
        {"BusGetParameter 2", [&] { return QXAL_BusGetParameter(bus, 2, &d); }, 4,
         "Attempted to get unknown bus parameter\n"},
        {"BusSetParameter -1", [&] { return QXAL_BusSetParameter(bus, -1, 0); }, 4,
         "Attempted to set unknown bus parameter\n"},
        {"BusGetParameter unknown bus", [&] { return QXAL_BusGetParameter(-5, 1, &d); }, 5, kNoBus},
        {"BusGetParameter null", [&] { return QXAL_BusGetParameter(bus, 1, nullptr); }, 3, kNull},
        {"BusSetEffect unknown effect", [&] { return QXAL_BusSetEffect(bus, 0, 123456); }, 5, kNoFx},
        {"BusSetEffect unknown bus first", [&] { return QXAL_BusSetEffect(99, 0, 123456); }, 5, kNoBus},
        {"BusClearEffect slot 8", [&] { return QXAL_BusClearEffect(bus, 8); }, 7,
         "Attempted to clear a non-existent effect slot\n"},
        {"BusClearEffect slot -1", [&] { return QXAL_BusClearEffect(bus, -1); }, 4,
         "Attempted to clear an empty bus slot\n"},
        {"BusClearEffect empty", [&] { return QXAL_BusClearEffect(bus, 3); }, 4,
         "Attempted to clear an empty bus slot\n"},
        {"BusClearEmitters main", [] { return QXAL_BusClearEmitters(0); }, 4,
         "Cannot clear emitters on the main audio bus\n"},
        {"BusGetNumEmitters unknown", [&] { return QXAL_BusGetNumEmitters(7, &i); }, 5, kNoBus},
        {"EffectSetParam unknown", [] { return QXAL_EffectSetParam(123456, 0, 1); }, 5, kNoFx},
        {"EffectCreate type 12", [&] { return QXAL_EffectCreate(static_cast<QXAL_EffectType>(12), nullptr, &i); }, 7,
         "Value does not map to an audio effect type\n"},
        {"EffectCreate type -1", [&] { return QXAL_EffectCreate(static_cast<QXAL_EffectType>(-1), nullptr, &i); }, 7,
         "Value does not map to an audio effect type\n"},
        {"EffectCreate null", [] { return QXAL_EffectCreate(QXAL_EFFECT_GAIN, nullptr, nullptr); }, 3, kNull},
        {"EQRegisterBand on a gain", [&] { return QXAL_EQRegisterBand(gain, 0, gain); }, 5, kNoFx},
        {"EQRegisterBand of itself", [&] { return QXAL_EQRegisterBand(eq, 0, eq); }, 4,
         "An EQ effect cannot be a band of an EQ effect\n"},
        {"EmitterSetBus bus before emitter", [] { return QXAL_EmitterSetBus(-1, 99); }, 5, kNoBus},
        {"EmitterSetBus no emitter", [] { return QXAL_EmitterSetBus(-1, 0); }, 5,
         "Index did not map to an existing audio emitter\n"},
        {"EmitterGetBus no emitter", [&] { return QXAL_EmitterGetBus(12345, &i); }, 5,
         "Index did not map to an existing audio emitter\n"},
    });
    // Answers that are no refusal.
    EXPECT_EQ(QXAL_BusGetEffect(bus, 8, &i), 0);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(QXAL_BusGetEffect(bus, -1, &i), 0);
    EXPECT_EQ(i, -1);
    EXPECT_EQ(QXAL_BusSetEffect(bus, 8, gain), 0) << "a slot outside 0..7 is ignored";
    EXPECT_EQ(QXAL_EffectFree(123456), 0);
    EXPECT_EQ(QXAL_EQRegisterBand(eq, 9, gain), 0) << "a band outside 0..7 is ignored";

    // Without a mixer.
    QXAL_Quit();
    const char* kNoMixer = "Audio mixer has not been initialised\n";
    ExpectRefusals({
        {"BusCreate", [&] { return QXAL_BusCreate(&i); }, 2, kNoMixer},
        {"BusFree main", [] { return QXAL_BusFree(0); }, 4, "Cannot free main audio bus\n"},
        {"BusGetEffect", [&] { return QXAL_BusGetEffect(0, 0, &i); }, 2, kNoMixer},
        {"BusSetParameter", [] { return QXAL_BusSetParameter(0, 1, 1); }, 2, kNoMixer},
        {"EffectCreate", [&] { return QXAL_EffectCreate(QXAL_EFFECT_GAIN, nullptr, &i); }, 2, kNoMixer},
        {"EffectSetParam", [&] { return QXAL_EffectSetParam(gain, 1, 1); }, 2, kNoMixer},
        {"EmitterSetBus", [] { return QXAL_EmitterSetBus(0, 0); }, 2, kNoMixer},
    });
    EXPECT_EQ(QXAL_BusFree(bus), 0) << "nothing to free without a mixer";
    EXPECT_EQ(QXAL_EffectFree(gain), 0);
    ASSERT_EQ(QXAL_Init(), 0);
    device = alcGetContextsDevice(CurrentContext());
}

TEST_F(BusEffectApi, BusesAndEffectsByHandleAsTheMixHearsThem)
{
    // A constant 0.5 played plainly is heard at 0.5/sqrt(2) per channel; a
    // gain effect of 0.5 in slot 7 of the main bus and the bus gain 0.5
    // make a quarter of that, bypassing the bus or clearing the slot undo
    // each.
    ASSERT_GT(PlayId(ConstantSound(16384, 48000), true), 0);
    const double plain = 0.5 * 0.70710678118654752;
    auto heard = [&] {
        const std::vector<float> out = Render(1600);
        return static_cast<double>(out[2 * 1599]);
    };
    ASSERT_NEAR(heard(), plain, 1e-6);

    const int32_t half = NewEffect(QXAL_EFFECT_GAIN, BusFx({0, 0.5}));
    ASSERT_EQ(QXAL_BusSetEffect(0, 7, half), 0);
    ASSERT_EQ(QXAL_BusSetParameter(0, QXAL_BUS_GAIN, 0.5), 0);
    heard();  // the gain stages glide to their new values over a block
    EXPECT_NEAR(heard(), plain / 4, 1e-6);

    int32_t inSlot = -1;
    double value = -1;
    EXPECT_EQ(QXAL_BusGetEffect(0, 7, &inSlot), 0);
    EXPECT_EQ(inSlot, half);
    EXPECT_EQ(QXAL_BusGetParameter(0, QXAL_BUS_GAIN, &value), 0);
    EXPECT_EQ(value, 0.5);
    ASSERT_EQ(QXAL_BusSetParameter(0, QXAL_BUS_GAIN, 0.1), 0);
    EXPECT_EQ(QXAL_BusGetParameter(0, QXAL_BUS_GAIN, &value), 0);
    EXPECT_EQ(value, static_cast<double>(0.1f)) << "the gain crosses as a 32-bit float";
    ASSERT_EQ(QXAL_BusSetParameter(0, QXAL_BUS_GAIN, 0.5), 0);

    // Bypassed, the bus passes its voices on raw.
    ASSERT_EQ(QXAL_BusSetParameter(0, QXAL_BUS_BYPASS, 1), 0);
    EXPECT_EQ(QXAL_BusGetParameter(0, QXAL_BUS_BYPASS, &value), 0);
    EXPECT_EQ(value, 1.0);
    EXPECT_NEAR(heard(), plain, 1e-6);
    // A value that is not a number does not bypass.
    ASSERT_EQ(QXAL_BusSetParameter(0, QXAL_BUS_BYPASS, std::nan("")), 0);
    EXPECT_EQ(QXAL_BusGetParameter(0, QXAL_BUS_BYPASS, &value), 0);
    EXPECT_EQ(value, 0.0);

    // A freed effect handle keeps running in the slot that holds it; the
    // effect's own parameters change it there until then.
    ASSERT_EQ(QXAL_EffectFree(half), 0);
    EXPECT_EQ(QXAL_EffectSetParam(half, 1, 1.0), 5);
    heard();
    EXPECT_NEAR(heard(), plain / 4, 1e-6);
    EXPECT_EQ(QXAL_BusGetEffect(0, 7, &inSlot), 0);
    EXPECT_EQ(inSlot, half);
    ASSERT_EQ(QXAL_BusClearEffect(0, 7), 0);
    EXPECT_EQ(QXAL_BusGetEffect(0, 7, &inSlot), 0);
    EXPECT_EQ(inSlot, -1);
    heard();
    EXPECT_NEAR(heard(), plain / 2, 1e-6);

    // An effect parameter by index: a new gain effect bypassed, then not.
    const int32_t quarter = NewEffect(QXAL_EFFECT_GAIN, BusFx({1, 0.25}));
    ASSERT_EQ(QXAL_BusSetEffect(0, 0, quarter), 0);
    heard();
    EXPECT_NEAR(heard(), plain / 2, 1e-6);
    ASSERT_EQ(QXAL_EffectSetParam(quarter, 0, 0), 0);
    heard();
    EXPECT_NEAR(heard(), plain / 8, 1e-6);

    // A new bus with no emitter still sums its (silent) buffer into the
    // main bus; freeing it leaves the main bus as it was.
    int32_t bus = -1;
    ASSERT_EQ(QXAL_BusCreate(&bus), 0);
    EXPECT_NEAR(heard(), plain / 8, 1e-6);
    EXPECT_EQ(QXAL_BusFree(bus), 0);
    EXPECT_EQ(QXAL_BusFree(bus), 5);
    EXPECT_NEAR(heard(), plain / 8, 1e-6);
}

TEST_F(BusEffectApi, ParametersChangeByHandleWhileTheMixRuns)
{
    // The game thread sets bus bypass and gain, effect parameters and slots
    // through the entry points while a mixing thread renders blocks: every
    // block stays made of numbers (and the race detector finds nothing).
    ASSERT_GT(PlayId(ConstantSound(16384, 4800), true), 0);
    int32_t bus = -1;
    ASSERT_EQ(QXAL_BusCreate(&bus), 0);
    const QXAL_EffectType types[] = {QXAL_EFFECT_LPF2, QXAL_EFFECT_COMPRESSOR, QXAL_EFFECT_REVERB1,
                                     QXAL_EFFECT_DELAY, QXAL_EFFECT_TREMOLO, QXAL_EFFECT_BITCRUSHER,
                                     QXAL_EFFECT_GAIN, QXAL_EFFECT_EQ};
    std::vector<int32_t> effects;
    for (QXAL_EffectType type : types) effects.push_back(NewEffect(type, BusFx({0, 0.5, 0.5, 0.5, 0.5, 0.5, 1})));
    const int32_t band = NewEffect(QXAL_EFFECT_PEAKEQ, BusFx({0, 1000, 2, 2}));

    std::atomic<bool> done{false}, allFinite{true};
    std::thread mixing([&] {
        for (int block = 0; block < 200; ++block) {
            for (float v : Render(256, 256))
                if (!std::isfinite(v)) allFinite = false;
        }
        done = true;
    });
    for (int round = 0; !done; ++round) {
        const double x = (round % 17) / 16.0;
        for (size_t k = 0; k < effects.size(); ++k) {
            for (int index = 0; index < 7; ++index)
                QXAL_EffectSetParam(effects[k], index, index == 0 ? (round % 5 == 0) : x * 4);
            const int32_t target = (round + static_cast<int32_t>(k)) % 2 ? 0 : bus;
            if (round % 3 == 0) QXAL_BusClearEffect(target, static_cast<int32_t>(k));
            else QXAL_BusSetEffect(target, static_cast<int32_t>(k), effects[k]);
        }
        QXAL_BusSetParameter(0, QXAL_BUS_GAIN, x);
        QXAL_BusSetParameter(bus, QXAL_BUS_BYPASS, round % 7 == 0);
        QXAL_EQRegisterBand(effects.back(), round % 8, round % 2 ? band : -1);
    }
    mixing.join();
    EXPECT_TRUE(allFinite);
}

}  // namespace
