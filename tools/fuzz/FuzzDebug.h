// The debugger link's outside input for the fuzz targets: one packet from a
// debugger, dispatched as the server dispatches it, its reply discarded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace solvane::fuzz {

// The first byte picks the command (restart and quit are left out: they end
// the run); the rest are its parameters behind a well-formed header.
void DebugPacket(const uint8_t* data, size_t size);

}  // namespace solvane::fuzz
