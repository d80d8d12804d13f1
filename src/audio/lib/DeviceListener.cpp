/*
 * Keeps the process-wide mix clock and derives from it how far a device has to catch up.
 * FinishedMix records when a block ended, and GetContextSyncStep measures the time since then in
 * frames. The base part of the effects is here too: their handles, counted up from 0, and the
 * bypass switch.
 */
#include "audio/lib/DeviceListener.h"

#include <atomic>
#include <cmath>

#include "audio/lib/Hooks.h"
#include "audio/lib/RampedParams.h"

namespace qxal {
namespace {
std::atomic<bool> g_deviceChanged{true};
bool g_deviceInitial = true;
std::atomic<int64_t> g_lastMixEnd{0};
double g_carriedFraction = 0.0;
int32_t g_effectHandles = 0;
} // namespace

namespace DeviceListener {

bool DeviceWasUpdated() { return !g_deviceChanged.exchange(true); }
bool DeviceIsInitial() { return g_deviceInitial; }

// Whole seconds only: a block is far shorter than a second, so the end is
// the mix time itself.
void FinishedMix(int64_t timeNs, uint32_t frames, uint32_t sampleRate)
{
    int64_t seconds = sampleRate ? frames / sampleRate : 0;
    g_lastMixEnd.store(timeNs + seconds * 1000000000ll, std::memory_order_relaxed);
}

int64_t LastMixEnd() { return g_lastMixEnd.load(std::memory_order_relaxed); }

// Waits until at least one block's worth of time has passed, then returns the surplus. At 48000
// Hz, 50 ms after the last mix is 2400 frames, so a block of 1024 gives 1376.
int32_t GetContextSyncStep(uint32_t frames, uint32_t sampleRate)
{
    for (;;) {
        double elapsed = std::fma(static_cast<double>(NowNanoseconds() - LastMixEnd()) / 1e9,
                                  static_cast<double>(sampleRate), g_carriedFraction);
        int64_t whole = static_cast<int64_t>(elapsed);
        if (whole - static_cast<int64_t>(frames) >= 0) {
            // The part of a frame cut off here is added to the next measurement, so rounding does
            // not build up.
            g_carriedFraction = elapsed - static_cast<double>(whole);
            return static_cast<int32_t>(whole - frames);
        }
        thread::sleep(1);
    }
}

} // namespace DeviceListener

AudioEffect::AudioEffect() : m_handle(g_effectHandles++) {}

void AudioEffect::SetBypassState(double value) { m_bypass = ClampParam(value, 0.0, 1.0) != 0.0; }

} // namespace qxal
