/*
 * Moves typed elements and raw bytes in and out of one block of memory at a cursor, and does the
 * growing, wrapping and bounds handling. Typed accesses that leave the header's inline paths
 * arrive in WriteOther and TypedRead, which, except in fast buffers, align the cursor and then
 * convert between script values and bytes. Growth goes through Resize, which replaces the block,
 * so m_pData must be read again after it. m_UsedSize bounds ReadElement and ReadTerminatedString,
 * while the other reads run up to m_Size. For wrap buffers m_WrapPhase carries the distance of
 * earlier rounds, modulo the alignment, so that elements align along the stream and not from the
 * block's start.
 */
#include "data/Buffer.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/RefString.h"
#include "core/RunSwitches.h"
#include "data/BufferElements.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

// The result is a power of two from 1 to 512, which the mask in AlignCursor depends on: 0 gives 1,
// 3 gives 4, 300 gives 512.
uint32_t RoundAlignment(int32_t alignment)
{
    uint32_t a = uint32_t(alignment) & 0x1FFu;
    uint32_t p = 1;
    while (p < a) p <<= 1;
    return p;
}

uint8_t* AlignUp(uint8_t* raw, uint32_t alignment)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    // The outer modulo keeps an already aligned address where it is. The shift is at most
    // alignment - 1 (an address 10 past a multiple of 16 moves by 6), so a block of size +
    // alignment bytes has room for it.
    return raw + ((alignment - at % alignment) % alignment);
}

} // namespace

IBuffer::IBuffer()
{
    SetReal(&m_Scratch, 0);
}

IBuffer::IBuffer(int32_t size, eBuffer_Format format, int32_t alignment)
    : m_Alignment(RoundAlignment(alignment)), m_Format(format), m_Direct(format != eBuffer_Format_Wrap)
{
    SetReal(&m_Scratch, 0);
    if (size < 0) size = 0;
    const uint64_t bytes = uint64_t(size) + m_Alignment;
    m_pRawMemory = static_cast<uint8_t*>(MemoryManager::_Alloc(bytes, __FILE__, __LINE__, true));
    // A failed allocation leaves m_Size at 0 and m_pData null, and the bounds checks then treat
    // the object as an empty buffer.
    if (!m_pRawMemory) return;
    m_AllocSize = uint32_t(bytes);
    m_pData = AlignUp(m_pRawMemory, m_Alignment);
    m_Size = uint32_t(size);
}

// The memory is used from its first byte whatever the alignment, which affects only cursor
// positions. m_UsedSize starts at 0, so ReadElement and ReadTerminatedString find nothing until
// SetUsedSize is called.
IBuffer::IBuffer(void* memory, int32_t size, eBuffer_Format format, int32_t alignment, bool owns)
    : m_pRawMemory(static_cast<uint8_t*>(memory)), m_AllocSize(size > 0 ? uint32_t(size) : 0),
      m_pData(static_cast<uint8_t*>(memory)), m_Size(memory && size > 0 ? uint32_t(size) : 0),
      m_Alignment(RoundAlignment(alignment)), m_Format(format), m_OwnsMemory(owns),
      m_Direct(format != eBuffer_Format_Wrap)
{
    SetReal(&m_Scratch, 0);
}

// The caller must make sure that offset + size lies within blockSize. m_pRawMemory keeps the
// block's start, since that is the address to free, and m_UsedSize starts at 0 here too.
IBuffer::IBuffer(void* block, uint32_t blockSize, uint32_t offset, uint32_t size)
    : m_pRawMemory(static_cast<uint8_t*>(block)), m_AllocSize(blockSize),
      m_pData(static_cast<uint8_t*>(block) + offset), m_Size(size), m_Format(eBuffer_Format_Fixed)
{
    SetReal(&m_Scratch, 0);
}

