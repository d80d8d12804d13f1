// The listener and emitters: the emitter table hands out freed slots
// again, and a voice on an emitter is attenuated by the falloff model
// chosen before it started, judged against the distance models written
// out here (the listener looks along +z, so every position below lies
// straight ahead and the panning cancels in the ratio to a voice heard at
// the reference distance).
#include <cmath>

#include "QxalFixture.h"

using namespace qxal;
using namespace qxaltest;

namespace {

class QxalPositional : public QxalFixture {};

double DistanceModel(int model, double d, double ref, double max, double f)
{
    const double c = std::min(std::max(d, ref), max);
    switch (model) {
    case 0: return 1.0;
    case 1: return ref / (ref + f * (d - ref));
    case 2: return ref / (ref + f * (c - ref));
    case 3: return 1.0 - f * (std::min(d, max) - ref) / (max - ref);
    case 4: return 1.0 - f * (c - ref) / (max - ref);
    case 5: return std::pow(d / ref, -f);
    case 6: return std::pow(c / ref, -f);
    default: return NAN;
    }
}

TEST_F(QxalPositional, FalloffModelsAttenuateAsTheDistanceModels)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("dc", 16384, 480000, 0);
    Init();
    int32_t emitter = -1;
    ASSERT_EQ(QXAL_EmitterCreate(&emitter), QXAL_OK);
    const double ref = 100, max = 1000, factor = 0.5;
    ASSERT_EQ(QXAL_EmitterSetFalloff(emitter, ref, max, factor), QXAL_OK);
    // Both channels at the last frame of a second block, after the gains
    // have settled.
    auto heard = [&] {
        Render(1600);
        const std::vector<float> out = Render(1600);
        return std::pair<double, double>(out[out.size() - 2], out[out.size() - 1]);
    };
    const struct {
        int model;
        double distance;
        double listenerZ;
    } cases[] = {{0, 500, 0}, {1, 300, 0}, {2, 2000, 0}, {3, 400, 0}, {4, 2000, 0},
                 {5, 300, 0}, {6, 2000, 0}, {1, 250, -150}};
    for (const auto& c : cases) {
        // The model is set for every case, the first too: the library keeps
        // its model through a restart, so an earlier test's choice would
        // still hold.
        ASSERT_EQ(QXAL_EngineSetFalloffModel(c.model), QXAL_OK);
        ASSERT_EQ(QXAL_ListenerSetPosition(0, 0, 0, 0), QXAL_OK);
        ASSERT_EQ(QXAL_EmitterSetPosition(emitter, 0, 0, ref), QXAL_OK);
        const int32_t handle = Play(id, 0.0, 1.0, emitter);
        ASSERT_GT(handle, 0);
        Tick();
        const auto atReference = heard();
        ASSERT_GT(atReference.first, 0.01);
        ASSERT_EQ(QXAL_ListenerSetPosition(0, 0, 0, c.listenerZ), QXAL_OK);
        ASSERT_EQ(QXAL_EmitterSetPosition(emitter, 0, 0, c.distance + c.listenerZ), QXAL_OK);
        Tick();
        const auto atDistance = heard();
        const double expected = DistanceModel(c.model, c.distance, ref, max, factor);
        EXPECT_NEAR(atDistance.first / atReference.first, expected, 1e-4) << c.model << " at " << c.distance;
        EXPECT_NEAR(atDistance.second / atReference.second, expected, 1e-4) << c.model << " at " << c.distance;
        QXAL_AudioStopAll(true);
    }
}

TEST_F(QxalPositional, EmitterTableListenerAndPitch)
{
    Group("audiogroup_default");
    const int32_t id = ConstantSound("dc", 16384, 48000, 0);
    Init();
    int32_t e[3];
    for (int32_t& index : e) ASSERT_EQ(QXAL_EmitterCreate(&index), QXAL_OK);
    ASSERT_EQ(QXAL_EmitterSetGain(e[1], 0.5, 0), QXAL_OK);
    ASSERT_EQ(QXAL_EmitterSetPosition(e[1], 4, 5, 6), QXAL_OK);
    const int32_t onSecond = Play(id, 0.0, 1.0, e[1]);
    ASSERT_EQ(QXAL_EmitterFree(e[1]), QXAL_OK);
    EXPECT_EQ(Audio_GetNoiseFromHandle(onSecond), nullptr) << "freeing stops its voices at once";
    uint8_t exists = 1;
    ASSERT_EQ(QXAL_EmitterExists(e[1], &exists), QXAL_OK);
    EXPECT_EQ(exists, 0);
    EXPECT_EQ(Play(id, 0.0, 1.0, e[1]), -1);
    EXPECT_EQ(log.Take().back(), "2 Error: No emitter found for index 1\n");

    int32_t again = -1;
    ASSERT_EQ(QXAL_EmitterCreate(&again), QXAL_OK);
    EXPECT_EQ(again, 1);
    float gain = 0, x = 1, y = 1, z = 1;
    ASSERT_EQ(QXAL_EmitterGetGain(again, &gain), QXAL_OK);
    ASSERT_EQ(QXAL_EmitterGetPosition(again, &x, &y, &z), QXAL_OK);
    EXPECT_EQ(gain, 1.0f);
    EXPECT_EQ(x + y + z, 0.0f);
    EXPECT_TRUE(GetEmitter(again)->voices.empty());
    EXPECT_EQ(GetEmitter(again)->maxDistance, 100000.0f);
    int32_t last = 0, count = 0;
    uint32_t active = 0;
    ASSERT_EQ(QXAL_EngineGetNumEmitters(&last, &count, &active), QXAL_OK);
    EXPECT_EQ(last, 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(active, 3u);

    // Pitch 0 is stored as 0; the voice's pitch sits at the lower limit.
    const int32_t handle = Play(id, 0.0, 1.0, again);
    log.Take();
    ASSERT_EQ(QXAL_EmitterSetPitch(again, 0.0), QXAL_OK);
    float pitch = 1;
    ASSERT_EQ(QXAL_EmitterGetPitch(again, &pitch), QXAL_OK);
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(SourceOf(handle)->pitch, 0.00390625f);
    EXPECT_EQ(log.Take(), std::vector<std::string>{"3 Warning: Source pitch was clipped to 0.003906\n"});

    // The listener: one, index 0; a negative gain silences at once.
    ASSERT_EQ(QXAL_ListenerSetGain(0, -2.0f), QXAL_OK);
    EXPECT_EQ(CurrentContext()->listenerGain, 0.0f);
    int32_t listeners = 0;
    ASSERT_EQ(QXAL_ListenerGetCount(&listeners), QXAL_OK);
    EXPECT_EQ(listeners, 1);
    QXAL_ListenerData data{};
    EXPECT_EQ(QXAL_ListenerGetData(1, &data), QXAL_BAD_INDEX);
    ASSERT_EQ(QXAL_ListenerGetData(0, &data), QXAL_OK);
    EXPECT_EQ(data.lookAt[2], 1.0f) << "the library starts looking along +z";
}

}  // namespace
