// Particle systems, emitters and their timers driven through the module's
// own calls without a room: ids, bursts and streams, draining emitters,
// and the limits (errors raised inside an update, requests beyond memory).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/Random.h"
#include "physics/particles/ParticleModule.h"
#include "runner/ErrorReport.h"
#include "support/CaptureConsole.h"

namespace {

// A fresh module, the debug console captured.
struct Fresh {
    CaptureConsole console;
    // This initialiser runs before the constructor body, so it holds the console that was in place
    // before the capture.
    TConsole* saved = g_pDebugConsole;
    Fresh()
    {
        INITIALIZE_Particle_Main();
        g_pDebugConsole = &console;
    }
    ~Fresh()
    {
        // The old pointer goes back first: `console` is a member and dies once this body ends, and
        // the global must not keep pointing at it. The second reset keeps this test's systems and
        // types out of the next one.
        g_pDebugConsole = saved;
        INITIALIZE_Particle_Main();
    }
};

int32_t Count(int32_t system) { return ParticleSystem_Particles_Count(system); }

// A system with one emitter over a 100 x 100 region and a still type that
// lives `life` steps.
struct OneEmitter {
    int32_t type, system, emitter;
    // Minimum and maximum life are equal, which takes chance out of a particle's lifetime, so a
    // test can say on which update it dies. The default of 100 outlasts the few updates run by the
    // tests that use it.
    explicit OneEmitter(int life = 100)
    {
        type = ParticleType_Create();
        ParticleType_Life(type, life, life);
        system = ParticleSystem_Create(-1, true, -1);
        emitter = ParticleSystem_Emitter_Create(system);
        ParticleSystem_Emitter_Region(system, emitter, 0, 100, 0, 100, 0, 0);
    }
};

// Raising an error runs this instead of the runner's reporter.
void (*g_onError)() = nullptr;
// One reporter stays installed while the cases swap the action through g_onError. With a null hook
// the error is dropped silently.
void RunOnError(const char*, bool, bool)
{
    if (g_onError) g_onError();
}

} // namespace

TEST(ParticleSystems, IdsReusedAndExplicitIdsFound)
{
    Fresh fresh;
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 0);
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 1);
    ParticleSystem_Destroy(0);
    EXPECT_FALSE(ParticleSystem_Exists(0));
    EXPECT_EQ(ParticleSystem_Create(-1, true, -1), 0) << "a freed id is the next one given";

    // Deliberately out of order: the second id sorts before the first and the third after both, so
    // insertion at the front and at the back of the list are both exercised.
    const int32_t big[] = {0x800010, 0x800002, 0x900000};
    for (int32_t id : big) EXPECT_EQ(ParticleSystem_Create(-1, true, id), id);
    EXPECT_EQ(ParticleSystem_Create(-1, true, 0x800002), -1) << "an id in use is refused";
    for (int32_t id : big) {
        // Must be an ASSERT, because the next line dereferences the result.
        ASSERT_NE(ParticleSystem_Get(id), nullptr) << id;
        EXPECT_EQ(ParticleSystem_Get(id)->id, id);
        EXPECT_EQ(ParticleSystem_Get(id), ParticleSystem_Get(id)) << "the repeated lookup";
    }
    // An explicit id below the sorted list's range can still be found.
    EXPECT_EQ(ParticleSystem_Create(-1, true, 7), 7);
    EXPECT_TRUE(ParticleSystem_Exists(7));
    EXPECT_EQ(ParticleSystem_Create(-1, true, 7), -1);
    // Asking for id 7 stretches the table to eight slots although 2 to 6 stay empty. The number
    // counts slots, not live systems: 8 + 3 = 11.
    EXPECT_EQ(ParticleSystem_Number(), 8 + 3) << "table slots 0..7 and three listed ids";
    int32_t highest = 0, size = 0;
    // Here the live systems are counted: 0, 1 and 7 from the table plus the three listed ones make
    // 6, while `size` still reports the 11 places.
    EXPECT_EQ(CountParticleSystems(&highest, &size), 6);
    EXPECT_EQ(size, 11);
    // The smallest listed id goes; the two above it must still be found afterwards.
    ParticleSystem_Destroy(0x800002);
    EXPECT_FALSE(ParticleSystem_Exists(0x800002));
    EXPECT_TRUE(ParticleSystem_Exists(0x800010));
    EXPECT_TRUE(ParticleSystem_Exists(0x900000));
}

