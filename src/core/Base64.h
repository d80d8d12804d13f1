// Base64 with the standard alphabet and "=" padding, no line breaks.
#pragma once

#include <cstddef>
#include <cstdint>

// Room Base64Encode needs for n bytes, terminating NUL included.
constexpr size_t Base64EncodedCapacity(size_t n) { return (n + 2) / 3 * 4 + 1; }

// Writes the encoding of n bytes and a NUL into out (Base64EncodedCapacity(n)
// bytes); answers the text's length.
size_t Base64Encode(const uint8_t* bytes, size_t n, char* out);

// Decodes text up to its first "=" or first character outside the alphabet
// (missing padding is accepted; a lone trailing character adds nothing) into
// out, which holds at least strlen(text) * 3 / 4 + 1 bytes. Answers the
// number of bytes written.
size_t Base64Decode(const char* text, uint8_t* out);

// The number of bytes a padded or unpadded text decodes to: three for each
// group of four before the last, plus one less than the count of alphabet
// characters in the last group (a "=" or any other character ends it).
size_t Base64DecodedLength(const char* text);