IBuffer::IBuffer(const void* bytes, size_t size)
    : IBuffer(int32_t(std::min<size_t>(size, kBufferMaxSize)), eBuffer_Format_Fixed, 1)
{
    // m_Size is 0 if the allocation failed, so the copy is skipped and the used size stays 0.
    if (m_Size > 0) memcpy(m_pData, bytes, m_Size);
    m_UsedSize = m_Size;
}

IBuffer::~IBuffer()
{
    if (m_OwnsMemory && m_pRawMemory) {
        // The whole block is cleared, alignment padding included, and this has to come before the
        // free.
        if (g_Switches.wallpaper) memset(m_pRawMemory, 0, m_AllocSize);
        MemoryManager::Free(m_pRawMemory);
    }
    RELEASE_RValue(&m_Scratch);
    m_pRawMemory = nullptr;
    m_pData = nullptr;
    m_Size = m_AllocSize = m_UsedSize = 0;
}

// Moves the used size up, never past m_Size. The end is taken in 64 bits because an element of a
// wrap buffer may reach beyond the block.
void IBuffer::RaiseUsed(uint64_t end)
{
    if (end > m_UsedSize) m_UsedSize = uint32_t(std::min<uint64_t>(end, m_Size));
    if (m_UsedSize > m_Size) m_UsedSize = m_Size;
}

// Divides by m_Size, so callers must have ruled out an empty buffer.
uint32_t IBuffer::WrapIndex(int64_t position) const { return uint32_t(WrapModulo(position, m_Size)); }

void IBuffer::SetText(RValue* result, const uint8_t* bytes, uint32_t length)
{
    RELEASE_RValue(result);
    // Record and text in one block: a text read costs one allocation.
    result->pRefString = RefString_CreateInBlock(reinterpret_cast<const char*>(bytes), length);
    result->flags = 0;
    result->kind = VALUE_STRING;
}

// Example with size 10 and alignment 4: a cursor aligned from 9 to 12 makes one pass, so the phase
// becomes 10 % 4 = 2 and the cursor 2. Their sum, 4, is still a multiple of the alignment.
void IBuffer::RunCursorRound()
{
    // A size-0 buffer has no round (AlignCursor does not come here).
    const uint64_t passes = m_Cursor / m_Size;
    m_WrapPhase = uint32_t((m_WrapPhase + passes * m_Size) % m_Alignment);
    m_Cursor %= m_Size;
}

int IBuffer::Resize(int32_t newSize)
{
    // Those holding the buffer (a sound playing its bytes in place, a load
    // in flight) keep pointers into its memory, which must not move.
    if (newSize < 0 || m_InUse >= 1) return 0;
    const uint64_t bytes = uint64_t(newSize) + m_Alignment;
    auto* raw = static_cast<uint8_t*>(MemoryManager::_Alloc(bytes, __FILE__, __LINE__, false));
    // Nothing has been changed up to here, so a failed resize leaves the buffer and its contents
    // as they were.
    if (!raw) return 0;
    uint8_t* data = AlignUp(raw, m_Alignment);
    const uint32_t keep = std::min<uint32_t>(m_Size, uint32_t(newSize));
    if (keep && m_pData) memcpy(data, m_pData, keep);
    memset(data + keep, 0, uint32_t(newSize) - keep);
    // Adopted memory that the buffer does not own is left to its owner; the new block belongs to
    // the buffer from here on.
    if (m_OwnsMemory && m_pRawMemory) MemoryManager::Free(m_pRawMemory);
    m_OwnsMemory = true;
    m_pRawMemory = raw;
    m_pData = data;
    m_Size = uint32_t(newSize);
    m_AllocSize = uint32_t(bytes);
    // A cursor still inside the new size keeps its place, which the growing writes rely on: they
    // ask for a size beyond the cursor and then write at it.
    if (m_Cursor >= m_Size) {
        m_Cursor = 0;
        m_WrapPhase = 0;
    }
    // Bytes skipped by seeking past the old end count as used once growth has taken them in; they
    // hold the zeros set above.
    m_UsedSize = std::min(std::max(m_UsedSize, m_Cursor), m_Size);
    return 1;
}

