// The system log: where console lines finally land. The host decides where
// that is (standard error by default); tests install a sink to capture lines.
#pragma once

#include <functional>
#include <string_view>

// Writes one log line (without its trailing newline).
void QXNSLog(const char* text);

// Replaces the destination of log lines; an empty function restores stderr.
// Returns the previous sink.
using LogSink = std::function<void(std::string_view line)>;
LogSink SystemLog_SetSink(LogSink sink);

// Copies every later log line into the file at path as well (emptied when it
// is opened; opening the file already in use keeps it and its lines). Null
// or empty closes the copy. False, with errno set, when the file cannot be
// opened for writing.
bool SystemLog_SetFile(const char* path);
