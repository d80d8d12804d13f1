// Walks the chunks of a loaded game data file ("FORM", length, chunks).
// Every chunk it hands out lies wholly inside the file: a header or a length
// that runs past the end stops the walk with an error instead.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// A chunk tag as the little-endian word it is compared as.
constexpr uint32_t ChunkTag(const char (&t)[5])
{
    return uint32_t(uint8_t(t[0])) | uint32_t(uint8_t(t[1])) << 8 | uint32_t(uint8_t(t[2])) << 16 |
           uint32_t(uint8_t(t[3])) << 24;
}

// Logs why a chunk was refused ("Error on load" and the reason) and answers
// false, so that readers can return it.
bool ChunkLoadRefused(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments already gathered.
bool ChunkLoadRefusedV(const char* format, va_list args);

// The record count of a chunk made of a count and one 32-bit file offset
// per record. False, with the refusal logged ("The <chunk> chunk ..."), when
// the chunk is too short to hold the count or the offsets; things names the
// records in the plural.
bool ChunkOffsetCount(const uint8_t* data, uint32_t length, const char* chunk, const char* things, uint32_t& count);

// The four characters of a tag as text.
std::string ChunkTagText(uint32_t tag);

struct ChunkInfo {
    uint32_t tag;          // four characters as one little-endian word
    const uint8_t* data;   // first byte of the chunk data
    uint32_t length;       // data length
    uint32_t offset;       // file offset of the chunk header
};

class ChunkWalker {
public:
    ChunkWalker(const uint8_t* base, uint32_t length);

    // The container header is sound: at least 8 bytes and a length field
    // equal to the file size minus 8.
    bool HeaderOk() const { return m_headerOk; }
    bool SizeMismatch() const { return m_sizeMismatch; }
    uint32_t DeclaredLength() const { return m_declared; }

    // Next chunk; false at the end of the file or on a damaged chunk.
    bool Next(ChunkInfo& chunk);
    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }

private:
    const uint8_t* m_base;
    uint32_t m_length;
    uint32_t m_declared = 0;
    uint64_t m_pos = 8;
    bool m_headerOk = false;
    bool m_sizeMismatch = false;
    std::string m_error;
};
