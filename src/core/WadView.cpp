/*
 * Reads numbers, lists and texts from the game data file by offset, testing ranges with Has; U32
 * itself does no test, so its caller must.
 */
#include "core/WadView.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/GameFile.h"

WadView::WadView() : m_base(g_pWADBaseAddress), m_length(g_WADLength) {}

uint32_t WadView::U32(uint32_t offset) const { return ReadU32(m_base + offset); }

bool WadView::List(uint32_t offset, uint32_t entrySize, uint32_t& count) const
{
    if (!Has(offset, 4)) return false;
    count = U32(offset);
    // Computed in 64 bits: 0x40000000 entries of 4 bytes would wrap to 0 in 32 bits and pass.
    return Has(uint64_t(offset) + 4, uint64_t(count) * entrySize);
}

const char* WadView::Text(uint32_t offset) const
{
    if (!Has(offset, 1)) return nullptr;
    const char* text = reinterpret_cast<const char*>(m_base + offset);
    return memchr(text, '\0', m_length - offset) ? text : nullptr;
}

