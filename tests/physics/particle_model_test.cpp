// Particles after a number of steps, against a model of the birth and
// update rules written here: the model reads the same raw words of the
// game's generator (recorded before the run) in the documented order, and
// computes positions, colours, sizes, alphas and lives on its own, in
// double precision. One table per property kind.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Random.h"
#include "physics/particles/ParticleModule.h"

namespace {

// One particle type as plain data, handed both to the runtime (through MakeType) and to the model.
// The defaults give a still, white, opaque particle of life 100 that spawns nothing. What the
// colour slots mean depends on the mode: one to three blend points for modes 0 to 2, low and high
// pairs per channel for 3 and 4, two ends of a mix for 5. deathType and stepType are indices into
// the list of specs.
struct TypeSpec {
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravAmount = 0, gravDir = 270;
    float angMin = 0, angMax = 0, angIncr = 0;
    int lifeMin = 100, lifeMax = 100;
    float sizeMin = 1, sizeMax = 1, sizeIncr = 0;
    int colourMode = 0;
    uint32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha[3] = {1, 1, 1};
    int deathNumber = 0, deathType = 0, stepNumber = 0, stepType = 0;
};

// The generator's words as a sequence, read back in the model's order.
struct RecordedDraws {
    std::vector<uint32_t> words;
    size_t next = 0;
    uint32_t Word()
    {
        // Running out is reported as a test failure and then yields 0, so the model can finish
        // instead of reading past the end.
        if (next >= words.size()) ADD_FAILURE() << "the model ran out of recorded words";
        return next < words.size() ? words[next++] : 0;
    }
    // Dividing by 2 to the 32nd keeps the result in [0, 1): the largest word still gives less than
    // 1, so an upper bound is never reached.
    double Unit() { return double(Word()) / 4294967296.0; }
    uint32_t Below(uint32_t n) { return Word() % n; }
};

RecordedDraws Record(uint32_t seed, size_t n)
{
    // Seeded twice on purpose: the second call rewinds the generator, so the runtime then draws
    // the very words that were just recorded.
    InitRandom(seed);
    RecordedDraws d;
    for (size_t i = 0; i < n; ++i) d.words.push_back(QXRandom());
    InitRandom(seed);
    return d;
}

// The shift binds tighter than the mask, so this is (colour >> shift) & 0xFF. Shift 0 is red, 8
// green and 16 blue.
uint32_t Channel(uint32_t colour, int shift) { return colour >> shift & 0xFF; }

uint32_t Word(double r, double g, double b)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16;
}

// Blends each channel on its own and rounds to the nearest integer, halves to even in the default
// rounding mode. Halfway from 0x0000FF to 0xFF0000, red and blue are both 127.5 and become 128,
// giving 0x800080.
uint32_t Mix(uint32_t a, uint32_t b, double t)
{
    double c[3];
    for (int i = 0; i < 3; ++i) c[i] = std::nearbyint(Channel(a, 8 * i) * (1 - t) + Channel(b, 8 * i) * t);
    return Word(c[0], c[1], c[2]);
}

// The textbook six-sector conversion, every input on 0..255.
uint32_t FromHsv(double h, double s, double v)
{
    h = h * 360 / 255;
    // Hue 255 scales to 360, which would be sector 6, one past the table; it wraps to 0, the same
    // red.
    if (h >= 360) h = 0;
    s /= 255, v /= 255;
    double r = v, g = v, b = v;
    if (s > 0) {
        const double sector = h / 60;
        // For example hue 85 is 120 degrees: sector 2 with f = 0. At full saturation and value p
        // and t are 0, so the row {p, v, t} gives pure green.
        const int i = int(sector);
        const double f = sector - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
        const double table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
        r = table[i][0], g = table[i][1], b = table[i][2];
    }
    auto byte = [](double x) { return std::fmin(255, std::fmax(0, std::trunc(x * 255 + 0.5))); };
    return Word(byte(r), byte(g), byte(b));
}

