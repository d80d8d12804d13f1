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

#include "sprite/skeleton/Atlas.h"

// Pages get no texture yet.
void _spAtlasPage_createTexture(spAtlasPage*, const char*) {}
void _spAtlasPage_disposeTexture(spAtlasPage* page) { page->rendererObject = nullptr; }
