// Range copies into buffers and between memory blocks, buffer-to-buffer
// copies and typed fills.
#include <algorithm>
#include <cstring>

#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/BufferElements.h"

namespace {

// Copies count bytes from source (length sourceLength, from s) to
// destination (length destinationLength, from d), either side running round
// to its byte 0; calls touched(d, piece) after each piece. Answers the
// final destination position, wrapped.
template <typename Touched>
int64_t CopyRunning(uint8_t* destination, int64_t destinationLength, int64_t d, const uint8_t* source,
                    int64_t sourceLength, int64_t s, int64_t count, Touched touched)
{
    // Both lengths must be above zero and both positions inside them, or a piece could be empty
    // and the loop would not end. With destination length 8, d 6, source length 10, s 0 and count
    // 5, it copies 2 bytes to 6 and 3 bytes to 0, and answers 3.
    while (count > 0) {
        const int64_t piece = std::min({count, destinationLength - d, sourceLength - s});
        memmove(destination + d, source + s, size_t(piece));
        // Reported before d wraps, so the caller learns of the end reached at the top of the
        // buffer and not just the small final position.
        touched(d, piece);
        d = (d + piece) % destinationLength;
        s = (s + piece) % sourceLength;
        count -= piece;
    }
    return d;
}

} // namespace

int32_t IBuffer::CopyMemoryToBuffer(IBuffer* buffer, const uint8_t* source, int32_t sourceLength, int32_t sourceOffset,
                                    int32_t size, int32_t destinationOffset, bool grow, bool destinationWrap,
                                    bool sourceWrap)
{
    // An offset at or past the source's end is refused even when the source wraps.
    if (!buffer || !source || sourceLength < 1 || sourceOffset >= sourceLength) return -1;
    int64_t count = size < 0 ? sourceLength : size;
    int64_t s;
    bool sourceRuns = false;
    if (sourceWrap) {
        s = WrapModulo(sourceOffset, sourceLength);
        // A wrapping source may supply more bytes than it has: length 4, offset 3 and count 6 read
        // bytes 3, 0, 1, 2, 3, 0.
        sourceRuns = s + count > sourceLength;
    } else {
        s = std::max(sourceOffset, 0);
        count = std::min<int64_t>(count, sourceLength - s);
    }
    int64_t d;
    bool destinationRuns = false;
    // Growing needs both the flag and the grow format. The size limit and the resize come before
    // any byte is written, so a refusal leaves the contents as they were.
    if (grow && buffer->m_Format == eBuffer_Format_Grow) {
        d = std::max(destinationOffset, 0);
        if (d + count > buffer->m_Size) {
            if (d + count > kBufferMaxSize || !buffer->Resize(int32_t(d + count))) return -1;
        }
    } else {
        // An empty buffer has no room, and its zero size must not reach the wrap arithmetic below.
        if (buffer->m_Size == 0) return -1;
        if (destinationWrap) {
            d = WrapModulo(destinationOffset, buffer->m_Size);
            destinationRuns = d + count > buffer->m_Size;
        } else {
            d = std::max(destinationOffset, 0);
            if (d >= buffer->m_Size) return -1;
            count = std::min<int64_t>(count, buffer->m_Size - d);
        }
    }
    // One move is enough when neither side runs past its end. This path answers the unwrapped end:
    // in 8 bytes, 2 bytes at 6 give 8, while 3 bytes wrap and give 1.
    if (!sourceRuns && !destinationRuns) {
        if (count > 0) memmove(buffer->m_pData + d, source + s, size_t(count));
        buffer->RaiseUsed(uint64_t(d + count));
        return int32_t(d + count);
    }
    return int32_t(CopyRunning(buffer->m_pData, buffer->m_Size, d, source, sourceLength, s, count,
                               [buffer](int64_t at, int64_t piece) { buffer->RaiseUsed(uint64_t(at + piece)); }));
}