// The model's counterpart of RParticle, in doubles. A dead one stays in the list with alive
// cleared until the ageing pass of Model::Step ends.
struct ModelParticle {
    int type = 0;
    double x = 0, y = 0, speed = 0, direction = 0, angle = 0;
    int life = 0, age = 0;
    uint32_t colour = 0;
    double alpha = 1, xsize = 1, ysize = 1;
    int seed = 0;
    bool alive = true;
};

// Replays births and updates from the recorded words. Each draw moves draws.next on, so both the
// number and the order of draws must match the runtime's; one word too many or too few shifts
// every later value.
struct Model {
    std::vector<TypeSpec> types;
    RecordedDraws draws;
    std::vector<ModelParticle> list;

    // Takes a word only when the range is not empty; equal bounds consume nothing, and the runtime
    // has to do the same for the sequences to stay aligned.
    double Range(double lo, double hi) { return hi - lo > 0 ? lo + draws.Unit() * (hi - lo) : lo; }
    // The cast drops the fraction, so hi itself does not come up: 10 to 200 with a unit of 0.5
    // gives 105, and at most 199.
    uint32_t ChannelRange(uint32_t lo, uint32_t hi) { return hi > lo ? uint32_t(lo + draws.Unit() * (hi - lo)) : lo; }

    // The order of the draws is the rule under test: speed, direction, angle, life, colour, size,
    // then seed. Moving one of these lines changes which word feeds which property.
    void Born(int type, double x, double y)
    {
        const TypeSpec& t = types[size_t(type)];
        ModelParticle p;
        p.type = type;
        p.x = x, p.y = y;
        p.speed = Range(t.speedMin, t.speedMax);
        p.direction = Range(t.dirMin, t.dirMax);
        p.angle = Range(t.angMin, t.angMax);
        // Truncated to whole steps, so a range of 3 to 12 gives lives of 3 to 11.
        p.life = int(Range(t.lifeMin, t.lifeMax));
        const uint32_t* c = t.colour;
        switch (t.colourMode) {
        case 3: {
            const uint32_t r = ChannelRange(c[0], c[1]), g = ChannelRange(c[2], c[3]), b = ChannelRange(c[4], c[5]);
            p.colour = Word(r & 0xFF, g & 0xFF, b & 0xFF);
            break;
        }
        case 4: {
            const uint32_t h = ChannelRange(c[0], c[1]), s = ChannelRange(c[2], c[3]), v = ChannelRange(c[4], c[5]);
            p.colour = FromHsv(std::fmin(h, 255), std::fmin(s, 255), std::fmin(v, 255));
            break;
        }
        case 5: p.colour = Mix(c[0], c[1], draws.Unit()); break;
        // Modes 1 and 2 also start at their first colour without drawing; Step blends them from
        // the first update on.
        default: p.colour = c[0]; break;
        }
        p.alpha = t.alpha[0];
        // Unlike Range, this draws a word even when both sizes are equal, so it must stay outside
        // any test of the range.
        const double r = draws.Unit();
        p.xsize = p.ysize = t.sizeMin + (t.sizeMax - t.sizeMin) * r;
        p.seed = int(draws.Below(100000));
        list.push_back(p);
    }

    // A burst in a rectangle (linear) or its inscribed ellipse.
    void Burst(int type, double x0, double y0, double w, double h, int n, bool ellipse)
    {
        for (int i = 0; i < n; ++i) {
            // Declared outside the loop because the accepted pair is used after it. A rejected
            // pair has still consumed two words. For example t = r = 0.1 lies 0.32 from the centre
            // in squared distance, above 0.25, and is drawn again.
            double t, r;
            do {
                t = draws.Unit();
                r = draws.Unit();
            } while (ellipse && (t - 0.5) * (t - 0.5) + (r - 0.5) * (r - 0.5) > 0.25);
            // The position is drawn before the particle's own properties, and each particle is
            // finished before the next position is drawn.
            Born(type, x0 + w * t, y0 + h * r);
        }
    }

