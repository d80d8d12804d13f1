#include "sprite/StandIns.h"

#include <iterator>

#include "core/Console.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"

// Frames are read in place from the texture pages; run-time textures are
// made when images are added, not here.
void Sprite_InitTextures() {}
void FINALIZE_Sprite_Class() {}

void Sprite_FetchWebImage(const char* function, const char* url)
{
    DebugConsoleOutput("%s(): cannot load %s: there is no HTTP client to fetch web images\n", function, url);
    const int map = CreateDsMap(4, "filename", 0.0, url, "id", -1.0, nullptr, "http_status", 0.0, nullptr, "status",
                                -1.0, nullptr);
    CreateAsynEventWithDSMap(map, 60);
}

StandInTable SpriteStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(Sprite_InitTextures, "nothing"),
        SOLVANE_STAND_IN(FINALIZE_Sprite_Class, "nothing"),
        SOLVANE_STAND_IN(Sprite_FetchWebImage,
                         "a console line and the image-load event with status -1: no image is fetched"),
    };
    return {"sprite", kEntries, std::size(kEntries)};
}
