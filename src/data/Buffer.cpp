#include "data/Buffer.h"

#include <bit>
#include <cstring>

#include "core/MemoryManager.h"

static_assert(std::endian::native == std::endian::little, "buffer elements are stored in host order");

IBuffer::IBuffer(const void* data, size_t size)
    : m_Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size)
{
}

void IBuffer::WriteBytes(const void* bytes, size_t count)
{
    // Writing inside the held bytes overwrites them; past the end it grows.
    size_t end = m_Position + count;
    if (end > m_Bytes.size()) m_Bytes.resize(end);
    memcpy(m_Bytes.data() + m_Position, bytes, count);
    m_Position = end;
}

bool IBuffer::ReadBytes(void* bytes, size_t count)
{
    if (count > BytesLeft()) return false;
    memcpy(bytes, m_Bytes.data() + m_Position, count);
    m_Position += count;
    return true;
}

void IBuffer::WriteU32(uint32_t value) { WriteBytes(&value, sizeof value); }
void IBuffer::WriteS32(int32_t value) { WriteBytes(&value, sizeof value); }
void IBuffer::WriteF64(double value) { WriteBytes(&value, sizeof value); }
void IBuffer::WriteU64(uint64_t value) { WriteBytes(&value, sizeof value); }

void IBuffer::Write(const char* text)
{
    static const char kNoText[] = "\x04";
    if (!text) text = kNoText;
    WriteBytes(text, strlen(text) + 1);
}

bool IBuffer::ReadU32(uint32_t* out) { return ReadBytes(out, sizeof *out); }
bool IBuffer::ReadS32(int32_t* out) { return ReadBytes(out, sizeof *out); }
bool IBuffer::ReadF64(double* out) { return ReadBytes(out, sizeof *out); }
bool IBuffer::ReadU64(uint64_t* out) { return ReadBytes(out, sizeof *out); }

char* IBuffer::ReadString(uint32_t* length)
{
    if (BytesLeft() == 0) return nullptr;
    const uint8_t* start = m_Bytes.data() + m_Position;
    const void* terminator = memchr(start, 0, BytesLeft());
    if (!terminator) return nullptr;
    size_t len = static_cast<const uint8_t*>(terminator) - start;
    auto* text = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    memcpy(text, start, len + 1);
    m_Position += len + 1;
    if (length) *length = static_cast<uint32_t>(len);
    return text;
}

size_t IBuffer::Seek(int base, int64_t offset)
{
    int64_t size = static_cast<int64_t>(m_Bytes.size());
    int64_t from = base == 0 ? 0 : base == 1 ? static_cast<int64_t>(m_Position) : size;
    int64_t target = base == 2 ? from - offset : from + offset;
    if (target < 0) target = 0;
    if (target > size) target = size;
    m_Position = static_cast<size_t>(target);
    return m_Position;
}