TEST(ParticleSystems, TypesTableAndSetters)
{
    Fresh fresh;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ParticleType_Create(), i);
    ParticleType_Destroy(1);
    EXPECT_FALSE(ParticleType_Exists(1));
    EXPECT_EQ(ParticleType_Create(), 1) << "the freed slot comes first";
    EXPECT_EQ(ParticleType_Number(), 3);
    // The pointer is kept across the setter calls below, so the checks rely on setters changing
    // the type in place.
    const RParticleType* t = ParticleType_Get(2);
    EXPECT_EQ(t->lifeMin, 100);
    EXPECT_EQ(t->lifeMax, 100);
    EXPECT_EQ(t->gravDir, 270.0f);
    // The two-value form fills in the middle value itself as the mean of start and end: (0 + 1) /
    // 2 = 0.5.
    ParticleType_Alpha2(2, 0, 1);
    EXPECT_EQ(t->alpha2, 0.5f);
    ParticleType_Color_RGB(2, 1, 2, 3, 4, 5, 6);
    // Three words are set over the six left by the RGB call. The first three become 7, 8, 9 and
    // the last three stay 4, 5, 6, so switching modes does not clear old values.
    ParticleType_Color3(2, 7, 8, 9);
    EXPECT_EQ(t->colourMode, 2);
    const uint32_t words[6] = {7, 8, 9, 4, 5, 6};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(t->colour[i], words[i]) << "the other words are kept";
    ParticleType_Sprite(2, 5, true, false, false);
    // Choosing a shape must undo the sprite set just before: sprite 5 goes back to -1.
    ParticleType_Shape(2, 4);
    EXPECT_EQ(t->sprite, -1);
    ParticleType_Life(-1, 1, 1);
    ParticleType_Life(99, 1, 1);   // nothing: no such type
}

TEST(ParticleEmitters, BurstCountsFromTheNumber)
{
    Fresh fresh;
    OneEmitter one;
    const int32_t s = one.system, e = one.emitter;
    // In relative mode the number is a density, scaled by the region's area; switched off again
    // below, it is a plain count.
    ParticleSystem_Emitter_Relative(s, e, true);
    ParticleSystem_Emitter_Burst(s, e, one.type, 10);
    EXPECT_EQ(Count(s), 3) << "100 x 100 x 10 x 0.00003";
    ParticleSystem_Emitter_Relative(s, e, false);
    ParticleSystem_Particles_Clear(s);

    // 2.5 makes 2, and a third when the first draw is at most one half;
    // -4 makes one when the first draw modulo 4 is 0.
    int threes = 0;
    for (uint32_t seed = 1; seed < 200; ++seed) {
        // The draw is peeked at to predict the outcome, then the generator is seeded again so that
        // the burst sees the same first draw. Without the second InitRandom the burst would use
        // the next number and the prediction would not apply.
        InitRandom(seed);
        const bool third = double(QXRandom()) / 4294967296.0 <= 0.5;
        InitRandom(seed);
        ParticleSystem_Emitter_Burst(s, e, one.type, 2.5f);
        EXPECT_EQ(Count(s), third ? 3 : 2) << "seed " << seed;
        threes += Count(s) == 3;
        ParticleSystem_Particles_Clear(s);
    }
    // Of 199 seeds about half should give a third particle, roughly 100. The wide bounds catch a
    // skewed generator or an inverted comparison, which the exact check per seed would not show if
    // both sides agreed.
    EXPECT_GT(threes, 70);
    EXPECT_LT(threes, 130);
    int made = 0;
    for (uint32_t seed = 1000; seed < 1400; ++seed) {
        InitRandom(seed);
        const bool one4 = QXRandom() % 4 == 0;
        InitRandom(seed);
        ParticleSystem_Emitter_Burst(s, e, one.type, -4);
        EXPECT_EQ(Count(s), one4 ? 1 : 0) << "seed " << seed;
        made += Count(s);
        ParticleSystem_Particles_Clear(s);
    }
    // One chance in four over 400 seeds is about 100 particles.
    EXPECT_GT(made, 60);
    EXPECT_LT(made, 140);
    ParticleSystem_Emitter_Burst(s, e, one.type, -0.5f);
    EXPECT_EQ(Count(s), 0) << "between -1 and 0 nothing is made";
}

