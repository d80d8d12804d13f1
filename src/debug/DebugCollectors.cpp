/*
 * Gathers tags, log text and frame samples until the debugger's ping takes them. Each store is
 * bounded and, once full, drops what is new and keeps what is old. Tags and samples are handed out
 * as the live vectors, so the taker clears them, while Debug_TakeOutput empties its own store.
 */
#include "debug/DebugCollectors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

std::vector<DebugTag> g_Tags;
std::string g_Output;
bool g_OutputMade = false;
std::vector<float> g_Samples;

} // namespace

void Debug_AddTag(int kind, const char* format, ...)
{
    if (int(g_Tags.size()) >= kDebugTagLimit || !format) return;
    if (g_Tags.capacity() == 0) g_Tags.reserve(64);
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_Tags.push_back({uint16_t(kind), text});
}

std::vector<DebugTag>& DebugTags() { return g_Tags; }

void Debug_BufferOutput(const char* text)
{
    if (!text) return;
    if (!g_OutputMade) {
        g_Output.reserve(kDebuggerOutputBufferSize);
        g_OutputMade = true;
    }
    if (g_Output.size() + std::strlen(text) > size_t(kDebuggerOutputBufferSize - 2)) return;
    g_Output += text;
}

std::string Debug_TakeOutput()
{
    std::string out;
    out.swap(g_Output);
    // The swap gave the reserved memory away with the text, so room is set aside again.
    if (g_OutputMade) g_Output.reserve(kDebuggerOutputBufferSize);
    return out;
}

void Debug_AddFrameSample(float fps)
{
    if (g_Samples.capacity() == 0) g_Samples.reserve(kDebugFrameSampleLimit);
    if (int(g_Samples.size()) < kDebugFrameSampleLimit) g_Samples.push_back(fps);
}

std::vector<float>& DebugFrameSamples() { return g_Samples; }

void DebugCollectors_Reset()
{
    g_Tags.clear();
    g_Output.clear();
    g_Samples.clear();
}
