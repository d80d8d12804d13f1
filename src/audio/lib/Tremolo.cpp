#include "audio/lib/Tremolo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "audio/lib/Hooks.h"

namespace qxal {
namespace {

constexpr int kLfoTableSize = 512;

// The five shape tables, shared by every oscillator in the process and
// taken through the library's allocation hook. A table is published whole:
// whoever fills a missing one first keeps it.
std::atomic<double*> g_lfoTables[LFO::kShapeCount] = {};
// The free entry of the table each came from, for the clean-up at exit.
using FreeFn = void (*)(void*);
std::atomic<FreeFn> g_lfoTableFree[LFO::kShapeCount] = {};
std::atomic<bool> g_lfoTablesBuilt{false};
std::atomic<bool> g_lfoCleanUpRegistered{false};

double LfoValue(int shape, double x)
{
    switch (shape) {
    case LFO::kRampDown: return 1.0 - x;
    case LFO::kRampUp: return x;
    case LFO::kSine: return (std::sin(6.283185307179586 * x - 1.5707963267948966) + 1.0) * 0.5;
    case LFO::kSquare: return x < 0.5 ? 0.0 : 1.0;
    default: return x < 0.5 ? 2.0 * x : 2.0 - 2.0 * x;
    }
}

// At process exit, last table first, each through the free it came with.
void FreeLfoTables()
{
    for (int shape = LFO::kShapeCount - 1; shape >= 0; --shape) {
        double* table = g_lfoTables[shape].exchange(nullptr);
        const FreeFn release = g_lfoTableFree[shape].load();
        if (table && release) release(table);
    }
    g_lfoTablesBuilt.store(false);
}

// Builds the tables still missing. A failed allocation stops the building:
// the next oscillator made tries again, and until then that shape reads 0.
void BuildLfoTables()
{
    if (g_lfoTablesBuilt.load(std::memory_order_acquire)) return;
    const AllocatorFns& allocator = Allocator();
    for (int shape = 0; shape < LFO::kShapeCount; ++shape) {
        if (g_lfoTables[shape].load(std::memory_order_acquire)) continue;
        auto* table = static_cast<double*>(allocator.alloc(sizeof(double) * kLfoTableSize));
        if (!table) return;
        for (int i = 0; i < kLfoTableSize; ++i) table[i] = LfoValue(shape, static_cast<double>(i) / kLfoTableSize);
        // The free entry is stored before the table is published, so that
        // whoever sees the table also sees how to give it back.
        g_lfoTableFree[shape].store(allocator.free);
        double* expected = nullptr;
        if (!g_lfoTables[shape].compare_exchange_strong(expected, table, std::memory_order_acq_rel))
            allocator.free(table);
        // Registered once memory is held, so the clean-up runs before the
        // host's allocator (made by the first allocation) is torn down.
        if (!g_lfoCleanUpRegistered.exchange(true)) std::atexit(FreeLfoTables);
    }
    g_lfoTablesBuilt.store(true, std::memory_order_release);
}

} // namespace

WavetableLFO::WavetableLFO() { BuildLfoTables(); }

// A device with no rate leaves the oscillator standing rather than giving
// an infinite step that the phase wrap could never bring back into [0, 1).
void WavetableLFO::UpdateIncrement() { m_increment = m_sampleRate > 0 ? m_freq / m_sampleRate : 0.0; }

void WavetableLFO::SetFs(int32_t sampleRate)
{
    m_sampleRate = sampleRate;
    UpdateIncrement();
}

void WavetableLFO::SetFreq(double hz)
{
    m_freq = ClampParam(hz, 0.0, 20.0);
    UpdateIncrement();
}

void WavetableLFO::SetPhase(double value, bool addOffset)
{
    if (addOffset) value += m_phaseOffset;
    double whole;
    double fraction = std::modf(value, &whole);
    if (!std::isfinite(fraction)) fraction = 0.0;
    m_phase = fraction < 0 ? fraction + 1.0 : fraction;
    if (m_phase >= 1.0) m_phase = 0.0; // -tiny + 1 rounds to 1
}

void WavetableLFO::SetPhaseOffset(double offset)
{
    m_phase += offset - m_phaseOffset;
    m_phaseOffset = offset;
    while (m_phase >= 1.0) m_phase -= 1.0;
    while (m_phase < 0.0) m_phase += 1.0;
}

void WavetableLFO::SetShape(int32_t shape) { m_shape = std::clamp<int32_t>(shape, 0, LFO::kShapeCount - 1); }

double WavetableLFO::Read()
{
    const double* table = g_lfoTables[m_shape].load(std::memory_order_acquire);
    double whole;
    const double f = std::modf(m_phase * kLfoTableSize, &whole);
    int i = static_cast<int>(whole);
    m_phase += m_increment;
    while (m_phase >= 1.0) m_phase -= 1.0;
    if (!table) return 0.0;
    const double a = table[static_cast<size_t>(i > kLfoTableSize - 1 ? i - kLfoTableSize : i)];
    const double b = table[static_cast<size_t>(i >= kLfoTableSize - 1 ? 0 : i + 1)];
    return std::fma(b - a, f, a);
}

int32_t TremoloEffect::ShapeFromParam(double value)
{
    return static_cast<int32_t>(ClampParam(std::trunc(value), 0.0, LFO::kShapeCount - 1));
}

TremoloEffect::TremoloEffect(const double* params, const QXAL_DeviceProps& props)
{
    DeviceUpdated(props);
    SetBypassState(ParamAt(params, 0));
    for (WavetableLFO& o : m_oscillators) o.SetFreq(ParamAt(params, 1));
    const double offset = ClampParam(ParamAt(params, 3), 0.0, 1.0);
    for (int c = 1; c < kEffectChannels; c += 2) m_oscillators[c].SetPhaseOffset(offset);
    for (WavetableLFO& o : m_oscillators) o.SetShape(ShapeFromParam(ParamAt(params, 4)));
    m_intensity = OnePoleParam(ClampParam(ParamAt(params, 2), 0.0, 1.0));
}

void TremoloEffect::DeviceUpdated(const QXAL_DeviceProps& props)
{
    TakePosted();
    for (WavetableLFO& o : m_oscillators) o.SetFs(props.sampleRate);
    const double p = m_oscillators[0].GetPhase();
    for (WavetableLFO& o : m_oscillators) o.SetPhase(p, true);
}

void TremoloEffect::UpdateParam(int32_t index, double value)
{
    switch (index) {
    case 0: SetBypassState(value); break;
    case 1: m_postedRate.Post(ClampParam(value, 0.0, 20.0)); break;
    case 2: m_postedIntensity.Post(ClampParam(value, 0.0, 1.0)); break;
    case 3: m_postedOffset.Post(ClampParam(value, 0.0, 1.0)); break;
    case 4: m_postedShape.Post(ShapeFromParam(value)); break;
    default: break;
    }
}

void TremoloEffect::TakePosted()
{
    double v;
    if (m_postedIntensity.Take(&v)) m_intensity.target = v;
    if (m_postedRate.Take(&v))
        for (WavetableLFO& o : m_oscillators) o.SetFreq(v);
    if (m_postedOffset.Take(&v))
        for (int c = 1; c < kEffectChannels; c += 2) m_oscillators[c].SetPhaseOffset(v);
    int32_t shape;
    if (m_postedShape.Take(&shape))
        for (WavetableLFO& o : m_oscillators) o.SetShape(shape);
}

void TremoloEffect::Process(float* samples, int32_t channels, int32_t frames)
{
    if (frames <= 0) return;
    TakePosted();
    if (channels <= 0) {
        for (int32_t f = 0; f < frames; ++f) m_intensity.Step();
        return;
    }
    const int32_t n = std::min(channels, kEffectChannels);
    const bool bypassed = IsBypassed();
    for (int32_t f = 0; f < frames; ++f) {
        m_intensity.Step();
        const double d = m_intensity.current;
        float* frame = samples + static_cast<size_t>(f) * n;
        for (int32_t c = 0; c < n; ++c) {
            const double v = m_oscillators[c].Read();
            if (bypassed) continue;
            const double x = frame[c];
            frame[c] = static_cast<float>(d * (v * x) + static_cast<float>((1.0 - d) * x));
        }
    }
}

} // namespace qxal
