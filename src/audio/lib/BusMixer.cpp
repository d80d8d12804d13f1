/*
 * Holds the process-wide bus mixer and final-mix observer as atomic pointers, so one thread can
 * replace them while another reads them.
 */
#include "audio/lib/BusMixer.h"

#include <atomic>

namespace qxal {
namespace {
std::atomic<BusMixer*> g_busMixer{nullptr};
std::atomic<FinalMixObserver> g_finalMixObserver{nullptr};
} // namespace

void SetFinalMixObserver(FinalMixObserver observer) { g_finalMixObserver.store(observer); }

void ObserveFinalMix(const float* mix, int channels, int frames)
{
    // Loaded once, so clearing the observer between the test and the call cannot lead to a null
    // call.
    if (FinalMixObserver observer = g_finalMixObserver.load()) observer(mix, channels, frames);
}

void SetBusMixer(BusMixer* mixer) { g_busMixer.store(mixer); }
BusMixer* GetBusMixer() { return g_busMixer.load(); }

} // namespace qxal