    void Spawn(int number, int type, double x, double y)
    {
        int n = number;
        // A negative number is a chance: -3 scales the unit to [0, 3), and only a result below 1
        // spawns, one time in three. This takes one word whether or not it spawns; zero and
        // positive numbers take none here.
        if (number < 0) n = int(draws.Unit() * -number) == 0 ? 1 : 0;
        for (int i = 0; i < n; ++i) Born(type, x, y);
    }

    // One update in two passes. The first ages, kills and spawns over the whole list, and the
    // second moves and recolours the survivors, so a particle spawned in this step is also moved
    // in it.
    void Step()
    {
        // Ageing: spawned particles join the pass they were spawned in.
        for (size_t i = 0; i < list.size(); ++i) {
            if (!list[i].alive) continue;
            ++list[i].age;
            const TypeSpec t = types[size_t(list[i].type)];
            // Copied out before spawning, because Born appends to the list and may reallocate it,
            // which would leave references into it dangling.
            const double x = list[i].x, y = list[i].y;
            // A particle that reaches its life makes only its death spawn, not its step spawn. A
            // newborn of life 1 reaches age 1 later in the same pass and dies before it has ever
            // moved.
            if (list[i].age >= list[i].life) {
                list[i].alive = false;
                Spawn(t.deathNumber, t.deathType, x, y);
            } else if (t.stepNumber != 0) {
                Spawn(t.stepNumber, t.stepType, x, y);
            }
        }
        std::vector<ModelParticle> kept;
        for (const ModelParticle& p : list)
            if (p.alive) kept.push_back(p);
        // The survivors keep their order, which the tests need since they compare the two lists
        // index by index.
        list.swap(kept);
        const double rad = 3.1415927 / 180;
        for (ModelParticle& p : list) {
            const TypeSpec& t = types[size_t(p.type)];
            // Speed is held at zero instead of turning negative: 2 with a change of -0.3 is 0.2
            // after six steps and 0 from the seventh.
            p.speed = std::fmax(0, p.speed + t.speedIncr);
            p.direction += t.dirIncr;
            p.angle += t.angIncr;
            // Gravity is added as a velocity, and the sum is stored back as speed and direction,
            // so it builds up from step to step. Screen y grows downward, hence the negated sines.
            // A particle at rest under 0.3 at 270 degrees gets vx near 0 and vy = 0.3, so it
            // leaves with direction 270 and speed 0.3.
            if (t.gravAmount != 0) {
                const double vx = p.speed * std::cos(p.direction * rad) + t.gravAmount * std::cos(t.gravDir * rad);
                const double vy = -t.gravAmount * std::sin(t.gravDir * rad) - p.speed * std::sin(p.direction * rad);
                // The heading of (vx, -vy) on screen, turned counter-clockwise from the right.
                p.direction = std::fabs(vx) > 1e-6 ? std::fmod(std::atan2(-vy, vx) / rad + 360, 360) : (vy > 0 ? 270 : 90);
                p.speed = std::sqrt(vx * vx + vy * vy);
            }
            // A triangle wave from phase 0 to 4: -1 at 0, up to 1 at 2, and back towards -1 at 4.
            const auto tri = [](double phase) { return (phase <= 2 ? phase : 4 - phase) - 1; };
            // The direction wave repeats every 24 steps and the speed wave every 20; the seed
            // shifts the phase so that particles of equal age differ. When age + 3 * seed leaves
            // 12, the phase is 2 and w1 is 1.
            const double w1 = tri(((p.age + 3 * p.seed) % 24) / 6.0), w2 = tri(((p.age + 4 * p.seed) % 20) / 5.0);
            // The wiggles bend only this step's movement. They are not written back to direction
            // or speed, so they do not accumulate.
            const double d = (p.direction + w1 * t.dirWiggle) * rad, s = p.speed + w2 * t.speedWiggle;
            p.x += s * std::cos(d);
            p.y -= s * std::sin(d);
            p.xsize = std::fmax(0, p.xsize + t.sizeIncr);
            p.ysize = p.xsize;
            const double age = p.age, life = p.life;
            if (t.colourMode == 1) p.colour = Mix(t.colour[0], t.colour[1], std::fmin(age / life, 1));
            if (t.colourMode == 2) {
                // k runs from 0 to 2 over the life, one unit for each pair of colours. With a life
                // of 20, age 5 is halfway from the first to the second, and age 15 halfway from
                // the second to the third.
                const double k = std::fmin(2 * age / life, 2);
                p.colour = k < 1 ? Mix(t.colour[0], t.colour[1], k) : Mix(t.colour[1], t.colour[2], k - 1);
            }
            // Alpha uses the same two halves, with the second value at mid-life. For alphas 0, 1,
            // 0.25 at age 9 of 12, c is 1.5 and the result is 1 * 0.5 + 0.25 * 0.5 = 0.625.
            const double c = 2 * age / life;
            p.alpha = c < 1 ? t.alpha[0] * (1 - c) + t.alpha[1] * c : t.alpha[1] * (2 - c) + t.alpha[2] * (c - 1);
        }
    }
};