int IBuffer::WriteElement(const void* source, uint32_t n)
{
    AlignCursor();
    return WriteAlignedElement(source, n);
}

int IBuffer::WriteAlignedElementAtEnd(const void* source, uint32_t n)
{
    const auto* bytes = static_cast<const uint8_t*>(source);
    const uint64_t end = uint64_t(m_Cursor) + n;
    // Also turns away a wrap buffer of size 0, so the loop below always has a byte to write to.
    if (m_Cursor >= m_Size && m_Format != eBuffer_Format_Grow) return -2;
    if (end > m_Size) {
        if (m_Format == eBuffer_Format_Grow) {
            if (end > kBufferMaxSize) return -1;
            // Doubles until the element fits, which keeps reallocations rare: size 4 with the
            // cursor at 6 and 8 bytes to write needs 14 and gets 16. Capping at kBufferMaxSize
            // still leaves room, as end was checked against it.
            uint64_t size = m_Size ? m_Size : 4;
            while (size < end) size *= 2;
            if (!Resize(int32_t(std::min<uint64_t>(size, kBufferMaxSize)))) return -2;
        } else if (m_Format != eBuffer_Format_Wrap) {
            return -2;
        }
    }
    // An element that ends exactly at the end comes this way as well, so that the cursor returns
    // to 0 at once. With size 10 and the cursor at 8, four bytes go to 8, 9, 0 and 1, and the
    // cursor stops at 2.
    if (m_Format == eBuffer_Format_Wrap && end >= m_Size) {
        for (uint32_t i = 0; i < n; ++i) {
            m_pData[m_Cursor++] = bytes[i];
            if (m_Cursor == m_Size) {
                m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
                m_Cursor = 0;
            }
        }
    } else {
        memcpy(m_pData + m_Cursor, bytes, n);
        m_Cursor += n;
    }
    RaiseUsed(m_Cursor);
    return 0;
}

int IBuffer::WriteOther(int32_t type, RValue* value)
{
    // Fast buffers must leave before AlignCursor, since their cursor is never aligned; the virtual
    // call reaches their own TypedWrite.
    if (m_BytesOnly) return TypedWrite(type, value);
    AlignCursor();
    // A script's text with room before the end (no growth, no running
    // round) goes straight in; what ends at or past the end takes the whole
    // path.
    if ((type == eBuffer_String || type == eBuffer_Text) && value->Kind() == VALUE_STRING && value->pRefString &&
        value->pRefString->m_thing) {
        const char* text = value->pRefString->m_thing;
        // The text counts up to its first zero byte. "hello" takes 6 bytes as a string element and
        // 5 as plain text.
        const uint64_t length = strlen(text) + (type == eBuffer_String ? 1 : 0);
        if (uint64_t(m_Cursor) + length < m_Size) {
            memcpy(m_pData + m_Cursor, text, size_t(length));
            m_Cursor += uint32_t(length);
            if (m_Cursor > m_UsedSize) m_UsedSize = m_Cursor;
            return 0;
        }
    }
    // The qualified call skips virtual dispatch, as fast buffers have already left. Aligning again
    // in there does not move an aligned cursor.
    return IBuffer::TypedWrite(type, value);
}

