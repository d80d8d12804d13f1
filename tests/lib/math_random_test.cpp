// The random script functions: exact draws after seeding (the values are
// worked out from the generator's known output words, not from this code),
// sequences that repeat after reseeding, the ranges, the seed lock, and
// choose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "MathCall.h"
#include "core/Array.h"
#include "core/Random.h"
#include "lib/RandomMathFunctions.h"

namespace {

using mathtest::MathFunctions;
using mathtest::Num;
using mathtest::Same;
using mathtest::Str;

using RandomFunctions = MathFunctions;

// The first words after InitRandom(12345) are 0x9F2E1BC8, 0xEA6D9B00,
// 0x3610B680, 0x57740F7F, 0x855F164B, 0x7C933449, 0xB6EED111; after
// InitRandomExt(12345) 0x6F511684, 0x189B1734, 0x8411CF82 (the generator's
// own tests check these). Each function below takes its share in order.
TEST_F(RandomFunctions, SeededDrawsAreExact)
{
    Call("random_set_seed", {Num(12345)});   // one argument: the shifted seeding
    EXPECT_EQ(Real("random", {100}), 62.17973101884127);           // word 0 / 2^32 * 100
    EXPECT_EQ(Real("irandom", {1000}), 269);                       // (word 2 & 0x7FFFFFFF) << 32 | word 1, mod 1001
    EXPECT_EQ(Real("irandom_range", {5, -5}), -1);                 // words 3, 4: -5 + r mod 11
    RValue chosen = Call("choose", {Str("a"), Str("b"), Str("c")});   // word 5 mod 3 = 0
    ASSERT_EQ(chosen.Kind(), VALUE_STRING);
    EXPECT_STREQ(chosen.pRefString->m_thing, "a");
    RELEASE_RValue(&chosen);
    EXPECT_EQ(Real("random_range", {4, 2}), 3.429163106251508);    // 2 + word 6 / 2^32 * 2

    Call("random_set_seed", {Num(12345), Num(0)});   // any other count: the full seeding
    EXPECT_EQ(Real("random", {100}), 43.48310539498925);
    EXPECT_EQ(Real("irandom", {-7}), -4);   // -(r mod 8)
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RandomFunctions, ReseedingRepeatsTheWholeSequence)
{
    auto run = [&] {
        std::vector<double> out;
        for (int i = 0; i < 200; ++i) {
            out.push_back(Real("random", {10}));
            out.push_back(Real("random_range", {-3.5, 1e6}));
            out.push_back(Real("irandom", {-1000000007}));
            out.push_back(Real("irandom_range", {-5e12, 5e12}));
            out.push_back(Real("choose", {1, 2, 3, 4, 5}));
        }
        return out;
    };
    for (int args : {1, 2}) {
        std::vector<RValue> seed{Num(-77)};
        if (args == 2) seed.push_back(Num(0));
        Call("random_set_seed", seed);
        const std::vector<double> first = run();
        Call("random_set_seed", seed);
        EXPECT_EQ(run(), first) << args << " seed arguments";
    }
}

TEST_F(RandomFunctions, ResultsStayInTheirRanges)
{
    Call("random_set_seed", {Num(7)});
    std::set<double> irandomNegative, irandomRange;
    for (int i = 0; i < 2000; ++i) {
        const double r = Real("random", {-4});
        EXPECT_TRUE(r <= 0 && r > -4) << r;
        const double rr = Real("random_range", {10, 5});
        EXPECT_TRUE(rr >= 5 && rr < 10) << rr;
        EXPECT_EQ(Real("irandom", {0}), 0);
        irandomNegative.insert(Real("irandom", {-3}));
        irandomRange.insert(Real("irandom_range", {3, 1}));
        EXPECT_EQ(Real("irandom_range", {5, 5}), 5);
        // Fractions are cut toward zero before the range is formed.
        const double cut = Real("irandom", {2.9});
        EXPECT_TRUE(cut == 0 || cut == 1 || cut == 2) << cut;
    }
    EXPECT_EQ(irandomNegative, (std::set<double>{-3, -2, -1, 0}));
    EXPECT_EQ(irandomRange, (std::set<double>{1, 2, 3}));
}

TEST_F(RandomFunctions, WholeNumberRangesAtTheLimitsOfSixtyFourBits)
{
    // Numbers beyond the 64-bit range are read as its ends: the range is
    // then every 64-bit value (and a span that wraps to 0), or |n| + 1
    // would overflow. None of these may fault or leave its range.
    Call("random_set_seed", {Num(3)});
    for (int i = 0; i < 100; ++i) {
        const double all = Real("irandom_range", {-1e30, 1e30});
        EXPECT_TRUE(all >= -9223372036854775808.0 && all <= 9223372036854775808.0) << all;
        EXPECT_GE(Real("irandom", {1e30}), 0);
        EXPECT_LE(Real("irandom", {-1e30}), 0);
        const double high = Real("irandom_range", {9223372036854775807.0, 9.2e18});
        EXPECT_TRUE(high >= 9.2e18 && high <= 9223372036854775808.0) << high;
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RandomFunctions, SeedReadsBackUnsigned)
{
    struct Case {
        double seed;
        double readBack;
    };
    for (const Case c : {Case{42, 42}, Case{-1, 4294967295.0}, Case{3000000000.0, 3000000000.0}}) {
        Call("random_set_seed", {Num(c.seed)});
        EXPECT_EQ(Real("random_get_seed", {}), c.readBack) << c.seed;
    }
    RValue undefined = Call("random_set_seed", {Num(1)});
    EXPECT_EQ(undefined.Kind(), VALUE_UNDEFINED);
}

TEST_F(RandomFunctions, RandomizeSeedsFromTheClockWithTheFullSeeding)
{
    for (const char* name : {"randomize", "randomise"}) {
        const double seed = Real(name, {});
        EXPECT_EQ(seed, std::floor(seed));
        EXPECT_TRUE(seed >= 0 && seed <= 4294967295.0);
        EXPECT_EQ(Real("random_get_seed", {}), seed);
        const uint32_t next = QXRandom();
        InitRandomExt(uint32_t(seed));
        EXPECT_EQ(QXRandom(), next) << name << " seeds as the two-argument random_set_seed does";
    }
}

TEST_F(RandomFunctions, LockedSeedRefusesReseeding)
{
    Call("random_set_seed", {Num(5)});
    g_randomSeedGuard = 1;
    const RndState before = [] {
        RndState s;
        GetRndState(&s);
        return s;
    }();
    Call("random_set_seed", {Num(6)});
    Call("randomize", {});
    g_randomSeedGuard = 0;
    EXPECT_EQ(Errors(), std::vector<std::string>(2, "The random number seed is set to be read-only"));
    RndState after;
    GetRndState(&after);
    EXPECT_EQ(after.seed, before.seed);
    EXPECT_EQ(after.index, before.index);
    // Drawing is still allowed while the seed is locked.
    g_randomSeedGuard = 1;
    EXPECT_GE(Real("random", {1}), 0);
    g_randomSeedGuard = 0;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(RandomFunctions, ChooseAnswersAnArgumentItself)
{
    EXPECT_EQ(Real("choose", {}), 0);

    // A single array is returned as that array, not picked from.
    RValue array;
    SetUndefined(&array);
    array.kind = VALUE_ARRAY;
    array.pRefArray = ARRAY_RefAlloc();
    RValue element = Num(9);
    SET_RValue_Array(&array, &element, nullptr, 0);
    std::vector<RValue> one(1);
    one[0].kind = VALUE_UNDEFINED;
    ASSIGN_RValue(&one[0], &array);
    RValue picked = Call("choose", one);
    ASSERT_EQ(picked.Kind(), VALUE_ARRAY);
    EXPECT_EQ(picked.pRefArray, array.pRefArray);
    RELEASE_RValue(&picked);
    RELEASE_RValue(&array);

    std::set<double> seen;
    for (int i = 0; i < 500; ++i) seen.insert(Real("choose", {10, 20, 30}));
    EXPECT_EQ(seen, (std::set<double>{10, 20, 30}));
}

} // namespace