// Sets up a runtime type from the spec. Wiggles of angle and size are passed as 0 because the
// model has none.
int32_t MakeType(const TypeSpec& s)
{
    const int32_t t = ParticleType_Create();
    ParticleType_Speed(t, s.speedMin, s.speedMax, s.speedIncr, s.speedWiggle);
    ParticleType_Direction(t, s.dirMin, s.dirMax, s.dirIncr, s.dirWiggle);
    ParticleType_Gravity(t, s.gravAmount, s.gravDir);
    ParticleType_Orientation(t, s.angMin, s.angMax, s.angIncr, 0, false);
    ParticleType_Life(t, s.lifeMin, s.lifeMax);
    ParticleType_Size(t, s.sizeMin, s.sizeMax, s.sizeIncr, 0);
    const uint32_t* c = s.colour;
    switch (s.colourMode) {
    case 0: ParticleType_Color1(t, c[0]); break;
    case 1: ParticleType_Color2(t, c[0], c[1]); break;
    case 2: ParticleType_Color3(t, c[0], c[1], c[2]); break;
    case 3: ParticleType_Color_RGB(t, c[0], c[1], c[2], c[3], c[4], c[5]); break;
    case 4: ParticleType_Color_HSV(t, c[0], c[1], c[2], c[3], c[4], c[5]); break;
    case 5: ParticleType_Color_Mix(t, c[0], c[1]); break;
    }
    ParticleType_Alpha3(t, s.alpha[0], s.alpha[1], s.alpha[2]);
    ParticleType_Death(t, s.deathNumber, s.deathType);
    ParticleType_Step(t, s.stepNumber, s.stepType);
    return t;
}

struct Region {
    float x0 = 10, y0 = 20, w = 200, h = 100;
    bool ellipse = false;
};

// Runs the runtime and the model side by side: a burst of n particles of
// the first type, then `steps` updates. Answers the runtime's particles.
struct SideBySide {
    // Copied out of the emitter before the module is reset at the end of the run.
    std::vector<RParticle> particles;
    // The model after the same steps; its list should pair up with particles index by index.
    Model model;
};

// The number of words the generator has given since it was seeded (the
// generator is left as it was).
size_t WordsDrawnSince(uint32_t seed, size_t most)
{
    RndState now;
    GetRndState(&now);
    // Replays from the seed and counts words until the index and all 16 state words equal the
    // saved state.
    InitRandom(seed);
    size_t n = 0;
    // The bound is inclusive, so a run that used exactly `most` words is still found. With no
    // match the answer is most + 1, which the model's own count cannot reach.
    for (; n <= most; ++n, QXRandom()) {
        RndState state;
        GetRndState(&state);
        bool same = state.index == now.index;
        for (int i = 0; same && i < 16; ++i) same = state.state[i] == now.state[i];
        if (same) break;
    }
    SetRndState(&now);
    return n;
}

