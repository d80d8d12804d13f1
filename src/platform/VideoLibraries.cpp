#include "platform/VideoLibraries.h"

#include <atomic>
#include <mutex>
#include <string>

#include "core/SystemLibraries.h"

namespace {

VideoLibraries s_libraries;
std::string s_missing;
std::atomic<bool> s_failed{false};
std::once_flag s_once;

void OpenLibraries()
{
    // Grouped by library: the resolver opens each once.
    const SystemSymbol symbols[] = {
#define SOLVANE_VIDEO_SYMBOL(library, function) \
    {SOLVANE_VIDEO_SONAME_##library, #function, reinterpret_cast<void**>(&s_libraries.function)},
        SOLVANE_VIDEO_FUNCTIONS(SOLVANE_VIDEO_SYMBOL)
#undef SOLVANE_VIDEO_SYMBOL
    };
    if (!SystemLibraries_Resolve(symbols, sizeof symbols / sizeof symbols[0], s_missing)) {
        s_libraries = VideoLibraries{};
        s_failed.store(true, std::memory_order_release);
        return;
    }
    // FFmpeg's own log would write to the game's standard error.
    s_libraries.av_log_set_level(AV_LOG_FATAL);
}

} // namespace

const VideoLibraries* VideoLibraries_Open()
{
    std::call_once(s_once, OpenLibraries);
    return s_failed.load(std::memory_order_acquire) ? nullptr : &s_libraries;
}

const char* VideoLibraries_Missing()
{
    return s_failed.load(std::memory_order_acquire) ? s_missing.c_str() : nullptr;
}
