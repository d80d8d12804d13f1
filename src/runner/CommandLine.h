// The runner's command line: the token reader, the argument list read by
// parameter_count/parameter_string, and the reader of the switches.
#pragma once

#include <string>

#include "core/RunSwitches.h"

// Reads the next token from text at pos into token and appends it to the
// argument list; returns the position after it. At the end of the text the
// token is empty and nothing is appended.
size_t GetNextCmd(size_t pos, const std::string& text, std::string& token);

void ProcessCommandLine(const char* text);
