// Skeleton data of a skeleton sprite. This platform has no skeleton
// runtime: the data is never parsed, so a skeleton sprite always reports
// that it has no data and takes the loader's error path.
#pragma once

#include <cstdint>

class CSkeletonSprite {
public:
    CSkeletonSprite() = default;
    // True when JSON reader, skeleton data and atlas all exist.
    bool HasData() const { return false; }
};

// The skeleton runtime's last error text (empty when none was raised).
const char* Skeleton_LastError();
void Skeleton_SetLastError(const char* text);
