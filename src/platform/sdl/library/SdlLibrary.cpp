/*
 * Binds SDL at run time: the function list expands into one entry per function, each pairing a
 * name with the struct slot of that name, and both accessors open the same table before giving the
 * struct out.
 */
#include "platform/sdl/library/SdlLibrary.h"

#include <cstdio>
#include <cstdlib>

#include "core/SystemLibraries.h"

namespace {

SdlLibrary s_sdlLibrary;

const SystemSymbol kSdlSymbols[] = {
#define SOLVANE_SDL_SYMBOL(function) {SOLVANE_SDL_SONAME, #function, reinterpret_cast<void**>(&s_sdlLibrary.function)},
    SOLVANE_SDL_FUNCTIONS(SOLVANE_SDL_SYMBOL)
#undef SOLVANE_SDL_SYMBOL
};

SystemLibraryTable s_sdlTable(kSdlSymbols, sizeof kSdlSymbols / sizeof kSdlSymbols[0]);

} // namespace

const SdlLibrary* SdlLibrary_Open(const char** why) { return s_sdlTable.Open(why) ? &s_sdlLibrary : nullptr; }

const SdlLibrary& Sdl()
{
    if (!s_sdlTable.Open()) {
        std::fprintf(stderr, "solvane: the window library is needed but could not be opened (%s)\n",
                     s_sdlTable.Missing());
        // Ends the process at once, without running static destructors or exit handlers.
        std::_Exit(1);
    }
    return s_sdlLibrary;
}
