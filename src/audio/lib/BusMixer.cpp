#include "audio/lib/BusMixer.h"

#include <atomic>

namespace qxal {
namespace {
std::atomic<BusMixer*> g_busMixer{nullptr};
} // namespace

void SetBusMixer(BusMixer* mixer) { g_busMixer.store(mixer); }
BusMixer* GetBusMixer() { return g_busMixer.load(); }

} // namespace qxal