int IBuffer::TypedWrite(int32_t type, RValue* value)
{
    AlignCursor();
    if (m_Cursor >= m_Size && m_Format != eBuffer_Format_Grow) return -2;
    if (type == eBuffer_U8 || type == eBuffer_S8) {
        // One byte past the end of a grow buffer grows it as any element
        // does, so a cursor sought far past the end keeps its place.
        const uint8_t byte = uint8_t(buffer_elements::Int32Of(value));
        // Only a grow buffer gets here with its cursor at or past the end. Size 8 with the cursor
        // at 20 goes to 16 and then 32, and the cursor stays at 20.
        if (m_Cursor >= m_Size) {
            if (uint64_t(m_Cursor) + 1 > kBufferMaxSize) return -1;
            uint64_t size = m_Size ? uint64_t(m_Size) * 2 : 4;
            while (size < uint64_t(m_Cursor) + 1) size *= 2;
            if (!Resize(int32_t(std::min<uint64_t>(size, kBufferMaxSize)))) return -2;
        }
        m_pData[m_Cursor++] = byte;
        // Must come before the wrap below: once the cursor is back at 0, the byte just written at
        // the end would not be counted.
        RaiseUsed(m_Cursor);
        if (m_Format == eBuffer_Format_Wrap && m_Cursor >= m_Size) {
            m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
            m_Cursor = 0;
        }
        return 0;
    }
    BufferElement element;
    // A value that cannot be formed into the type writes nothing, though the cursor has already
    // been aligned.
    if (!FormBufferElement(type, value, &element)) return -1;
    return WriteAlignedElement(element.data, element.size);
}

int IBuffer::TypedRead(int32_t type, RValue* result)
{
    RELEASE_RValue(result);
    // This 0 is what an unknown type leaves in the result when it returns -1 below.
    SetReal(result, 0);
    AlignCursor();
    if (m_Cursor >= m_Size) {
        SetReal(result, -3);
        return -1;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        const uint8_t* start = m_pData + m_Cursor;
        // The search stops at m_Size, so a text without a zero byte runs to the end of the block
        // and does not continue at the start of a wrap buffer.
        const auto* zero = static_cast<const uint8_t*>(memchr(start, 0, m_Size - m_Cursor));
        const uint32_t length = zero ? uint32_t(zero - start) : m_Size - m_Cursor;
        SetText(result, start, length);
        // Steps over the zero byte. For a text that had none, the cursor lands one past the size,
        // and the next typed read of a fixed or grow buffer answers -3.
        m_Cursor += length + 1;
        return 0;
    }
    const int32_t n = SizeOf(type);
    if (n == 0) return -1;
    // An element ending exactly at the end leaves the cursor equal to m_Size; in a wrap buffer the
    // next AlignCursor brings it round.
    if (uint64_t(m_Cursor) + n <= m_Size) {
        ConvertBufferElement(type, m_pData + m_Cursor, result);
        m_Cursor += uint32_t(n);
        return 0;
    }
    // Past the end: only a wrap buffer reads on, from its start.
    if (m_Format != eBuffer_Format_Wrap) {
        SetReal(result, -3);
        return -1;
    }
    // Eight bytes hold the largest number element. The bytes are gathered here first because they
    // are not contiguous: a u32 at 8 in a buffer of size 10 comes from 8, 9, 0 and 1.
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i) {
        bytes[i] = m_pData[m_Cursor++];
        if (m_Cursor == m_Size) {
            m_Cursor = 0;
            m_WrapPhase = (m_WrapPhase + m_Size) % m_Alignment;
        }
    }
    ConvertBufferElement(type, bytes, result);
    return 0;
}

// Neither uses nor moves the cursor, and applies no alignment. An offset out of range returns with
// the result untouched, so callers must set it beforehand if they need a default.
void IBuffer::Peek(int32_t offset, int32_t type, RValue* result)
{
    if (offset < 0) return;
    const int32_t n = SizeOf(type);
    const bool wrap = m_Format == eBuffer_Format_Wrap;
    if (wrap) {
        if (m_Size == 0) return;
        offset = int32_t(uint32_t(offset) % m_Size);
    } else if (int64_t(offset) + n > m_Size) {
        return;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        const uint8_t* start = m_pData + offset;
        const auto* zero = static_cast<const uint8_t*>(memchr(start, 0, m_Size - uint32_t(offset)));
        SetText(result, start, zero ? uint32_t(zero - start) : m_Size - uint32_t(offset));
        return;
    }
    if (n == 0) {
        RELEASE_RValue(result);
        SetReal(result, 0);
        return;
    }
    uint8_t bytes[8];
    for (int32_t i = 0; i < n; ++i) bytes[i] = m_pData[wrap ? WrapIndex(int64_t(offset) + i) : uint32_t(offset + i)];
    ConvertBufferElement(type, bytes, result);
}