TEST(ParticleEmitters, DelaysIntervalsAndStreams)
{
    Fresh fresh;
    OneEmitter one;
    const int32_t s = one.system;
    // A burst-mode emitter with a delay of three frames bursts on the third
    // update and never again.
    SEmitter* delayed = ParticleSystem_GetEmitter(ParticleSystem_Get(s), one.emitter);
    delayed->mode = 1;
    ParticleSystem_Emitter_Stream(s, one.emitter, one.type, 4);
    // Equal minimum and maximum fix the delay at three, so the expected counts are exact.
    ParticleSystem_Emitter_Delay(s, one.emitter, 3, 3, 1);
    std::vector<int> counts;
    for (int step = 0; step < 5; ++step) {
        ParticleSystem_Update(s);
        counts.push_back(Count(s));
    }
    // The delay runs out on the third update and four particles appear. The count then stays at 4:
    // there is no second burst, and with a life of 100 none has died yet.
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 4, 4, 4}));

    // A stream with interval 0 emits from the first step on; with an
    // interval of 2 frames every second step.
    const int32_t every = ParticleSystem_Emitter_Create(s), second = ParticleSystem_Emitter_Create(s);
    for (int32_t e : {every, second}) {
        ParticleSystem_Emitter_Region(s, e, 0, 10, 0, 10, 0, 0);
        ParticleSystem_Emitter_Stream(s, e, one.type, 1);
    }
    ParticleSystem_Emitter_Interval(s, second, 2, 2, 1);
    counts.clear();
    for (int step = 0; step < 4; ++step) {
        ParticleSystem_Update(s);
        const RParticleSystem* sys = ParticleSystem_Get(s);
        // Both counts are packed into one number, tens for `every` and units for `second`. This
        // reads correctly while `second` stays below ten.
        counts.push_back(sys->emitters[every]->count * 10 + sys->emitters[second]->count);
    }
    // Read as digit pairs: `every` goes 1, 2, 3, 4, while `second` goes 0, 1, 1, 2, emitting on
    // the second and fourth updates.
    EXPECT_EQ(counts, (std::vector<int>{10, 21, 31, 42}));

    // A disabled emitter neither emits nor ages its particles.
    ParticleSystem_Emitter_Enable(s, every, false);
    // Taken by value on purpose: a reference would follow the particle through the update and the
    // age comparison would prove nothing.
    const RParticle first = ParticleSystem_Get(s)->emitters[every]->particles[0];
    ParticleSystem_Update(s);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters[every]->count, 4);
    EXPECT_EQ(ParticleSystem_Get(s)->emitters[every]->particles[0].age, first.age);
}

TEST(ParticleEmitters, ADestroyedEmitterDrainsBeforeItsSlotIsReused)
{
    Fresh fresh;
    OneEmitter one(3);
    const int32_t s = one.system, e = one.emitter;
    ParticleSystem_Emitter_Burst(s, e, one.type, 5);
    ParticleSystem_Emitter_Destroy(s, e);
    EXPECT_FALSE(ParticleSystem_Emitter_Exists(s, e));
    // The live count drops at once, although the emitter still holds five particles.
    EXPECT_EQ(ParticleEmitter_LiveCount(), 0);
    EXPECT_EQ(ParticleSystem_Emitter_Create(s), 1) << "the draining slot is not reused";
    // Emitter 1 never held a particle; it is removed so that the final create has to choose
    // between free slots, and slot 0 must win.
    ParticleSystem_Emitter_Destroy(s, 1);
    std::vector<int> counts;
    for (int step = 0; step < 3; ++step) {
        ParticleSystem_Update(s);
        counts.push_back(Count(s));
    }
    // Age rises by one per update and the particle goes when it reaches its life: ages 1 and 2
    // survive, 3 does not.
    EXPECT_EQ(counts, (std::vector<int>{5, 5, 0})) << "a particle of life 3 lives through two updates";
    EXPECT_EQ(ParticleSystem_Emitter_Create(s), 0) << "emptied, the slot is free again";
}

TEST(ParticleEmitters, ParticlesOfADestroyedTypeStayStillAndDie)
{
    Fresh fresh;
    OneEmitter one(4);
    // With a speed of 5 the particle would leave x = 50 on its first update if its type still
    // existed, so an unchanged x shows that no motion was applied.
    ParticleType_Speed(one.type, 5, 5, 0, 0);
    ParticleSystem_Particles_Create(one.system, 50, 60, one.type, 2);
    ParticleType_Destroy(one.type);
    ParticleSystem_Update(one.system);
    const RParticle& p = ParticleSystem_Get(one.system)->emitters[0]->particles[0];
    EXPECT_EQ(p.x, 50.0f);
    EXPECT_EQ(p.age, 1);
    // Together with the update above this makes four, the particle's whole life: ageing goes on
    // without the type.
    for (int i = 0; i < 3; ++i) ParticleSystem_Update(one.system);
    EXPECT_EQ(Count(one.system), 0);
    ParticleSystem_Particles_Create(one.system, 0, 0, one.type, 2);
    EXPECT_NE(fresh.console.text.find("part_particles_create :: particle type does not exist!"), std::string::npos);
    ParticleSystem_Particles_Create(12345, 0, 0, 0, 2);
    EXPECT_NE(fresh.console.text.find("part_particles_create :: particle system does not exist!"), std::string::npos);
}

