// Checks the tables of functions the runtime opens at first use against the
// functions the linker binds this program to: each name must exist (or this
// program does not link) and the table must hold the same address.
#include <cstdio>

#include "net/CurlLibrary.h"
#include "platform/VideoLibraries.h"
#include "platform/sdl/library/SdlLibrary.h"

namespace {

int g_wrong = 0;

// A table that did not open says why; false then.
bool Opened(const char* tables, const void* table, const char* why)
{
    if (!table) std::printf("%s: %s\n", tables, why);
    return table != nullptr;
}

template <typename Function>
void Check(const char* tables, const char* name, Function resolved, Function linked)
{
    if (resolved == linked) return;
    std::printf("%s: %s resolved to another function\n", tables, name);
    ++g_wrong;
}

} // namespace

int main()
{
    const VideoLibraries* video = VideoLibraries_Open();
    if (!Opened("video libraries", video, VideoLibraries_Missing())) return 1;
#define SOLVANE_CHECK_VIDEO(library, function) Check("video libraries", #function, video->function, &::function);
    SOLVANE_VIDEO_FUNCTIONS(SOLVANE_CHECK_VIDEO)
#undef SOLVANE_CHECK_VIDEO

    const char* why = nullptr;
    const CurlLibrary* curl = CurlLibrary_Open(&why);
    if (!Opened("HTTP library", curl, why)) return 1;
#define SOLVANE_CHECK_CURL(function) Check("HTTP library", #function, curl->function, &::function);
    SOLVANE_CURL_FUNCTIONS(SOLVANE_CHECK_CURL)
#undef SOLVANE_CHECK_CURL

    const SdlLibrary* sdl = SdlLibrary_Open(&why);
    if (!Opened("window library", sdl, why)) return 1;
#define SOLVANE_CHECK_SDL(function) Check("window library", #function, sdl->function, &::function);
    SOLVANE_SDL_FUNCTIONS(SOLVANE_CHECK_SDL)
#undef SOLVANE_CHECK_SDL

    if (g_wrong == 0) std::printf("every function resolved as linked\n");
    return g_wrong == 0 ? 0 : 1;
}
