/*
 * Gives operand sizes by data type and, on destruction, frees a code object's words when the
 * buffer owns them.
 */
#include "vm/VMBuffer.h"

#include "core/GameFile.h"
#include "core/MemoryManager.h"

namespace {

bool InLoadedGameData(const void* p)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return g_pWADBaseAddress && b >= g_pWADBaseAddress && b <= g_pWADBaseAddress + g_WADLength;
}

} // namespace

const int paramSize[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

int ParamSize(int type)
{
    // The mask keeps the low four bits, so 0x15 is taken as type 5.
    type &= 15;
    return type <= 6 ? paramSize[type] : 0;
}

// convertBuffer and freeBuffer are with the prepared-code cache (Prepare.cpp).

VMBuffer::~VMBuffer()
{
    freeBuffer();
    if (m_pBuffer && !m_borrowsWords && !InLoadedGameData(m_pBuffer)) MemoryManager::Free(m_pBuffer);
}
