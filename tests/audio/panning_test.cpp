// Gains of a positioned mono source on a stereo device, judged by a model
// of constant-power panning between speakers at -90 and +90 degrees with
// the distance models and the cone of the listener's sound field.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "MixFixture.h"

using namespace qxal;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Left and right weights of a sound at angle theta (radians clockwise from
// straight ahead), speakers at -90 and +90 degrees.
std::pair<double, double> StereoPan(double theta)
{
    if (theta >= -kPi / 2 && theta < kPi / 2) {
        double alpha = (kPi / 2) * (theta + kPi / 2) / kPi;
        return {std::cos(alpha), std::sin(alpha)};
    }
    if (theta < -kPi / 2) theta += 2 * kPi;
    double alpha = (kPi / 2) * (theta - kPi / 2) / kPi;
    return {std::sin(alpha), std::cos(alpha)};
}

class PanningTest : public MixFixture {
protected:
    // A mono source of constant level 0.5 at the given place; answers the
    // left and right levels of one block.
    std::pair<float, float> Levels(uint32_t source)
    {
        alSourcePlay(source);
        std::vector<float> out = Render(480);
        return {out[2 * 100], out[2 * 100 + 1]};
    }
    uint32_t ConstantSource()
    {
        return Source(AL_FORMAT_MONO_FLOAT32, m_samples.data(), static_cast<int32_t>(m_samples.size() * 4), 48000);
    }
    std::vector<float> m_samples = std::vector<float>(4800, 0.5f);
};

TEST(PanningTable, StereoAndSurroundLayouts)
{
    ALCdevice_struct stereo;
    stereo.format = AL_FORMAT_STEREO_FLOAT32;
    stereo.initPanning();
    for (int p : {0, 32, 64, 100, 128, 200, 256, 300, 384, 450, 511}) {
        double theta = p < 128   ? std::atan(p / double(128 - p))
                       : p < 256 ? kPi / 2 + std::atan((p - 128) / double(256 - p))
                       : p < 384 ? std::atan((p - 256) / double(384 - p)) - kPi
                                 : std::atan((p - 384) / double(512 - p)) - kPi / 2;
        auto [l, r] = StereoPan(theta);
        EXPECT_NEAR(stereo.panning[p][kFrontLeft], l, 1e-5) << p;
        EXPECT_NEAR(stereo.panning[p][kFrontRight], r, 1e-5) << p;
    }
    EXPECT_NEAR(stereo.panning[0][kFrontLeft], std::sqrt(0.5), 1e-5);
    EXPECT_FLOAT_EQ(stereo.panning[128][kFrontRight], 1.0f);

    ALCdevice_struct surround;
    surround.format = AL_FORMAT_51CHN32;
    surround.initPanning();
    EXPECT_EQ(surround.speakerCount, 6);
    for (int p = 0; p < 512; ++p) {
        EXPECT_EQ(surround.panning[p][kLfe], 0.0f);
        double power = 0;
        for (float g : surround.panning[p]) power += double(g) * g;
        EXPECT_NEAR(power, 1.0, 1e-5) << p;
    }
    // Behind the listener, between side left and back centre.
    ALCdevice_struct six;
    six.format = AL_FORMAT_61CHN32;
    six.initPanning();
    EXPECT_EQ(six.speakerCount, 7);
    EXPECT_EQ(six.panning[320][kLfe], 0.0f);
    EXPECT_GT(six.panning[320][kBackCentre], 0.0f);
    EXPECT_GT(six.panning[320][kSideLeft], 0.0f);
}

TEST_F(PanningTest, MonoSourceAtSeveralPlaces)
{
    // (x, z) in the world; the listener looks down -z.
    struct Case {
        float x, z;
    } cases[] = {{0, 0}, {0, -2}, {2, 0}, {-2, 0}, {0, 2}, {2, -2}, {-3, 3}, {0.5f, 0}};
    for (const Case& c : cases) {
        uint32_t source = ConstantSource();
        alSource3f(source, AL_POSITION, c.x, 0, c.z);
        auto [left, right] = Levels(source);
        double distance = std::hypot(c.x, c.z);
        double gain = 1.0 / (1.0 + (std::max(distance, 1.0) - 1.0)); // inverse clamped, ref 1
        double theta = std::atan2(c.x, -c.z);
        double dw = std::min(distance, 1.0);
        auto [l, r] = StereoPan(theta);
        double ambient = (1 - dw) / std::sqrt(2.0);
        EXPECT_NEAR(left, 0.5 * gain * (l * dw + ambient), 1e-5) << c.x << "," << c.z;
        EXPECT_NEAR(right, 0.5 * gain * (r * dw + ambient), 1e-5) << c.x << "," << c.z;
        alSourceStop(source);
    }
}

TEST_F(PanningTest, DistanceModels)
{
    const double ref = 2, max = 10, roll = 1.5;
    struct Case {
        int32_t model;
        double (*a)(double d, double ref, double max, double roll);
    } cases[] = {
        {AL_INVERSE_DISTANCE, [](double d, double f, double, double r) { return f / (f + r * (d - f)); }},
        {AL_INVERSE_DISTANCE_CLAMPED,
         [](double d, double f, double m, double r) { return f / (f + r * (std::min(d, m) - f)); }},
        {AL_LINEAR_DISTANCE, [](double d, double f, double m, double r) { return 1 - r * (std::min(m, d) - f) / (m - f); }},
        {AL_LINEAR_DISTANCE_CLAMPED,
         [](double d, double f, double m, double r) { return 1 - r * (std::min(m, d) - f) / (m - f); }},
        {AL_EXPONENT_DISTANCE, [](double d, double f, double, double r) { return std::pow(d / f, -r); }},
        {AL_EXPONENT_DISTANCE_CLAMPED,
         [](double d, double f, double m, double r) { return std::pow(std::min(d, m) / f, -r); }},
        {0, [](double, double, double, double) { return 1.0; }},
    };
    for (const Case& c : cases) {
        for (double d : {2.0, 5.0, 9.0, 12.0}) {
            uint32_t source = ConstantSource();
            alSource3f(source, AL_POSITION, static_cast<float>(d), 0, 0);
            alSourcef(source, AL_REFERENCE_DISTANCE, ref);
            alSourcef(source, AL_MAX_DISTANCE, max);
            alSourcef(source, AL_ROLLOFF_FACTOR, roll);
            alSourcei(source, QXAL_DISTANCE_MODEL, c.model);
            auto [left, right] = Levels(source);
            double a = std::max(0.0, c.a(d, ref, max, roll)); // the minimum gain, 0, holds it
            EXPECT_NEAR(right, 0.5 * a, 1e-5) << std::hex << c.model << " at " << d;
            EXPECT_NEAR(left, 0.0, 1e-6);
            alSourceStop(source);
        }
    }
}

TEST_F(PanningTest, ConeAttenuatesByTheAngleToTheListener)
{
    // Source 2 units ahead; its direction decides the angle to the listener.
    struct Case {
        float dx, dy, dz;
        double angleDegrees;
    } cases[] = {{0, 0, 1, 0}, {1, 0, 1, 45}, {1, 0, 0, 90}, {1, 0, -1, 135}, {0, 0, -1, 180}, {0, 0, 0, 90}};
    for (const Case& c : cases) {
        uint32_t source = ConstantSource();
        alSource3f(source, AL_POSITION, 0, 0, -2);
        alSource3f(source, AL_DIRECTION, c.dx, c.dy, c.dz);
        alSourcef(source, AL_CONE_INNER_ANGLE, 60);
        alSourcef(source, AL_CONE_OUTER_ANGLE, 120);
        alSourcef(source, AL_CONE_OUTER_GAIN, 0.25f);
        auto [left, right] = Levels(source);
        double cone = c.angleDegrees < 60 ? 1.0 : c.angleDegrees > 120 ? 0.25 : 1 + (0.25 - 1) * (c.angleDegrees - 60) / 60;
        double expected = 0.5 * 0.5 * cone * std::sqrt(0.5); // distance 2 halves, straight ahead
        EXPECT_NEAR(left, expected, 1e-5) << c.angleDegrees;
        EXPECT_NEAR(right, expected, 1e-5) << c.angleDegrees;
        alSourceStop(source);
    }
}

TEST_F(PanningTest, DopplerShiftsPitchBySpeedAlongTheLine)
{
    // Source 10 units ahead; velocity toward (+) or away from (-) the
    // listener; a listener moving toward the source too.
    struct Case {
        float sourceSpeed, listenerSpeed;
    } cases[] = {{34.33f, 0}, {-34.33f, 0}, {0, 20}, {50, -30}, {0, 0}};
    for (const Case& c : cases) {
        uint32_t source = ConstantSource();
        alSource3f(source, AL_POSITION, 0, 0, -10);
        alSource3f(source, AL_VELOCITY, 0, 0, c.sourceSpeed);
        alListener3f(AL_VELOCITY, 0, 0, -c.listenerSpeed);
        alSourcePlay(source);
        Render(1600);
        const double sound = 343.3;
        double pitch = (sound + c.listenerSpeed) / (sound - c.sourceSpeed);
        int64_t step = static_cast<int64_t>(pitch * 16384);
        EXPECT_NEAR(SourceInt(source, AL_SAMPLE_OFFSET), 1600 * step / 16384, 1) << c.sourceSpeed;
        alSourceStop(source);
        alListener3f(AL_VELOCITY, 0, 0, 0);
    }
}

TEST_F(PanningTest, GainsRampLinearlyAcrossTheBlock)
{
    // Mix on a stereo output already holding 0.125: each slot adds sample ×
    // (start + k × delta), delta = (end − start) / ramp frames, unless
    // |delta| is at most 2^-23, when it adds sample × start. Cases: one
    // slot ramping beside one holding, both falling, none changing, a
    // change too small to ramp; frame counts that are not a multiple of
    // the mixer's stride.
    struct Case {
        int channels;
        float previous[2], next[2];
        uint32_t frames;
    } cases[] = {
        {1, {0.5f, 0.25f}, {1.0f, 0.25f}, 1001}, {2, {0.3f, 0.9f}, {0.0f, 0.2f}, 7},
        {2, {0.4f, 0.4f}, {0.4f, 0.4f}, 6},      {1, {0.2f, 0.7f}, {0.9f, 0.70001f}, 1000},
        {2, {0.0f, 0.6f}, {0.8f, 0.6f}, 333},
    };
    std::mt19937 random(3);
    std::uniform_real_distribution<float> level(-1.0f, 1.0f);
    for (const Case& c : cases) {
        std::vector<float> samples(size_t(c.frames) * c.channels);
        for (float& v : samples) v = level(random);
        const float previous[kMaxOutputSlots] = {c.previous[0], c.previous[1]};
        const float next[kMaxOutputSlots] = {c.next[0], c.next[1]};
        std::vector<float> out(2 * size_t(c.frames), 0.125f);
        Mix(device, c.channels, samples.data(), 2, out.data(), previous, next, c.frames, 0, c.frames);
        for (int slot = 0; slot < 2; ++slot) {
            const float delta = (1.0f / static_cast<float>(c.frames)) * (c.next[slot] - c.previous[slot]);
            const bool ramps = std::fabs(delta) > 0x1p-23f;
            for (uint32_t k = 0; k < c.frames; ++k) {
                const float gain = ramps ? c.previous[slot] + static_cast<float>(k) * delta : c.previous[slot];
                const float sample = samples[size_t(k) * c.channels + (c.channels == 2 ? slot : 0)];
                ASSERT_EQ(out[2 * k + slot], 0.125f + sample * gain)
                    << "case " << (&c - cases) << " slot " << slot << " frame " << k;
            }
        }
    }
}

} // namespace
