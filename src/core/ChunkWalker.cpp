/*
 * Walks the chunks of a file held in memory and describes damage in words. The constructor checks
 * the container header once; each Next call then fills one ChunkInfo and moves the position past
 * that chunk. An error is final: once its text is set, Next answers false on every later call. The
 * free functions serve chunk readers, which log a refusal and pass on its false in one return
 * statement.
 */
#include "core/ChunkWalker.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/WadView.h"

std::string ChunkTagText(uint32_t tag)
{
    char text[5];
    memcpy(text, &tag, 4);
    text[4] = '\0';
    return text;
}

ChunkWalker::ChunkWalker(const uint8_t* base, uint32_t length) : m_base(base), m_length(length)
{
    if (!base || length < 8) {
        m_error = "the file is shorter than its 8-byte header";
        return;
    }
    memcpy(&m_declared, base + 4, 4);
    // At least 8 bytes are known to be present here, so the subtraction cannot wrap.
    if (m_declared != length - 8) {
        m_sizeMismatch = true;
        char text[128];
        snprintf(text, sizeof text, "length field %u does not match the file size %u", m_declared, length);
        m_error = text;
        return;
    }
    m_headerOk = true;
}

bool ChunkWalker::Next(ChunkInfo& chunk)
{
    // Reaching the end exactly sets no error, so after a false the caller tells a finished walk
    // from a damaged one by Failed.
    if (!m_headerOk || Failed() || m_pos >= m_length) return false;
    char text[160];
    if (!FileRangeInside(m_length, m_pos, 8)) {
        snprintf(text, sizeof text, "a chunk header at offset %llu is cut off by the end of the file",
                 static_cast<unsigned long long>(m_pos));
        m_error = text;
        return false;
    }
    const uint8_t* p = m_base + m_pos;
    memcpy(&chunk.tag, p, 4);
    memcpy(&chunk.length, p + 4, 4);
    chunk.offset = static_cast<uint32_t>(m_pos);
    chunk.data = p + 8;
    // In a 100-byte file, a header at 80 puts the data at 88: a length of 12 fits and 13 is
    // refused.
    if (!FileRangeInside(m_length, m_pos + 8, chunk.length)) {
        char tag[5];
        memcpy(tag, &chunk.tag, 4);
        for (char& c : tag)
            if (c < 32 || c > 126) c = '?';
        tag[4] = '\0';
        snprintf(text, sizeof text, "chunk %s at offset %llu declares %u bytes but only %llu remain", tag,
                 static_cast<unsigned long long>(m_pos), chunk.length,
                 static_cast<unsigned long long>(m_length - m_pos - 8));
        m_error = text;
        return false;
    }
    // The 64-bit position cannot wrap, whatever length the chunk declares.
    m_pos += 8ull + chunk.length;
    return true;
}

bool ChunkLoadRefusedV(const char* format, va_list args)
{
    char text[1024];
    vsnprintf(text, sizeof text, format, args);
    DebugConsoleOutput("Error on load\n%s\n", text);
    return false;
}

bool ChunkLoadRefused(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ChunkLoadRefusedV(format, args);
    va_end(args);
    return false;
}

bool ChunkOffsetCount(const uint8_t* data, uint32_t length, const char* chunk, const char* things, uint32_t& count)
{
    if (length < 4) return ChunkLoadRefused("The %s chunk is too short to hold its count", chunk);
    count = ReadU32(data);
    // Widened before multiplying: a count of 0x40000001 would wrap to 4 bytes in 32 bits and pass.
    // The count is already stored when this check refuses it.
    if (!FileRangeInside(length - 4, 0, uint64_t(count) * 4))
        return ChunkLoadRefused("The %s chunk claims %u %s beyond its end", chunk, count, things);
    return true;
}
