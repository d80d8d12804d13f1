// Checks the tables of functions the runtime opens at first use against the
// functions the linker binds this program to: each name must exist (or this
// program does not link) and the table must hold the same address.
#include <cstdio>

#include "net/CurlLibrary.h"
#include "platform/VideoLibraries.h"
#include "platform/sdl/library/SdlLibrary.h"

int main()
{
    int wrong = 0;
    const VideoLibraries* video = VideoLibraries_Open();
    if (!video) {
        std::printf("video libraries: %s\n", VideoLibraries_Missing());
        return 1;
    }
#define SOLVANE_CHECK_VIDEO(library, function)                                                   \
    if (reinterpret_cast<void*>(video->function) != reinterpret_cast<void*>(&::function)) {   \
        std::printf("video libraries: %s resolved to another function\n", #function);         \
        ++wrong;                                                                               \
    }
    SOLVANE_VIDEO_FUNCTIONS(SOLVANE_CHECK_VIDEO)
#undef SOLVANE_CHECK_VIDEO
    const char* why = nullptr;
    const CurlLibrary* curl = CurlLibrary_Open(&why);
    if (!curl) {
        std::printf("HTTP library: %s\n", why);
        return 1;
    }
#define SOLVANE_CHECK_CURL(function)                                                             \
    if (reinterpret_cast<void*>(curl->function) != reinterpret_cast<void*>(&::function)) {    \
        std::printf("HTTP library: %s resolved to another function\n", #function);           \
        ++wrong;                                                                               \
    }
    SOLVANE_CURL_FUNCTIONS(SOLVANE_CHECK_CURL)
#undef SOLVANE_CHECK_CURL
    const SdlLibrary* sdl = SdlLibrary_Open(&why);
    if (!sdl) {
        std::printf("window library: %s\n", why);
        return 1;
    }
#define SOLVANE_CHECK_SDL(function)                                                              \
    if (reinterpret_cast<void*>(sdl->function) != reinterpret_cast<void*>(&::function)) {     \
        std::printf("window library: %s resolved to another function\n", #function);        \
        ++wrong;                                                                               \
    }
    SOLVANE_SDL_FUNCTIONS(SOLVANE_CHECK_SDL)
#undef SOLVANE_CHECK_SDL
    if (wrong == 0) std::printf("every function resolved as linked\n");
    return wrong == 0 ? 0 : 1;
}
