#include "platform/VideoLibraries.h"

#include "core/SystemLibraries.h"

namespace {

VideoLibraries s_videoLibraries;

// Grouped by library: the resolver opens each once.
const SystemSymbol kVideoSymbols[] = {
#define SOLVANE_VIDEO_SYMBOL(library, function) \
    {SOLVANE_VIDEO_SONAME_##library, #function, reinterpret_cast<void**>(&s_videoLibraries.function)},
    SOLVANE_VIDEO_FUNCTIONS(SOLVANE_VIDEO_SYMBOL)
#undef SOLVANE_VIDEO_SYMBOL
};

// FFmpeg's own log would write to the game's standard error.
void QuietenVideoLog() { s_videoLibraries.av_log_set_level(AV_LOG_FATAL); }

SystemLibraryTable s_videoTable(kVideoSymbols, sizeof kVideoSymbols / sizeof kVideoSymbols[0], QuietenVideoLog);

} // namespace

const VideoLibraries* VideoLibraries_Open() { return s_videoTable.Open() ? &s_videoLibraries : nullptr; }

const char* VideoLibraries_Missing() { return s_videoTable.Missing(); }