SideBySide RunBoth(const std::vector<TypeSpec>& types, int n, int steps, uint32_t seed, Region region = {})
{
    INITIALIZE_Particle_Main();
    SideBySide out;
    out.model.types = types;
    // Recording leaves the generator at the start of the sequence, so nothing before the burst may
    // draw from it.
    out.model.draws = Record(seed, 200000);
    // The returned ids are dropped: the specs name each other by index and the burst asks for type
    // 0, so this relies on ids counting from 0 in creation order after the reset above.
    for (const TypeSpec& t : types) MakeType(t);
    const int32_t system = ParticleSystem_Create(-1, true, -1);
    const int32_t emitter = ParticleSystem_Emitter_Create(system);
    ParticleSystem_Emitter_Region(system, emitter, region.x0, region.x0 + region.w, region.y0, region.y0 + region.h,
                                  region.ellipse ? 1 : 0, 0);
    ParticleSystem_Emitter_Burst(system, emitter, 0, float(n));
    out.model.Burst(0, region.x0, region.y0, region.w, region.h, n, region.ellipse);
    for (int i = 0; i < steps; ++i) {
        // The two can take turns because they share no state: the runtime advances the generator,
        // the model its place in the recording.
        ParticleSystem_Update(system);
        out.model.Step();
    }
    const SEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(system), emitter);
    out.particles.assign(e->particles, e->particles + e->count);
    // Catches draws whose values leave no trace in the compared fields, such as the size word of a
    // type whose two sizes are equal.
    EXPECT_EQ(WordsDrawnSince(seed, out.model.draws.words.size()), out.model.draws.next)
        << "the runtime drew another number of words than the model read";
    INITIALIZE_Particle_Main();
    return out;
}

// One table entry. The burst uses the first type; further types appear only through the spawn
// indices.
struct Row {
    const char* what;
    std::vector<TypeSpec> types;
    int count, steps;
};

TypeSpec Moving(float speedMin, float speedMax, float dirMin, float dirMax)
{
    TypeSpec t;
    t.speedMin = speedMin, t.speedMax = speedMax, t.dirMin = dirMin, t.dirMax = dirMax;
    // Lives of 40 to 59 outlast the longest row of 30 steps, so no death disturbs the motion
    // tests.
    t.lifeMin = 40, t.lifeMax = 60;
    return t;
}

} // namespace

TEST(ParticleModel, PositionsFollowSpeedDirectionGravityAndWiggles)
{
    TypeSpec slowing = Moving(2, 2, 30, 30);
    slowing.speedIncr = -0.3f;
    TypeSpec falling = Moving(0, 2, 0, 90);
    falling.gravAmount = 0.3f;
    TypeSpec sideways = Moving(1, 3, 100, 200);
    sideways.gravAmount = 0.2f, sideways.gravDir = 30, sideways.dirIncr = 2;
    TypeSpec wiggling = Moving(2, 2, 45, 45);
    wiggling.speedWiggle = 1, wiggling.dirWiggle = 30;
    TypeSpec turning = Moving(1, 4, 0, 360);
    turning.dirIncr = -3, turning.speedIncr = 0.05f;
    // Each parent sheds a child a step: the list holds runs of two types
    // with other gravity and wiggles, meeting inside a group of four.
    TypeSpec parent = Moving(1, 3, 0, 360);
    parent.gravAmount = 0.25f, parent.gravDir = 250, parent.dirWiggle = 20, parent.stepNumber = 1, parent.stepType = 1;
    TypeSpec child = Moving(0.5f, 2, 0, 360);
    child.gravAmount = 0.1f, child.gravDir = 90, child.speedWiggle = 0.5f;
    const Row rows[] = {
        {"speed and direction ranges", {Moving(1, 3, 0, 360)}, 40, 25},
        {"speed falls to zero and stays", {slowing}, 10, 20},
        {"gravity downward", {falling}, 30, 30},
        {"gravity at 30 degrees while turning", {sideways}, 30, 30},
        {"speed and direction wiggles", {wiggling}, 30, 30},
        {"turning and speeding up", {turning}, 30, 30},
        {"two types in runs that meet mid-group", {parent, child}, 30, 12},
    };
    uint32_t seed = 100;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SideBySide run = RunBoth(row.types, row.count, row.steps, ++seed);
        // Has to stop the test on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(run.particles.size(), run.model.list.size());
        for (size_t i = 0; i < run.particles.size(); ++i) {
            const RParticle& p = run.particles[i];
            const ModelParticle& m = run.model.list[i];
            EXPECT_NEAR(p.x, m.x, 0.02) << "particle " << i;
            EXPECT_NEAR(p.y, m.y, 0.02) << "particle " << i;
            EXPECT_NEAR(p.speed, m.speed, 1e-3) << "particle " << i;
            EXPECT_GE(p.speed, 0.0f);
        }
    }
}

