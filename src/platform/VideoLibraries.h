// FFmpeg's libraries, opened at the first video a game plays rather than at
// every start (with their own dependencies they are about half the shared
// libraries a start would load). The decoder calls them through this table;
// tools/linkcheck links the same functions, so a build whose libraries lack
// one fails there.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/macros.h>
#include <libswscale/swscale.h>
}

// Every function the decoder calls, with the library that has it.
#define SOLVANE_VIDEO_FUNCTIONS(X)                                  \
    X(AVFORMAT, avformat_alloc_context)                             \
    X(AVFORMAT, avformat_open_input)                                \
    X(AVFORMAT, avformat_find_stream_info)                          \
    X(AVFORMAT, av_find_best_stream)                                \
    X(AVFORMAT, av_read_frame)                                      \
    X(AVFORMAT, av_seek_frame)                                      \
    X(AVFORMAT, av_guess_frame_rate)                                \
    X(AVFORMAT, avformat_close_input)                               \
    X(AVCODEC, avcodec_alloc_context3)                              \
    X(AVCODEC, avcodec_parameters_to_context)                       \
    X(AVCODEC, avcodec_open2)                                       \
    X(AVCODEC, avcodec_send_packet)                                 \
    X(AVCODEC, avcodec_receive_frame)                               \
    X(AVCODEC, avcodec_flush_buffers)                               \
    X(AVCODEC, avcodec_free_context)                                \
    X(AVCODEC, av_packet_alloc)                                     \
    X(AVCODEC, av_packet_unref)                                     \
    X(AVCODEC, av_packet_free)                                      \
    X(SWSCALE, sws_getCachedContext)                                \
    X(SWSCALE, sws_scale)                                           \
    X(SWSCALE, sws_freeContext)                                     \
    X(AVUTIL, av_dict_set)                                          \
    X(AVUTIL, av_dict_free)                                         \
    X(AVUTIL, av_frame_alloc)                                       \
    X(AVUTIL, av_frame_unref)                                       \
    X(AVUTIL, av_frame_free)                                        \
    X(AVUTIL, av_log_set_level)                                     \
    X(AVUTIL, av_rescale)                                           \
    X(AVUTIL, av_rescale_q)

// The sonames of the versions the headers describe.
#define SOLVANE_VIDEO_SONAME_AVFORMAT "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)
#define SOLVANE_VIDEO_SONAME_AVCODEC "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)
#define SOLVANE_VIDEO_SONAME_SWSCALE "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)
#define SOLVANE_VIDEO_SONAME_AVUTIL "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR)

struct VideoLibraries {
#define SOLVANE_VIDEO_SLOT(library, function) decltype(&::function) function = nullptr;
    SOLVANE_VIDEO_FUNCTIONS(SOLVANE_VIDEO_SLOT)
#undef SOLVANE_VIDEO_SLOT
};

// The table, opened at the first call (from any thread); null when a
// library or function is missing, and the reason then in
// VideoLibraries_Missing.
const VideoLibraries* VideoLibraries_Open();
// Why the libraries could not be opened, once a call found that; null
// while they were not tried or when they opened.
const char* VideoLibraries_Missing();
