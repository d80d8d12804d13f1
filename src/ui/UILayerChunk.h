// The check of a "UILR" chunk before any node is made from it: every node
// and record it reaches lies inside the file, every text ends inside it,
// child counts fit, and trees nest no deeper than kUILayerMaxDepth.
#pragma once

#include <cstdint>

constexpr int32_t kUILayerMaxDepth = 64;
// Nodes one chunk may reach in all (offsets may be shared between parents).
constexpr uint32_t kUILayerMaxNodes = 1u << 16;

// True when sound; otherwise the refusal is logged ("Error on load").
bool UILayerChunk_Check(const uint8_t* data, uint32_t length, const uint8_t* base, uint64_t fileLength);
