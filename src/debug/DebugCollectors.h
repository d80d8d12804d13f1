// What the debugger's ping drains: the tag list (messages, game flow and
// graphics events that game code and the runtime note while debugging is
// enabled in the game), the debug-output text and the frame-rate samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DebugTag {
    uint16_t kind;
    std::string text;
};

constexpr int kDebugTagLimit = 4096;
constexpr int kDebuggerOutputBufferSize = 0x8000;
constexpr int kDebugFrameSampleLimit = 128;

// Appends a tag (kinds 1 messages, 2 game flow, 4 graphics); the text is
// formatted into 511 characters at most. A full list drops the tag.
void Debug_AddTag(int kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The tags held, oldest first; the ping sends and clears them.
std::vector<DebugTag>& DebugTags();

// Appends log text for the debugger; text that would take the buffer past
// 32766 bytes is dropped whole.
void Debug_BufferOutput(const char* text);
// The text held (empty when none), then emptied by Debug_TakeOutput.
std::string Debug_TakeOutput();

// Frame-rate samples: at most 128 held between pings.
void Debug_AddFrameSample(float fps);
std::vector<float>& DebugFrameSamples();

// Everything emptied: a new run starts with nothing held.
void DebugCollectors_Reset();
