// The overlay's copy of the log: everything written to the debug console
// once the overlay is set up, trimmed from the front by whole lines to a
// limit. Any thread that logs may append; readers take the same lock.
#pragma once

#include <string>

class Mutex;

// The log text and its lock ("g_ImGuiTextMutex").
std::string& ImGuiTextBuff();
Mutex& ImGuiTextMutex();
// 10240 bytes.
extern int ImGuiTextBuffLimit;

// The log console's output hook: appends text and trims the front.
void ImGui_OutputFunc(const char* text);

// Cuts whole lines from the front of text until it holds at most limit
// bytes; "\n", "\r", "\r\n" and "\n\r" each end one line. Text whose first
// line alone is too long is kept whole.
void OverlayLog_Trim(std::string& text, size_t limit);
