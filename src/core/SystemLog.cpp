/*
 * Sends each log line to the copy file, if one is open, and then to the sink, or to standard error
 * when no sink is set. One lock guards the sink, the file and its path, so lines from several
 * threads do not interleave with a change of destination.
 */
#include "core/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace {
std::mutex g_sinkLock;
LogSink g_sink;
FILE* g_file = nullptr;
std::string g_filePath;
}

void QXNSLog(const char* text)
{
    if (!text) text = "";
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (g_file) fprintf(g_file, "%s\n", text);
    if (g_sink) {
        // The sink runs with the lock held, so it must not log or change the sink or file itself.
        g_sink(text);
        return;
    }
    fprintf(stderr, "%s\n", text);
}

LogSink SystemLog_SetSink(LogSink sink)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    std::swap(g_sink, sink);
    return sink;
}

bool SystemLog_SetFile(const char* path)
{
    std::lock_guard<std::mutex> hold(g_sinkLock);
    // Paths are compared as text: another spelling of the same file reopens and empties it.
    if (path && path[0] && g_file && g_filePath == path) return true;
    if (g_file) fclose(g_file);
    g_file = nullptr;
    g_filePath.clear();
    if (!path || !path[0]) return true;
    g_file = fopen(path, "w");
    // The previous file is already closed, so a failed open leaves no copy running.
    if (!g_file) return false;
    // Line buffered: the log is whole up to the last line even if the
    // process dies.
    setvbuf(g_file, nullptr, _IOLBF, 0);
    g_filePath = path;
    return true;
}
