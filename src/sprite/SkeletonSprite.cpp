#include "sprite/SkeletonSprite.h"

#include <string>

namespace {
std::string& LastError()
{
    static std::string text = "no skeleton runtime on this platform";
    return text;
}
}  // namespace

const char* Skeleton_LastError() { return LastError().c_str(); }

void Skeleton_SetLastError(const char* text) { LastError() = text ? text : ""; }