// Leaves the cursor alone and never grows the buffer: an element that does not fit entirely is
// dropped, except in a wrap buffer, where it continues at the start.
void IBuffer::Poke(int32_t offset, int32_t type, RValue* value)
{
    if (offset < 0) return;
    const bool wrap = m_Format == eBuffer_Format_Wrap;
    BufferElement element;
    if (!FormBufferElement(type, value, &element)) return;
    if (wrap) {
        if (m_Size == 0) return;
        offset = int32_t(uint32_t(offset) % m_Size);
    } else if (int64_t(offset) + element.size > m_Size) {
        return;
    }
    // An element running round counts the block as used to its end: offset 8 plus 4 bytes in size
    // 10 gives 12, capped to 10.
    RaiseUsed(uint64_t(offset) + element.size);
    for (uint32_t i = 0; i < element.size; ++i) m_pData[wrap ? WrapIndex(int64_t(offset) + i) : offset + i] = element.data[i];
}

int IBuffer::Seek(int32_t base, int32_t offset)
{
    switch (base) {
    case eBuffer_Start:
        // The position may lie past the end; writes and reads deal with that when they come. The
        // phase is cleared because alignment counts afresh from the start.
        m_Cursor = uint32_t(std::max(offset, 0));
        m_WrapPhase = 0;
        break;
    case eBuffer_Relative: {
        int64_t c = int64_t(m_Cursor) + offset;
        if (m_Format == eBuffer_Format_Wrap) {
            if (m_Size == 0) {
                c = 0;
            } else {
                const int64_t size = m_Size;
                const int64_t a = m_Alignment;
                if (c < 0) {
                    // Rounds the number of passes up and takes each one's size back out of the
                    // phase. With size 10, alignment 4, cursor 2 and phase 2, moving by -5 gives c
                    // = -3: one pass, phase (2 + 2) % 4 = 0 and cursor 7.
                    const int64_t passes = (-c + size - 1) / size;
                    m_WrapPhase = uint32_t((m_WrapPhase + passes % a * (a - size % a)) % a);
                    c += passes * size;
                }
                if (c >= size) {
                    // The forward counterpart, adding the size per pass: c = 13 with size 10
                    // becomes cursor 3, and the phase grows by 2 for alignment 4.
                    const int64_t passes = c / size;
                    m_WrapPhase = uint32_t((m_WrapPhase + passes % a * (size % a)) % a);
                    c -= passes * size;
                }
            }
        } else {
            // May go past the end: a grow buffer then grows at the next write, while a fixed one
            // reports no room.
            c = std::clamp<int64_t>(c, 0, kBufferMaxSize);
        }
        m_Cursor = uint32_t(c);
        break;
    }
    case eBuffer_End: {
        // The offset counts backwards from m_Size, not from the used size: 3 in a buffer of 10
        // gives 7. Negative offsets count as 0, and those beyond the size give the start.
        const uint32_t back = uint32_t(std::max(offset, 0));
        m_Cursor = back > m_Size ? 0 : m_Size - back;
        m_WrapPhase = 0;
        break;
    }
    default: break;
    }
    return int32_t(m_Cursor);
}

// Copies all the bytes or none, at the cursor as it stands, without aligning. A wrap buffer does
// not run round here and reports -2 like a fixed one. The source must not lie in this buffer's own
// block, which growth may free before the copy.
int IBuffer::WriteArray(int32_t type, const uint8_t* bytes, int32_t length)
{
    if (type != eBuffer_U8) return -4;
    if (length < 0 || (!bytes && length > 0)) return -1;
    const uint64_t end = uint64_t(m_Cursor) + uint32_t(length);
    if (end > m_Size) {
        if (m_Format != eBuffer_Format_Grow) return -2;
        if (end > kBufferMaxSize) return -1;
        // Takes the larger of twice the size and the end needed, so a long array is fitted in one
        // step.
        if (!Resize(int32_t(std::min<uint64_t>(std::max<uint64_t>(uint64_t(m_Size) * 2, end), kBufferMaxSize)))) return -2;
    }
    if (length) memcpy(m_pData + m_Cursor, bytes, uint32_t(length));
    m_Cursor += uint32_t(length);
    RaiseUsed(m_Cursor);
    return 0;
}