TEST(ParticleModel, ColoursInEachModeOverTheLife)
{
    // Fills the first colour slots, of which there are six, and leaves the rest at their defaults.
    // Lives are 10 to 29 and the rows run at most 9 steps, so nothing dies.
    auto coloured = [](int mode, std::vector<uint32_t> words) {
        TypeSpec t;
        t.colourMode = mode;
        for (size_t i = 0; i < words.size(); ++i) t.colour[i] = words[i];
        t.lifeMin = 10, t.lifeMax = 30;
        return t;
    };
    // After 3 steps even a life of 10 is at k = 0.6, so that row stays in the first blend. After 9
    // steps lives up to 18 have reached the middle, while longer ones are still before it. The RGB
    // row's green range is 0 to 0, which must draw no word.
    const Row rows[] = {
        {"one colour", {coloured(0, {0x3366CC})}, 5, 4},
        {"two colours over the life", {coloured(1, {0x0000FF, 0xFF0000})}, 20, 7},
        {"three colours, first half", {coloured(2, {0x0000FF, 0x00FF00, 0xFF0000})}, 20, 3},
        {"three colours, second half", {coloured(2, {0x0000FF, 0x00FF00, 0xFF0000})}, 20, 9},
        {"random RGB at birth", {coloured(3, {10, 200, 0, 0, 50, 60})}, 20, 5},
        {"random HSV at birth", {coloured(4, {0, 255, 100, 255, 128, 255})}, 20, 5},
        {"random mix at birth", {coloured(5, {0x000080, 0xFFFF00})}, 20, 5},
    };
    uint32_t seed = 200;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SideBySide run = RunBoth(row.types, row.count, row.steps, ++seed);
        ASSERT_EQ(run.particles.size(), run.model.list.size());
        ASSERT_FALSE(run.particles.empty());
        // Compared channel by channel, since a rounding difference of one in green or blue would
        // be a large difference in the packed word.
        for (size_t i = 0; i < run.particles.size(); ++i)
            for (int shift = 0; shift < 24; shift += 8)
                EXPECT_NEAR(int(Channel(run.particles[i].currentColour, shift)), int(Channel(run.model.list[i].colour, shift)), 1)
                    << "particle " << i << " channel " << shift / 8;
    }
}

