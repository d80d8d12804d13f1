#include "sprite/VectorShapeCache.h"

bool SVG_AA = false;
float SVG_AA_extrascale = 1.0f;
bool SWF_AA = false;
float SWF_AA_extrascale = 1.0f;

int32_t VectorShapeLRUSizeLimit = 33554432;
float VectorShapeLRUPruneFraction = 0.01f;
int32_t VectorShapeLRUPruneAge = 1800;
int32_t VectorShapeLRUCurrSize = 0;
int32_t VectorShapeLRUMaxSize = 0;

void SetVectorShapeLRUSize(int32_t bytes)
{
    if (bytes != VectorShapeLRUSizeLimit) VectorShapeLRUMaxSize = 0;
    if (bytes < 0) bytes = 0;
    // No entry is ever built, so there is nothing to free above the limit.
    VectorShapeLRUSizeLimit = bytes;
}

int64_t GetVectorShapeLRUOldestEntryAge() { return -1; }
