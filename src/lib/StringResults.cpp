/*
 * Turns finished text into string values by handing a memory-manager block to a string record. The
 * copying and the trimming routes both end in the three-argument AdoptStringResult, which releases
 * the old result and writes the terminating zero. TextBuilder grows such a block and gives it away
 * in Finish, or frees it in its destructor.
 */
#include "lib/StringResults.h"

#include <cstring>

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "vm/ArgumentReaders.h"
#include "vm/VM.h"

char* AllocText(size_t size) { return static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false)); }

void AdoptStringResult(RValue& result, char* text, size_t length)
{
    RELEASE_RValue(&result);
    text[length] = '\0';
    result.pRefString = RefString_Adopt(text, static_cast<uint32_t>(length));
    result.flags = 0;
    result.kind = VALUE_STRING;
}

// For a text of 100 bytes the threshold is 145: a block of 128 is kept and one of 256 is shrunk.
void AdoptStringResult(RValue& result, char* text, size_t length, size_t capacity)
{
    // A block much larger than its text is trimmed.
    if (capacity > length + 1 + length / 8 + 32)
        text = static_cast<char*>(MemoryManager::ReAlloc(text, length + 1, __FILE__, __LINE__, false));
    AdoptStringResult(result, text, length);
}

void SetStringResult(RValue& result, const char* text, size_t length)
{
    char* copy = AllocText(length + 1);
    memcpy(copy, text, length);
    // The source may be the result's own text: release only after copying.
    AdoptStringResult(result, copy, length);
}

void ShareValueResult(RValue& result, const RValue& source)
{
    if (&result == &source) return;
    RValue copy = source;
    // The reference is taken before the release, since releasing the result might otherwise free
    // what source refers to.
    if (source.IsOwning()) ADDREF_RValue(&copy, &source);
    RELEASE_RValue(&result);
    result = copy;
}

void ReportStringTooLong() { QXError("%s :: resulting string is too long", GetFunctionName(pFunction)); }

TextBuilder::TextBuilder(size_t capacity) : m_capacity(capacity < 16 ? 16 : capacity)
{
    m_text = AllocText(m_capacity);
}

TextBuilder::~TextBuilder() { MemoryManager::Free(m_text); }

bool TextBuilder::Reserve(size_t extra)
{
    if (m_failed) return false;
    if (extra > kMaxStringBytes - m_length) {
        m_failed = true;
        ReportStringTooLong();
        return false;
    }
    // The extra byte is kept for the terminating zero.
    const size_t needed = m_length + extra + 1;
    if (needed <= m_capacity) return true;
    size_t capacity = m_capacity * 2;
    if (capacity < needed) capacity = needed;
    m_text = static_cast<char*>(MemoryManager::ReAlloc(m_text, capacity, __FILE__, __LINE__, false));
    m_capacity = capacity;
    return true;
}

void TextBuilder::Append(const char* text, size_t length)
{
    if (!Reserve(length)) return;
    memcpy(m_text + m_length, text, length);
    m_length += length;
}

void TextBuilder::Finish(RValue& result)
{
    if (m_failed) return;
    AdoptStringResult(result, m_text, m_length, m_capacity);
    // The string owns the block now, so the destructor must not free it.
    m_text = nullptr;
    m_capacity = 0;
    m_length = 0;
}