TEST(ParticleModel, SizesAndAlphasOverTheLife)
{
    auto sized = [](float min, float max, float incr, float a1, float a2, float a3) {
        TypeSpec t;
        t.sizeMin = min, t.sizeMax = max, t.sizeIncr = incr;
        t.alpha[0] = a1, t.alpha[1] = a2, t.alpha[2] = a3;
        t.lifeMin = 12, t.lifeMax = 24;
        return t;
    };
    // The shrinking row runs 10 steps so that even the largest start, 0.4 less 0.05 a step, has
    // reached zero by about the eighth and must stay there. Lives start at 12, so all particles
    // survive.
    const Row rows[] = {
        {"a size range growing", {sized(0.5f, 1.5f, 0.1f, 1, 1, 1)}, 20, 6},
        {"shrinking stops at zero", {sized(0.2f, 0.4f, -0.05f, 1, 0.5f, 0)}, 20, 10},
        {"alpha through three values", {sized(1, 1, 0, 0, 1, 0.25f)}, 20, 9},
    };
    uint32_t seed = 300;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SideBySide run = RunBoth(row.types, row.count, row.steps, ++seed);
        ASSERT_EQ(run.particles.size(), run.model.list.size());
        for (size_t i = 0; i < run.particles.size(); ++i) {
            EXPECT_NEAR(run.particles[i].xsize, run.model.list[i].xsize, 1e-4) << "particle " << i;
            EXPECT_NEAR(run.particles[i].ysize, run.model.list[i].ysize, 1e-4) << "particle " << i;
            EXPECT_GE(run.particles[i].xsize, 0.0f);
            EXPECT_NEAR(run.particles[i].alpha, run.model.list[i].alpha, 1e-4) << "particle " << i;
        }
    }
}

TEST(ParticleModel, LivesDeathsAndSpawnsInTheSamePass)
{
    TypeSpec mortal;
    mortal.lifeMin = 3, mortal.lifeMax = 12;
    TypeSpec child;
    // Lives of 1 to 4 make some children die in the very pass that spawned them. Children spawn
    // nothing themselves, so the lists stay bounded.
    child.lifeMin = 1, child.lifeMax = 5;
    child.speedMin = 1, child.speedMax = 2, child.dirMin = 0, child.dirMax = 360;
    TypeSpec dying = mortal;
    dying.deathNumber = 3, dying.deathType = 1;
    TypeSpec stepping = mortal;
    stepping.stepNumber = -3, stepping.stepType = 1;
    TypeSpec spawnsEveryStep = mortal;
    spawnsEveryStep.stepNumber = 1, spawnsEveryStep.stepType = 1;
    const Row rows[] = {
        {"life ranges", {mortal}, 30, 8},
        {"three spawned at each death", {dying, child}, 15, 9},
        {"a chance of one in three each step", {stepping, child}, 15, 8},
        {"one spawned each step, aged in the same pass", {spawnsEveryStep, child}, 5, 6},
    };
    uint32_t seed = 400;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        SideBySide run = RunBoth(row.types, row.count, row.steps, ++seed);
        // A single birth or death too many would shift all later pairs, so the sizes are settled
        // before the fields are compared.
        ASSERT_EQ(run.particles.size(), run.model.list.size());
        for (size_t i = 0; i < run.particles.size(); ++i) {
            EXPECT_EQ(run.particles[i].type, run.model.list[i].type) << "particle " << i;
            EXPECT_EQ(run.particles[i].life, run.model.list[i].life) << "particle " << i;
            EXPECT_EQ(run.particles[i].age, run.model.list[i].age) << "particle " << i;
            EXPECT_NEAR(run.particles[i].x, run.model.list[i].x, 0.02) << "particle " << i;
        }
    }
}

TEST(ParticleModel, AnEllipseRegionRejectsTheCorners)
{
    Region region;
    region.ellipse = true;
    TypeSpec still;
    // No steps are run, so the positions are exactly those given at birth.
    SideBySide run = RunBoth({still}, 200, 0, 500, region);
    ASSERT_EQ(run.particles.size(), 200u);
    for (size_t i = 0; i < run.particles.size(); ++i) {
        const RParticle& p = run.particles[i];
        EXPECT_NEAR(p.x, run.model.list[i].x, 1e-3);
        EXPECT_NEAR(p.y, run.model.list[i].y, 1e-3);
        // Maps the position back to the unit square around its centre, so the bound is the one
        // Burst uses, with a small margin for rounding. It tests the runtime's own positions and
        // would hold them to the ellipse even if the model were wrong.
        const double u = (p.x - region.x0) / region.w - 0.5, v = (p.y - region.y0) / region.h - 0.5;
        EXPECT_LE(u * u + v * v, 0.25 + 1e-5) << "particle " << i << " lies outside the ellipse";
    }
}
