// The script random-number generator: one run-wide WELL512a state that game
// code can seed, save and restore. Seeded sequences are visible to games, so
// the constants must not change.
#pragma once

#include <cstdint>

struct RndState {
    uint32_t state[16];
    uint32_t index;
    uint32_t seed;
};

// Index of the current state word, 0..15.
extern uint32_t RndIndex;
// The last seed given.
extern uint32_t nRandSeed;

// Fills the state from the seed through the shifted linear congruence (words below 65536).
void InitRandom(uint32_t seed);
// Fills the state from the seed through the full linear congruence (words below 2^31); answers the seed.
uint32_t InitRandomExt(uint32_t seed);

void GetRndState(RndState* out);
// An all-zero state is the generator's fixed point (every draw 0, so a loop
// that draws until a test passes never ends): no run makes one, and setting
// one leaves the generator as it was.
bool RndStateCanRun(const RndState& state);
void SetRndState(const RndState* in);

// Next 32-bit draw.
uint32_t QXRandom();
// Next draw modulo |n| (INT_MIN counts as 2^31); n = 0 answers the raw draw.
uint32_t QXRandom(int32_t n);
// Next draw scaled to [0, x) for x > 0.
double fQXRandom(double x);
