/*
 * Encodes through libcrypto in large chunks and decodes with its own loop that gathers 6-bit
 * values into 24-bit groups. Decoding stops at the first character Sextet rejects, then writes the
 * bytes that a partial group still holds. Base64DecodedLength works out a size from the text's
 * length and its last group, without decoding.
 */
#include "core/Base64.h"

#include <cstring>

#include <openssl/evp.h>

size_t Base64Encode(const uint8_t* bytes, size_t n, char* out)
{
    // libcrypto takes an int length, so long inputs go in whole groups.
    constexpr size_t kStep = 3u << 28;
    size_t written = 0;
    // With n == 0 the loop doesn't run, so the terminator is written here.
    out[0] = '\0';
    while (n > 0) {
        const size_t take = n < kStep ? n : kStep;
        // A full step is a multiple of 3, so padding can occur only in the last chunk. Each later
        // chunk starts on the NUL left by the one before.
        written += size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + written), bytes, int(take)));
        bytes += take;
        n -= take;
    }
    return written;
}

namespace {

int Sextet(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

size_t Base64Decode(const char* text, uint8_t* out)
{
    // libcrypto's decoder refuses unpadded and cut-short input, which is
    // accepted here, so the groups are decoded by hand.
    size_t written = 0;
    uint32_t group = 0;
    int held = 0;
    for (const char* p = text; *p; ++p) {
        const int s = Sextet(*p);
        if (s < 0) break;
        group = (group << 6) | uint32_t(s);
        if (++held == 4) {
            out[written++] = uint8_t(group >> 16);
            out[written++] = uint8_t(group >> 8);
            out[written++] = uint8_t(group);
            group = 0;
            held = 0;
        }
    }
    // Two characters carry 12 bits, so the low 4 are dropped: "TQ" gives 19 * 64 + 16 = 1232, and
    // 1232 >> 4 is 77, 'M'. Three carry 18 bits: two bytes and 2 spare bits.
    if (held == 2) {
        out[written++] = uint8_t(group >> 4);
    } else if (held == 3) {
        out[written++] = uint8_t(group >> 10);
        out[written++] = uint8_t(group >> 2);
    }
    return written;
}

size_t Base64DecodedLength(const char* text)
{
    const size_t n = strlen(text);
    if (n == 0) return 0;
    const size_t padded = (n + 3) / 4 * 4;
    size_t length = 3 * ((n - 1) / 4);
    // Starts at the last group's second character, as the first completes no byte. "TWFuTQ" has n
    // = 6 and padded = 8: 3 for the first group, plus 1 for index 5, makes 4.
    for (size_t i = padded - 3; i < n && Sextet(text[i]) >= 0; ++i) ++length;
    return length;
}
