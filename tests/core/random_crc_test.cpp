/*
 * These tests hold the random generator, the CRC functions and _itoa to fixed expected values or
 * to each other. The random tests share one generator held in the library, so each seeds or
 * restores it before drawing and none relies on what an earlier test left. Several save the state,
 * draw, put the state back and draw again, which lets two calls be compared on the same raw
 * number. The CRC tests first tie the plain functions to known results, then measure the
 * eight-byte forms against bytewise CalcCRC.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/Crc32.h"
#include "core/IntToText.h"
#include "core/Random.h"

namespace {

// Taken during static initialisation, before any test can draw or seed.
const RndState g_startupState = [] {
    RndState s;
    GetRndState(&s);
    return s;
}();

// Both the untouched generator and one seeded with InitRandom(0) must hold exactly these words,
// with index and seed at zero.
constexpr uint32_t kStartupWords[16] = {38,    162,   567,   1890,  6210, 20317, 849, 2811,
                                        9218,  30140, 32927, 42028, 6212, 20324, 872, 2886};

// Expected draws come from a separate 20-line Python WELL512a (Lomont's form,
// mask 0xDA442D24) run once over the same seeding rules: first 20 draws and
// the 1000th.
struct DrawCase {
    const char* name;
    // A plain function pointer, so the seeding lambdas can't capture; they reach g_startupState
    // because it has static storage.
    void (*seed)();
    uint32_t first[20];
    uint32_t thousandth;
};

const DrawCase kDrawCases[] = {
    {"startup", [] { SetRndState(&g_startupState); },
     {0xCF0C5FECu, 0xE6E40FCEu, 0x4D8D590Eu, 0xEE447205u, 0x8CA676E8u, 0x53EA9F82u, 0x77E5A50Eu,
      0xA138BB3Du, 0x61C429B5u, 0xC848E662u, 0x309085CBu, 0xAC9B93C6u, 0xF116DC81u, 0x654BBDCFu,
      0x29966548u, 0x39CCECA9u, 0xF732AD3Au, 0xB53AE9F4u, 0x5B49B85Fu, 0x7EEE74D8u},
     0x5EAF4A25u},
    {"InitRandom(12345)", [] { InitRandom(12345); },
     {0x9F2E1BC8u, 0xEA6D9B00u, 0x3610B680u, 0x57740F7Fu, 0x855F164Bu, 0x7C933449u, 0xB6EED111u,
      0xEC909511u, 0x90C830ACu, 0x1DC4EB84u, 0x32AA4918u, 0x8E0EC0E4u, 0x4034DF40u, 0x28D1B568u,
      0x85DF6DB0u, 0x53BBF5D7u, 0xF34E2E2Du, 0x43E78AF1u, 0xFAC4B81Du, 0xCA995D5Cu},
     0xEC6A2AFEu},
    {"InitRandomExt(12345)", [] { InitRandomExt(12345); },
     {0x6F511684u, 0x189B1734u, 0x8411CF82u, 0xA08BEC05u, 0x6B6D5B7Du, 0x5526DBE1u, 0x3BBED1E4u,
      0x78116D50u, 0xE0D95FF3u, 0x83A7FC0Du, 0xC7034CB2u, 0x685A10F0u, 0xAFA18E3Fu, 0x69B25699u,
      0xF2301814u, 0xD078CF49u, 0x81DC8B94u, 0xE3C31549u, 0xD3B623C5u, 0xD0CF29AAu},
     0x6AA8C6B4u},
};

TEST(RandomTest, StartupStateIsUnseededListedState)
{
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g_startupState.state[i], kStartupWords[i]) << "word " << i;
    EXPECT_EQ(g_startupState.index, 0u);
    EXPECT_EQ(g_startupState.seed, 0u);

    InitRandom(0);
    RndState seeded;
    GetRndState(&seeded);
    // Comparing the whole struct covers the words, the index and the seed at once.
    EXPECT_EQ(0, std::memcmp(&seeded, &g_startupState, sizeof seeded));
}

TEST(RandomTest, SeedingFillsStateAndRecordsSeed)
{
    EXPECT_EQ(InitRandomExt(0), 0u);
    RndState s;
    GetRndState(&s);
    // With seed 0 the extended form keeps the full value 2531011; shifted right by 16 that is 38,
    // the first of kStartupWords.
    EXPECT_EQ(s.state[0], 2531011u);

    EXPECT_EQ(InitRandomExt(0xDEADBEEFu), 0xDEADBEEFu);
    GetRndState(&s);
    EXPECT_EQ(s.seed, 0xDEADBEEFu);
    EXPECT_EQ(nRandSeed, 0xDEADBEEFu);
    // Words from the extended seeding stay below 2^31, while those from InitRandom, checked
    // further down, stay below 2^16.
    for (uint32_t w : s.state) EXPECT_LT(w, 0x80000000u);

    // The draw comes first so that an index of 0 after InitRandom shows that seeding resets the
    // index as well as the words.
    QXRandom();
    InitRandom(0xFFFFFFFFu);
    GetRndState(&s);
    EXPECT_EQ(s.seed, 0xFFFFFFFFu);
    EXPECT_EQ(s.index, 0u);
    for (uint32_t w : s.state) EXPECT_LT(w, 65536u);
}

TEST(RandomTest, DrawsMatchReference)
{
    for (const DrawCase& c : kDrawCases) {
        SCOPED_TRACE(c.name);
        c.seed();
        for (int i = 0; i < 20; ++i) EXPECT_EQ(QXRandom(), c.first[i]) << "draw " << i + 1;
        // After the 20 checked draws this discards 979 more, draws 21 to 999, so the next one is
        // the 1000th.
        for (int i = 21; i < 1000; ++i) QXRandom();
        EXPECT_EQ(QXRandom(), c.thousandth);
    }
}

TEST(RandomTest, SavedStateReplaysDraws)
{
    InitRandom(777);
    for (int i = 0; i < 5; ++i) QXRandom(); // leave the index mid-ring
    RndState saved;
    GetRndState(&saved);
    // Declarators in one declaration are evaluated left to right, so a1 is surely the earlier
    // draw.
    const uint32_t a1 = QXRandom(), a2 = QXRandom();

    InitRandom(1); // clobber everything, seed included
    SetRndState(&saved);
    EXPECT_EQ(QXRandom(), a1);
    EXPECT_EQ(QXRandom(), a2);
    // The seed is part of the saved state: 777 has to come back although InitRandom(1) replaced
    // it.
    EXPECT_EQ(nRandSeed, 777u);
}

TEST(RandomTest, SetRndStateKeepsIndexInsideRing)
{
    RndState bad = g_startupState;
    bad.index = 0xFFFFFFF0u;
    SetRndState(&bad);
    // The test asks only for an index within the 16 words, not for a particular one, so the way it
    // is brought into range may change.
    EXPECT_LT(RndIndex, 16u);
    QXRandom(); // must not read outside the state words
}

TEST(RandomTest, BoundedDrawIsRawDrawModuloMagnitude)
{
    struct Case {
        int32_t n;
        // Kept in 64 bits and written out per case, because the magnitude of INT_MIN, 2147483648,
        // does not fit an int32_t and negating INT_MIN would overflow.
        uint64_t magnitude; // 0: raw draw
    } const cases[] = {{0, 0},   {1, 1},           {-1, 1},
                       {10, 10}, {-10, 10},        {INT_MAX, 2147483647u},
                       {INT_MIN, 2147483648u}};
    InitRandom(4242);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        // Each round draws raw, rewinds, then draws bounded, so both calls use the same number.
        // The second draw leaves the generator one step on, giving the next round a new number.
        for (int k = 0; k < 50; ++k) {
            RndState before;
            GetRndState(&before);
            const uint32_t raw = QXRandom();
            SetRndState(&before);
            const uint32_t got = QXRandom(c.n);
            // A bound of 0 must return the raw draw, as a remainder by zero is undefined. The sign
            // is ignored: for 10 and -10 alike, a raw draw of 27 would give 7.
            EXPECT_EQ(got, c.magnitude ? raw % c.magnitude : raw);
        }
    }
}

TEST(RandomTest, FloatDrawScalesRawDrawIntoRange)
{
    InitRandom(99);
    RndState before;
    GetRndState(&before);
    const uint32_t raw = QXRandom();
    SetRndState(&before);
    // Exact equality is fair here: dividing a 32-bit integer by 2^32 only changes the exponent of
    // a double, and the product with 7.5 below still fits its 53-bit mantissa.
    EXPECT_EQ(fQXRandom(1.0), raw / 4294967296.0);
    SetRndState(&before);
    EXPECT_EQ(fQXRandom(7.5), raw / 4294967296.0 * 7.5);

    // A draw of all ones must still land below x.
    for (double x : {1.0, 3.0, 100.0, 1e-300}) {
        for (int i = 0; i < 2000; ++i) {
            const double v = fQXRandom(x);
            ASSERT_GE(v, 0.0);
            ASSERT_LT(v, x);
        }
    }
    // Random draws can hardly be expected to hit the largest value, so it is worked out directly:
    // 0xFFFFFFFF / 2^32 is 1 - 2^-32, and its product with x must not round up to x.
    const double top = static_cast<double>(0xFFFFFFFFu) * (1.0 / 4294967296.0);
    for (double x : {1.0, 3.0, 7.5, 100.0, 1e9}) EXPECT_LT(top * x, x);
}

TEST(Crc32Test, MatchesComplementedStandardCrc)
{
    // Expected values: zlib.crc32(data) ^ 0xFFFFFFFF in Python.
    InitFastCRC();
    std::string allBytes;
    for (int i = 0; i < 256; ++i) allBytes.push_back(static_cast<char>(i));
    struct Case {
        // A std::string carries its length, so the cases with zero bytes inside reach CalcCRC
        // whole.
        std::string data;
        // The register without the usual final inversion: the standard check value for "123456789"
        // is 0xCBF43926, and its complement is 0x340BC6D9.
        uint32_t crc;
    } const cases[] = {
        {"123456789", 0x340BC6D9u},
        {"a", 0x174841BCu},
        {"The quick brown fox jumps over the lazy dog", 0xBEB05CC6u},
        {std::string(4, '\0'), 0xDEBB20E3u},
        {allBytes, 0xD6FA738Cu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data.size());
        EXPECT_EQ(CalcCRC(c.data.data(), static_cast<int32_t>(c.data.size())), c.crc);
    }
    EXPECT_EQ(CalcCRC_string("123456789"), 0x340BC6D9u);
    // The string form stops at the terminator.
    EXPECT_EQ(CalcCRC_string("a\0bc"), 0x174841BCu);
}

TEST(Crc32Test, EightByteFormMatchesBytewiseRegister)
{
    // Expected values: zlib.crc32(struct.pack("<d", x)) ^ 0xFFFFFFFF in Python.
    const std::pair<double, uint32_t> known[] = {
        {0.0, 0x9ADD2096u}, {1.0, 0x3807EC16u}, {-2.5, 0x65D52722u}, {1e300, 0xEE98469Du}};
    for (const auto& [x, crc] : known) {
        EXPECT_EQ(CalcCRC_8(&x), crc) << x;
        EXPECT_EQ(CalcCRC_Word(std::bit_cast<uint64_t>(x)), crc) << x;  // the bits held in a register
    }
    EXPECT_EQ(CalcCRC_8("12345678"), 0x651F2550u);
    // Every byte position and value, against the bytewise register.
    for (int position = 0; position < 8; ++position)
        for (int byte = 0; byte < 256; byte += 7) {
            // The array is rebuilt each round, so only the byte at position departs from this
            // fixed background.
            unsigned char bytes[8] = {0x5A, 0x01, 0xFE, 0x33, 0x80, 0x7F, 0x10, 0xC4};
            bytes[position] = static_cast<unsigned char>(byte);
            EXPECT_EQ(CalcCRC_8(bytes), CalcCRC(bytes, 8)) << position << " " << byte;
        }
}

TEST(Crc32Test, CarrylessEightByteFormMatchesTables)
{
#ifndef SOLVANE_CRC_CARRYLESS
    GTEST_SKIP() << "no carry-less form on this target";
#else
    InitFastCRC();
    // The loop below calls the carry-less form directly, so the test has to stop here on a CPU
    // without the instruction. The guard above does the same at compile time.
    if (!g_CrcCarryless.load()) GTEST_SKIP() << "this CPU has no carry-less multiply";
    // The register is linear in the bits, so zero and every single bit pin
    // it down; the doubles games use as keys and random words make sure.
    std::vector<uint64_t> words = {0,
                                   0x8000000000000000u,  // -0.0
                                   0x3FF0000000000000u,  // 1.0
                                   0x7FF8000000000000u,  // quiet NaN
                                   0xFFF8000000000001u,  // negative NaN with payload
                                   0x7FF0000000000001u,  // signalling NaN
                                   0x7FF0000000000000u,  // infinity
                                   0xFFFFFFFFFFFFFFFFu,
                                   0x00000000FFFFFFFFu,
                                   0xFFFFFFFF00000000u};
    for (int bit = 0; bit < 64; ++bit) words.push_back(uint64_t{1} << bit);
    for (int i = 0; i < 1000; ++i) {
        const double d = i;
        words.push_back(std::bit_cast<uint64_t>(d));
    }
    // A fixed start makes the sequence the same on every run, so a failing word can be reproduced.
    uint64_t state = 0x9E3779B97F4A7C15u;
    for (int i = 0; i < 300000; ++i) {
        // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        words.push_back(z ^ (z >> 31));
    }
    int failures = 0;
    for (const uint64_t word : words) {
        // The bytewise result is the yardstick; the carry-less form, the table form and CalcCRC_8
        // itself must each agree with it.
        const uint32_t bytewise = CalcCRC(&word, 8);
        if (CalcCRC_8_Carryless(&word) != bytewise || CalcCRC_8_Tables(&word) != bytewise ||
            CalcCRC_8(&word) != bytewise) {
            ADD_FAILURE() << std::hex << word << ": carry-less " << CalcCRC_8_Carryless(&word) << ", tables "
                          << CalcCRC_8_Tables(&word) << ", bytewise " << bytewise;
            // Ten reports are enough to show a pattern; a broken form could otherwise print
            // hundreds of thousands.
            if (++failures == 10) break;
        }
    }
#endif
}

TEST(Crc32Test, EmptyInputsAnswerInitialRegister)
{
    const char data[] = "xyz";
    EXPECT_EQ(CalcCRC(data, 0), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(data, -5), 0xFFFFFFFFu);
    // A null pointer counts as empty even with a positive length, so nothing is read and the
    // register keeps its starting value.
    EXPECT_EQ(CalcCRC(nullptr, 3), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC_string(""), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC_string(nullptr), 0xFFFFFFFFu);
}

TEST(IntToTextTest, WritesValueInBase)
{
    struct Case {
        int value;
        // Bases 2 to 36 are valid; outside them the result is an empty string, not an untouched
        // buffer.
        int base;
        const char* text;
    } const cases[] = {
        {0, 10, "0"},
        {0, 2, "0"},
        {12, 10, "12"},
        {-255, 16, "-ff"},
        {255, 16, "ff"},
        {35, 36, "z"},
        {-36, 36, "-10"},
        {5, 2, "101"},
        {INT_MAX, 10, "2147483647"},
        {INT_MIN, 10, "-2147483648"},
        {INT_MIN, 16, "-80000000"},
        {INT_MIN, 2, "-10000000000000000000000000000000"},
        {-1, 2, "-1"},
        {42, 1, ""},
        {42, 37, ""},
        {42, 0, ""},
        {42, -10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " base " + std::to_string(c.base));
        // The longest result, INT_MIN in base 2, needs 34 bytes: a sign, 32 digits and the
        // terminator.
        char buffer[40];
        // Filling with 'X' leaves no stray zero byte, so a missing terminator or an unwritten
        // buffer can't pass as a correct result.
        std::memset(buffer, 'X', sizeof buffer);
        // The buffer itself is returned for refused bases too, never null.
        EXPECT_EQ(_itoa(c.value, buffer, c.base), buffer);
        EXPECT_STREQ(buffer, c.text);
    }
}

} // namespace
