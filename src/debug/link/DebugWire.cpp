/*
 * Strings, byte runs and counts of the packet format; each read checks its length against the
 * bytes left before it moves on, and a failure marks the request so that later reads fail too.
 */
#include "debug/link/DebugWire.h"

void DebugReply::WriteString(const char* text)
{
    if (!text) text = "<null>";
    const size_t length = std::strlen(text);
    WriteU32(uint32_t(length + 1));
    WriteBytes(text, length + 1);
}

std::string DebugRequest::ReadString()
{
    const uint32_t n = ReadU32();
    if (m_bad) return {};
    if (n == 0 || n > Remaining() || m_bytes[m_at + n - 1] != 0) {
        m_bad = true;
        return {};
    }
    std::string text(reinterpret_cast<const char*>(m_bytes + m_at), n - 1);
    m_at += n;
    // A NUL inside the text ends it, as it would for the C string it is.
    text.resize(std::strlen(text.c_str()));
    return text;
}

const uint8_t* DebugRequest::ReadBytes(size_t n)
{
    if (m_bad || n > Remaining()) {
        m_bad = true;
        return nullptr;
    }
    const uint8_t* at = m_bytes + m_at;
    m_at += n;
    return at;
}

uint32_t DebugRequest::ReadCount(size_t itemBytes)
{
    const uint32_t n = ReadU32();
    if (m_bad) return 0;
    // Multiplied in 64 bits: 0x40000000 items of 4 bytes would wrap to 0 in 32.
    if (itemBytes > 0 && uint64_t(n) * itemBytes > Remaining()) {
        m_bad = true;
        return 0;
    }
    return n;
}
