/*
 * Holds the overlay settings; a reset assigns a freshly default-initialised set.
 */
#include "debug/DebugOverlay.h"

DebugOverlaySettings g_DebugOverlay;

void DebugOverlay_Reset() { g_DebugOverlay = DebugOverlaySettings{}; }
