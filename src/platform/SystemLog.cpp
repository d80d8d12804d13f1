/*
 * Hands a log line to the installed sink, or to standard error while none is set.
 */
#include "platform/SystemLog.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace {
std::mutex g_sinkLock;
LogSink g_sink;
}

void QXNSLog(const char* text)
{
    if (!text) text = "";
    // The sink runs under this lock, so it must not log or change the sink itself.
    std::lock_guard<std::mutex> hold(g_sinkLock);
    if (g_sink) {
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
