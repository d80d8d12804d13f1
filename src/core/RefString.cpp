/*
 * Builds string records in three shapes: a text in its own allocation, a text borrowed from
 * elsewhere, and a text placed right behind the record in one block. Bit 31 of the stored size
 * tells RefString_Free which shape it has, so it frees the text separately just when the text is
 * an allocation of its own.
 */
#include "core/RefString.h"

#include <cstring>

#include "core/MemoryManager.h"

namespace {

RefString* NewRecord(const char* text, uint32_t size)
{
    auto* record = static_cast<RefString*>(MemoryManager::Alloc(sizeof(RefString), __FILE__, __LINE__, false));
    record->m_thing = text;
    record->m_refCount = 1;
    record->m_size = size;
    return record;
}

}

RefString* RefString_Create(const char* text)
{
    if (!text) return NewRecord(nullptr, 0);
    size_t len = strlen(text);
    auto* copy = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    memcpy(copy, text, len + 1);
    // The stored length leaves out the terminator: "abc" takes 4 bytes and is recorded as 3.
    return NewRecord(copy, static_cast<uint32_t>(len));
}

RefString* RefString_CreateConst(const char* text)
{
    if (!text) return NewRecord(nullptr, 0);
    return NewRecord(text, static_cast<uint32_t>(strlen(text)) | REFSTRING_NOT_OWNED);
}

RefString* RefString_CreateInBlock(const char* bytes, uint32_t length)
{
    auto* record = static_cast<RefString*>(
        MemoryManager::Alloc(sizeof(RefString) + uint64_t(length) + 1, __FILE__, __LINE__, false));
    auto* text = reinterpret_cast<char*>(record + 1);
    if (length) memcpy(text, bytes, length);
    text[length] = '\0';
    record->m_thing = text;
    record->m_refCount = 1;
    // The text goes away with the record's block, so the mark keeps RefString_Free from freeing an
    // address inside it.
    record->m_size = length | REFSTRING_NOT_OWNED;
    return record;
}

RefString* RefString_Adopt(char* text, uint32_t length) { return NewRecord(text, length); }

void RefString_Free(RefString* record)
{
    if ((record->m_size & REFSTRING_NOT_OWNED) == 0) MemoryManager::Free(const_cast<char*>(record->m_thing));
    record->m_thing = nullptr;
    record->m_size = 0;
    MemoryManager::Free(record);
}