int32_t IBuffer::CopyMemoryToMemory(uint8_t* destination, int32_t destinationSize, const uint8_t* source,
                                    int32_t sourceSize, int32_t sourceOffset, int32_t size, int32_t destinationOffset,
                                    bool destinationWrap, bool sourceWrap)
{
    if (!destination || !source || destinationSize < 1 || sourceSize < 1) return -1;
    int64_t count = size < 0 ? sourceSize : size;
    int64_t s;
    if (sourceWrap) {
        s = WrapModulo(sourceOffset, sourceSize);
    } else {
        // An offset past the end is pulled back to the last byte, unlike in CopyMemoryToBuffer:
        // with 10 source bytes, offset 12 reads from 9 and copies at most one byte.
        s = std::clamp<int64_t>(sourceOffset, 0, sourceSize - 1);
        count = std::min<int64_t>(count, sourceSize - s);
    }
    int64_t d;
    if (destinationWrap) {
        d = WrapModulo(destinationOffset, destinationSize);
    } else {
        d = std::max(destinationOffset, 0);
        if (d >= destinationSize) return -1;
        count = std::min<int64_t>(count, destinationSize - d);
    }
    // A wrapping destination goes through CopyRunning even when the bytes fit, so a copy that ends
    // exactly at the end answers 0.
    if (!destinationWrap && !(sourceWrap && s + count > sourceSize)) {
        if (count > 0) memmove(destination + d, source + s, size_t(count));
        return int32_t(d + count);
    }
    return int32_t(CopyRunning(destination, destinationSize, d, source, sourceSize, s, count, [](int64_t, int64_t) {}));
}

void IBuffer::Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset, bool usedOnly)
{
    if (!destination) return;
    if (usedOnly) {
        const int64_t available = int64_t(m_UsedSize) < sourceOffset ? 0 : int64_t(m_UsedSize) - sourceOffset;
        // Nothing used past the offset, or nothing asked for.
        if (available == 0 || size == 0) return;
    }
    // The formats of the two buffers, not the caller, decide whether the destination may grow and
    // which side runs round.
    CopyMemoryToBuffer(destination, m_pData, int32_t(m_Size), sourceOffset, size, destinationOffset,
                       destination->m_Format == eBuffer_Format_Grow || destination->m_Size == 0,
                       destination->m_Format == eBuffer_Format_Wrap, m_Format == eBuffer_Format_Wrap);
}

void IBuffer::Fill(int32_t offset, int32_t size, int32_t type, RValue* value, int32_t stride, bool zeroGaps)
{
    if (m_Size == 0 || type < eBuffer_U8 || type > eBuffer_Text) return;
    BufferElement element;
    // An empty text has nothing to repeat.
    if (!FormBufferElement(type, value, &element) || element.size == 0) return;
    const int64_t L = element.size;
    const int64_t bufferSize = m_Size;
    const bool wrap = m_Format == eBuffer_Format_Wrap;
    int64_t range = size < 0 ? bufferSize : size;
    int64_t start;
    if (wrap) {
        // In a wrap buffer the range is not cut to the size, so a long fill goes round and
        // overwrites its earlier bytes.
        start = WrapModulo(offset, bufferSize);
    } else {
        if (offset < 0 || offset >= bufferSize) return;
        start = offset;
        range = std::min(range, bufferSize - start);
    }
    const int64_t end = start + range;
    // k is the number of bytes written per element. A stride shorter than the element cuts it: 4
    // bytes with stride 2 write only the first 2 each time.
    const int64_t k = stride >= 1 ? std::min<int64_t>(L, stride) : L;
    const int64_t a = m_Alignment;

    // Positions keep counting past the size in a wrap buffer and are reduced only on access, while
    // the used size is capped at the buffer size.
    auto at = [&](int64_t position) -> uint8_t& { return m_pData[wrap ? position % bufferSize : position]; };
    auto reached = [&](int64_t position) { RaiseUsed(uint64_t(std::min(position, bufferSize))); };

    // Without a stride, an unaligned start begins with a gap step that moves to the next aligned
    // position.
    bool elementStep = stride >= 1 ? k <= range : (start % a == 0 && L <= range);
    int64_t position = start;
    int64_t lastElement = start;
    // Element and gap steps alternate. A 2-byte element with alignment 4 over 12 bytes lands at 0,
    // 4 and 8. A gap may be empty, but an element step moves at least one byte, so the loop ends;
    // a tail shorter than k stays untouched.
    while (end - position >= k) {
        if (elementStep) {
            for (int64_t i = 0; i < k; ++i) at(position + i) = element.data[i];
            lastElement = position;
            position += k;
        } else {
            // Without a stride this rounds up to the alignment, 5 becoming 8 for alignment 4, so
            // the alignment must not be zero.
            int64_t gapEnd = stride >= 1 ? lastElement + stride : (position + a - 1) / a * a;
            gapEnd = std::min(gapEnd, end);
            if (zeroGaps)
                for (int64_t p = position; p < gapEnd; ++p) at(p) = 0;
            position = std::max(position, gapEnd);
        }
        // Gaps count towards the used size even when they are not zeroed.
        reached(position);
        elementStep = !elementStep;
    }
}