int64_t IBuffer::Write(const void* source, uint64_t elementSize, uint64_t count)
{
    if (!source) return 0;
    // Rejects a product that would overflow; the test of elementSize avoids dividing by zero.
    if (elementSize && count > UINT64_MAX / elementSize) return 0;
    uint64_t n = elementSize * count;
    if (n == 0) {
        // An empty write still marks everything before the cursor as used, up to the size.
        RaiseUsed(m_Cursor);
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (m_Format == eBuffer_Format_Grow && uint64_t(m_Cursor) + n > m_Size) {
        // Grows to exactly the bytes needed, without doubling: size 4, cursor 4 and 3 bytes give
        // 7. If growth fails nothing is written and the answer is 0.
        if (uint64_t(m_Cursor) + n > kBufferMaxSize || !Resize(int32_t(m_Cursor + n))) return 0;
    }
    if (m_Size == 0) return 0;
    if (m_Format == eBuffer_Format_Wrap) {
        // Typed reads and Seek can leave the cursor at or past the end, and the room computed
        // below needs it inside.
        m_Cursor %= m_Size;
        uint64_t left = n;
        while (left > 0) {
            // Each piece runs to the end of the block at most. With size 10 and the cursor at 8,
            // 15 bytes go in as 2, 10 and 3, later ones overwriting earlier ones, and the cursor
            // stops at 3.
            const uint64_t piece = std::min<uint64_t>(left, m_Size - m_Cursor);
            memcpy(m_pData + m_Cursor, bytes, piece);
            RaiseUsed(uint64_t(m_Cursor) + piece);
            m_Cursor = uint32_t((m_Cursor + piece) % m_Size);
            bytes += piece;
            left -= piece;
        }
        return int64_t(n);
    }
    if (m_Cursor >= m_Size) return 0;
    // Other formats write what fits, so callers must compare the answer with the count they asked
    // for.
    n = std::min<uint64_t>(n, m_Size - m_Cursor);
    memcpy(m_pData + m_Cursor, bytes, n);
    m_Cursor += uint32_t(n);
    RaiseUsed(m_Cursor);
    return int64_t(n);
}

int64_t IBuffer::Read(void* destination, uint64_t elementSize, uint64_t count)
{
    if (!destination) return 0;
    if (elementSize && count > UINT64_MAX / elementSize) return 0;
    uint64_t n = elementSize * count;
    if (n == 0 || m_Size == 0) return 0;
    auto* out = static_cast<uint8_t*>(destination);
    if (m_Format == eBuffer_Format_Wrap) {
        m_Cursor %= m_Size;
        uint64_t left = n;
        while (left > 0) {
            // A request longer than the buffer reads the same bytes again on each round.
            const uint64_t piece = std::min<uint64_t>(left, m_Size - m_Cursor);
            memcpy(out, m_pData + m_Cursor, piece);
            m_Cursor = uint32_t((m_Cursor + piece) % m_Size);
            out += piece;
            left -= piece;
        }
        return int64_t(n);
    }
    if (m_Cursor >= m_Size) return 0;
    // Short reads are possible here: 5 bytes asked at position 7 of 10 give 3.
    n = std::min<uint64_t>(n, m_Size - m_Cursor);
    memcpy(out, m_pData + m_Cursor, n);
    m_Cursor += uint32_t(n);
    return int64_t(n);
}

int IBuffer::Write(const char* text)
{
    QXCreateString(&m_Scratch, text ? text : "\x04");
    const int result = Write(eBuffer_String, &m_Scratch);
    // Released and then set to undefined, so the next use and the destructor do not release the
    // string a second time.
    RELEASE_RValue(&m_Scratch);
    SetUndefined(&m_Scratch);
    return result;
}

char* IBuffer::ReadString()
{
    Read(eBuffer_String, &m_Scratch);
    char* copy = nullptr;
    // A failed read leaves a number in m_Scratch, and the kind test turns that into null. The copy
    // is needed because the release below gives up the string.
    if (m_Scratch.Kind() == VALUE_STRING && m_Scratch.pRefString) copy = QXStrDup(m_Scratch.pRefString->m_thing);
    RELEASE_RValue(&m_Scratch);
    SetUndefined(&m_Scratch);
    return copy;
}

bool IBuffer::ReadElement(void* out, uint32_t n)
{
    AlignCursor();
    // Checked against the used size, so bytes allocated but not yet written are not handed out. An
    // element of a wrap buffer does not run round here.
    if (uint64_t(m_Cursor) + n > m_UsedSize) return false;
    memcpy(out, m_pData + m_Cursor, n);
    m_Cursor += n;
    return true;
}

char* IBuffer::ReadTerminatedString(uint32_t* length)
{
    // Starts at the cursor without aligning it, unlike ReadElement.
    if (m_Cursor >= m_UsedSize) return nullptr;
    const uint8_t* start = m_pData + m_Cursor;
    const auto* zero = static_cast<const uint8_t*>(memchr(start, 0, m_UsedSize - m_Cursor));
    if (!zero) return nullptr;
    const uint32_t n = uint32_t(zero - start);
    auto* text = static_cast<char*>(MemoryManager::Alloc(uint64_t(n) + 1, __FILE__, __LINE__, false));
    // The extra byte is the zero that memchr found, so the copy is terminated.
    memcpy(text, start, n + 1);
    m_Cursor += n + 1;
    if (length) *length = n;
    return text;
}

// Fast buffers: bytes only, the cursor never aligned, grown or wrapped.

int Buffer_Fast::TypedWrite(int32_t type, RValue* value)
{
    if (type != eBuffer_U8) return -4;
    if (m_Cursor >= m_Size) return -2;
    // The cursor is below m_Size here, so cursor + 1 cannot pass it and needs no cap.
    if (m_Cursor >= m_UsedSize) m_UsedSize = m_Cursor + 1;
    // Keeps the low 8 bits: 300 is stored as 44.
    m_pData[m_Cursor++] = uint8_t(buffer_elements::Int32Of(value));
    return 0;
}

int Buffer_Fast::TypedRead(int32_t type, RValue* result)
{
    RELEASE_RValue(result);
    // Failures leave 0 in the result, where the base class leaves -3 for a read past the end.
    SetReal(result, 0);
    if (type != eBuffer_U8) return -4;
    if (m_Cursor >= m_Size) return -2;
    SetReal(result, m_pData[m_Cursor++]);
    return 0;
}

void Buffer_Fast::Peek(int32_t offset, int32_t type, RValue* result)
{
    // Clears the result before checking, so a bad offset or type gives 0; the base Peek would
    // leave the old value for a bad offset.
    RELEASE_RValue(result);
    SetReal(result, 0);
    if (offset >= 0 && type == eBuffer_U8 && uint32_t(offset) < m_Size) SetReal(result, m_pData[offset]);
}

void Buffer_Fast::Poke(int32_t offset, int32_t type, RValue* value)
{
    // The negative test comes first because the cast would turn a negative offset into a large
    // one. Past this line offset + 1 is at most m_Size.
    if (offset < 0 || type != eBuffer_U8 || uint32_t(offset) >= m_Size) return;
    m_UsedSize = std::max(m_UsedSize, uint32_t(offset) + 1);
    m_pData[offset] = uint8_t(buffer_elements::Int32Of(value));
}
