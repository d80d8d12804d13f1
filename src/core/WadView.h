// Bounds-checked access to the loaded game data file: every offset and count
// a reader follows is checked against the file before it is read. Every
// reader of the file's bytes checks its ranges with FileRangeInside.
#pragma once

#include <cstdint>

// size bytes from offset lie inside length bytes; no sum that could wrap.
constexpr bool FileRangeInside(uint64_t length, uint64_t offset, uint64_t size)
{
    return offset <= length && size <= length - offset;
}

class WadView {
public:
    // The loaded game data file.
    WadView();
    WadView(uint8_t* base, uint32_t length) : m_base(base), m_length(length) {}

    uint8_t* Base() const { return m_base; }
    uint32_t Length() const { return m_length; }
    // size bytes from offset lie inside the file.
    bool Has(uint64_t offset, uint64_t size) const
    {
        return m_base && FileRangeInside(m_length, offset, size);
    }
    // The offset of an address inside the file.
    uint32_t OffsetOf(const void* p) const
    {
        return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - m_base);
    }
    uint8_t* At(uint32_t offset) const { return m_base + offset; }
    uint32_t U32(uint32_t offset) const;
    // A list of a u32 count and count entries of entrySize bytes: false when
    // the count word or the entries run past the end of the file.
    bool List(uint32_t offset, uint32_t entrySize, uint32_t& count) const;
    // The NUL-terminated text at offset; null when it does not end inside the file.
    const char* Text(uint32_t offset) const;

private:
    uint8_t* m_base = nullptr;
    uint32_t m_length = 0;
};

