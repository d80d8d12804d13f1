#include "core/Random.h"

namespace {

// The state InitRandom(0) gives: the generator is not seeded at start-up,
// so an unseeded game draws the same sequence on every run.
uint32_t s_state[16] = {38,    162,   567,   1890,  6210, 20317, 849, 2811,
                        9218,  30140, 32927, 42028, 6212, 20324, 872, 2886};

} // namespace

uint32_t RndIndex = 0;
uint32_t nRandSeed = 0;

void InitRandom(uint32_t seed)
{
    nRandSeed = seed;
    uint32_t x = seed;
    for (uint32_t& word : s_state) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    RndIndex = 0;
}

uint32_t InitRandomExt(uint32_t seed)
{
    nRandSeed = seed;
    uint32_t x = seed;
    for (uint32_t& word : s_state) {
        x = x * 214013u + 2531011u;
        word = x & 0x7FFFFFFFu;
    }
    RndIndex = 0;
    return seed;
}

void GetRndState(RndState* out)
{
    for (int i = 0; i < 16; ++i) out->state[i] = s_state[i];
    out->index = RndIndex;
    out->seed = nRandSeed;
}

bool RndStateCanRun(const RndState& state)
{
    for (uint32_t word : state.state)
        if (word != 0) return true;
    return false;
}

void SetRndState(const RndState* in)
{
    if (!RndStateCanRun(*in)) return;
    for (int i = 0; i < 16; ++i) s_state[i] = in->state[i];
    // Keep a corrupt saved index from reading outside the ring.
    RndIndex = in->index & 15u;
    nRandSeed = in->seed;
}

uint32_t QXRandom()
{
    // WELL512a (Panneton, L'Ecuyer, Matsumoto) in Lomont's form; the usual
    // mask 0xDA442D24 loses its low bits after the shift by 5.
    uint32_t i = RndIndex;
    uint32_t a = s_state[i];
    uint32_t c = s_state[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s_state[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    s_state[i] = a;
    const uint32_t d = a ^ ((a << 5) & 0xDA442D20u);
    i = (i + 15) & 15;
    RndIndex = i;
    a = s_state[i];
    s_state[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s_state[i];
}

uint32_t QXRandom(int32_t n)
{
    const uint32_t draw = QXRandom();
    if (n == 0) return draw;
    // Magnitude taken in unsigned arithmetic so INT_MIN gives 2^31.
    const uint32_t magnitude = n < 0 ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
    return draw % magnitude;
}

double fQXRandom(double x)
{
    const double unit = static_cast<double>(QXRandom()) * (1.0 / 4294967296.0);
    return x == 1.0 ? unit : unit * x;
}