TEST(ParticleUpdate, AStepSpawnOfItsOwnTypeRaisesTheError)
{
    Fresh fresh;
    std::vector<std::string> raised;
    // A lambda without captures can still name a static variable, which is how the reporter
    // reaches this test's local vector.
    static std::vector<std::string>* s_raised;
    s_raised = &raised;
    Error_SetReporter({[](const char* message, bool, bool) { s_raised->push_back(message); }, nullptr, nullptr, nullptr});
    OneEmitter one;
    ParticleSystem_Particles_Create(one.system, 0, 0, one.type, 2);
    ParticleSystem_Update(one.system);
    EXPECT_TRUE(raised.empty()) << "a type's step type is itself by default, but spawns nothing";
    ParticleType_Step(one.type, 1, one.type);
    ParticleSystem_Update(one.system);
    // The normal reporter returns before `raised` goes out of scope; a later error would otherwise
    // write through a dangling pointer.
    ErrorReport_Install();
    // Two particles, each trying one spawn, give two errors.
    EXPECT_EQ(raised, (std::vector<std::string>(2, "Error: a particle cannot spawn another of the same type")));
    EXPECT_EQ(Count(one.system), 2) << "nothing was spawned";
}

// Game code run while the error is raised may destroy the very system
// being updated, or clear its particles: the pass ends without touching
// what was freed.
TEST(ParticleUpdate, ASystemDestroyedInsideItsOwnUpdate)
{
    Fresh fresh;
    Error_SetReporter({RunOnError, nullptr, nullptr, nullptr});
    static int32_t s_system;
    const struct {
        const char* what;
        void (*onError)();
        bool exists;
    } cases[] = {
        {"destroyed", [] { ParticleSystem_Destroy(s_system); }, false},
        {"destroyed and made again", [] { ParticleSystem_Destroy(s_system); ParticleSystem_Create(-1, true, -1); }, true},
        {"particles cleared", [] { ParticleSystem_Particles_Clear(s_system); }, true},
        {"emitters added", [] { for (int i = 0; i < 8; ++i) ParticleSystem_Emitter_Create(s_system); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty module, so nothing left by the previous hook affects it.
        INITIALIZE_Particle_Main();
        OneEmitter one;
        s_system = one.system;
        ParticleType_Step(one.type, 1, one.type);
        // Fifty particles leave plenty of the pass still to run when the first error fires the
        // hook.
        ParticleSystem_Particles_Create(one.system, 0, 0, one.type, 50);
        g_onError = c.onError;
        ParticleSystem_Update(one.system);
        g_onError = nullptr;
        // In the second case the new system takes the freed id, so it exists again under the same
        // number though it is a different system.
        EXPECT_EQ(ParticleSystem_Exists(one.system), c.exists);
    }
    ErrorReport_Install();
}

TEST(ParticleMemory, CountsAreBoundedByMemoryNotByACrash)
{
    Fresh fresh;
    OneEmitter one;
    ParticleSystem_Particles_Create(one.system, 1, 2, one.type, 10000000);
    EXPECT_EQ(Count(one.system), 10000000);
    const RParticleSystem* s = ParticleSystem_Get(one.system);
    // The last element is checked to show that the whole list was filled, not just counted.
    EXPECT_EQ(s->emitters[0]->particles[9999999].x, 1.0f);
    // Beyond what a count can hold: refused with a message, the list kept.
    ParticleSystem_Particles_Create(one.system, 1, 2, one.type, INT_MAX);
    EXPECT_EQ(Count(one.system), 10000000);
    EXPECT_NE(fresh.console.text.find("part_particles_create :: not enough memory for 2147483647 more particles"),
              std::string::npos)
        << fresh.console.text;
    // Three billion is above INT_MAX (2147483647), so the float must not be turned into a wrapped
    // or negative count.
    ParticleSystem_Emitter_Burst(one.system, one.emitter, one.type, 3.0e9f);
    EXPECT_EQ(Count(one.system), 10000000);
    ParticleSystem_Particles_Clear(one.system);
    EXPECT_EQ(Count(one.system), 0);
}

// Step spawns reach particles spawned in the same pass: two types that
// spawn each other would never end the pass. The pass ends after a bounded
// number of spawns, with a message.
TEST(ParticleMemory, TypesSpawningEachOtherEndThePass)
{
    Fresh fresh;
    const int32_t a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Step(a, 1, b);
    ParticleType_Step(b, 1, a);
    const int32_t system = ParticleSystem_Create(-1, true, -1);
    ParticleSystem_Particles_Create(system, 0, 0, a, 1);
    ParticleSystem_Update(system);
    // The one original particle plus 1 << 18 = 262144 spawns, which is where the pass stops:
    // 262145.
    EXPECT_EQ(Count(system), 1 + (1 << 18));
    EXPECT_NE(fresh.console.text.find("too many particles spawned in one step"), std::string::npos) << fresh.console.text;
}
