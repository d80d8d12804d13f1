// The one number dialect that every text-to-number conversion reads: C
// decimal and floating notation, plus "0x" hexadecimal and "0b" binary
// integers whose digits may be grouped with underscores ("1_000", "0xFF_00").
// A missing text reads as the empty text. The parsers never report; the
// Convert functions report through QXError when asked to.
#pragma once

#include <cstdint>

// On: a number must fill the whole text (for the Int64 and Double parsers;
// tryParseInt32 always requires it). Set from the game's options.
extern bool g_StrictNumberParsing;

// Each parser stores what it read in out, also when it then fails.
bool tryParseInt32(const char* text, int32_t& out);
bool tryParseInt64(const char* text, int64_t& out);
bool tryParseDouble(const char* text, double& out);
// A number (by tryParseDouble) is true above 0.5; otherwise "true" and
// "false" in any case. Any other text fails and leaves out untouched.
bool tryParseBool(const char* text, bool& out);

// Clear failed, answer the parsed value; on failure set failed, report when
// asked ("unable to convert string ..."), and answer what the parser left
// (false for the bool form).
double ConvertStringToDouble(const char* text, bool report, bool& failed);
int64_t ConvertStringToInt64(const char* text, bool report, bool& failed);
bool ConvertStringToBool(const char* text, bool report, bool& failed);

// _itoa under the script engine's name.
char* qxitoa(int32_t value, char* buffer, int radix);
