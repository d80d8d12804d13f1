// The debugger packets' byte layouts: the reply under construction (typed
// little-endian writes, counts patched once known) and the request being
// read (every read bounded by the packet: a read past its end yields zero
// and marks the request as bad, so no count or length from the debugger can
// lead a reader outside the bytes that arrived).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

constexpr uint32_t kDbgMagic = 0xBE11C0DE;

class DebugReply {
public:
    // Most replies are small; a block past the allocator's pooled sizes
    // would be mapped and unmapped for every packet.
    DebugReply() { m_bytes.reserve(0x4000); }
    template <typename T>
    void Write(T value)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof(T));
        std::memcpy(m_bytes.data() + at, &value, sizeof(T));
    }
    void WriteU32(uint32_t v) { Write<uint32_t>(v); }
    void WriteS32(int32_t v) { Write<int32_t>(v); }
    void WriteU64(uint64_t v) { Write<uint64_t>(v); }
    void WriteF32(float v) { Write<float>(v); }
    void WriteF64(double v) { Write<double>(v); }
    void WriteBytes(const void* bytes, size_t length)
    {
        const size_t at = m_bytes.size();
        m_bytes.resize(at + length);
        if (length) std::memcpy(m_bytes.data() + at, bytes, length);
    }
    // u32 byte length + 1, the text and its NUL; a missing text is "<null>".
    void WriteString(const char* text);
    // A u32 placeholder to be patched with Patch32.
    size_t Placeholder()
    {
        const size_t at = m_bytes.size();
        WriteU32(0);
        return at;
    }
    void Patch32(size_t at, uint32_t v) { std::memcpy(m_bytes.data() + at, &v, 4); }
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    // A reply header {magic, length 0, command}; Finish patches the length.
    void BeginReply(uint32_t command)
    {
        WriteU32(kDbgMagic);
        WriteU32(0);
        WriteU32(command);
    }
    void Finish() { Patch32(4, uint32_t(m_bytes.size())); }

private:
    std::vector<uint8_t> m_bytes;
};

class DebugRequest {
public:
    DebugRequest(const uint8_t* bytes, size_t length) : m_bytes(bytes), m_length(length) {}
    template <typename T>
    T Read()
    {
        T value{};
        if (!m_bad && m_length - m_at >= sizeof(T)) {
            std::memcpy(&value, m_bytes + m_at, sizeof(T));
            m_at += sizeof(T);
        } else {
            m_bad = true;
        }
        return value;
    }
    uint32_t ReadU32() { return Read<uint32_t>(); }
    int32_t ReadS32() { return Read<int32_t>(); }
    uint64_t ReadU64() { return Read<uint64_t>(); }
    double ReadF64() { return Read<double>(); }
    // A string as WriteString writes it; its bytes must lie in the packet
    // and end with their NUL (an empty result and a bad request otherwise).
    std::string ReadString();
    // n bytes as they lie in the packet (null and a bad request when fewer remain).
    const uint8_t* ReadBytes(size_t n);
    // Counts sent by the debugger, limited to what the rest of the packet
    // could hold at itemBytes bytes an item: a larger count marks the
    // request as bad and answers 0.
    uint32_t ReadCount(size_t itemBytes);
    size_t Remaining() const { return m_length - m_at; }
    size_t Position() const { return m_at; }
    bool Bad() const { return m_bad; }
    void MarkBad() { m_bad = true; }

private:
    const uint8_t* m_bytes;
    size_t m_length;
    size_t m_at = 0;
    bool m_bad = false;
};
