// The settings of vector-sprite drawing: anti-aliasing of SVG and SWF
// shapes, and the limits of the cache of built shapes with its use counters.
// No shape is cached yet (vector frames are not drawn), so the counters stay
// at 0 and the oldest entry's age is -1; the settings are kept and read back.
#pragma once

#include <cstdint>

extern bool SVG_AA;
extern float SVG_AA_extrascale;
extern bool SWF_AA;
extern float SWF_AA_extrascale;

extern int32_t VectorShapeLRUSizeLimit;     // bytes
extern float VectorShapeLRUPruneFraction;   // 0..1 of the limit per frame
extern int32_t VectorShapeLRUPruneAge;      // frames
extern int32_t VectorShapeLRUCurrSize;      // bytes in use
extern int32_t VectorShapeLRUMaxSize;       // highest use since the limit last changed

// A changed limit clears the highest-use mark; a lower one is taken as at
// least 0 and frees entries until the use fits.
void SetVectorShapeLRUSize(int32_t bytes);
// Frames since the least recently used entry was used; -1 when empty.
int64_t GetVectorShapeLRUOldestEntryAge();
