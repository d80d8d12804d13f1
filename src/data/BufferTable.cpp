/*
 * Keeps the live buffers in one growable array of pointers, where a buffer's position is the index
 * callers use. Filing takes two steps: ReserveSlot marks a free slot under the lock, then the
 * creator stores the finished buffer there, so the lock is not held while a buffer is built.
 * GetIBuffer answers null for a slot still marked, which keeps the mark away from the functions
 * that go through it. Removal empties the slot for the next buffer, so an index kept after that
 * may name a different one.
 */
#include "data/BufferTable.h"

#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/Mutex.h"

// Null until the first reservation. Growth replaces the array, so a pointer into it must not be
// kept across a reservation.
IBuffer** g_Buffers = nullptr;
int32_t g_BufferCapacity = 0;

namespace {

// Marks a slot taken while its buffer is being built.
alignas(IBuffer*) char g_Reserved;
// The address of a private byte, so it equals no real buffer; it must not be dereferenced or
// deleted.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(&g_Reserved);

Mutex& AllocLock()
{
    static Mutex lock("Buffer_Alloc");
    return lock;
}

struct AllocGuard {
    AllocGuard() { AllocLock().Lock(); }
    ~AllocGuard() { AllocLock().Unlock(); }
};

int32_t ReserveSlot()
{
    AllocGuard guard;
    for (int32_t i = 0; i < g_BufferCapacity; ++i)
        if (!g_Buffers[i]) {
            g_Buffers[i] = kReserved;
            return i;
        }
    const int32_t old = g_BufferCapacity;
    const int32_t capacity = old == 0 ? 32 : old * 2;
    // The slots above old must start out null, since the scan takes null for free.
    auto** table = static_cast<IBuffer**>(MemoryManager::Alloc(sizeof(IBuffer*) * uint64_t(capacity), __FILE__, __LINE__, true));
    for (int32_t i = 0; i < old; ++i) table[i] = g_Buffers[i];
    MemoryManager::Free(g_Buffers);
    g_Buffers = table;
    g_BufferCapacity = capacity;
    // A full table of 32 grows to 64 and gives index 32.
    g_Buffers[old] = kReserved;
    return old;
}

void ReleaseSlot(int32_t index)
{
    AllocGuard guard;
    g_Buffers[index] = nullptr;
}

} // namespace

int32_t FileIBuffer(IBuffer* buffer)
{
    const int32_t index = ReserveSlot();
    g_Buffers[index] = buffer;
    return index;
}

int32_t CreateBuffer(int32_t size, eBuffer_Format format, int32_t alignment)
{
    if (format < eBuffer_Format_Fixed || format > eBuffer_Format_VBuffer) {
        QXError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
        return -1;
    }
    const int32_t index = ReserveSlot();
    if (format == eBuffer_Format_Fast) g_Buffers[index] = new Buffer_Fast(size, format, alignment);
    else g_Buffers[index] = new Buffer_Standard(size, format, alignment);
    return index;
}

int32_t AllocateIBuffer(void* memory, int32_t length, bool owns, eBuffer_Format format, int32_t alignment)
{
    const int32_t index = ReserveSlot();
    IBuffer* buffer;
    if (format == eBuffer_Format_Fast) {
        buffer = new Buffer_Fast(length, format, alignment);
        buffer->WriteArray(eBuffer_U8, static_cast<const uint8_t*>(memory), length);
    } else {
        buffer = new Buffer_Standard(memory, length, format, alignment, owns);
    }
    buffer->SetUsedSize(uint32_t(length > 0 ? length : 0));
    g_Buffers[index] = buffer;
    return index;
}

int32_t AdoptIBufferBlock(void* block, uint32_t blockSize, uint32_t offset, int32_t length)
{
    // Subtracting after the offset test cannot wrap, as offset + length could: block size 100,
    // offset 90 and length 20 fail because 20 is above 10.
    if (length < 0 || offset > blockSize || uint32_t(length) > blockSize - offset) {
        MemoryManager::Free(block);
        return -1;
    }
    IBuffer* buffer = new Buffer_Standard(block, blockSize, offset, uint32_t(length));
    buffer->SetUsedSize(uint32_t(length));
    return FileIBuffer(buffer);
}

IBuffer* GetIBuffer(int32_t index)
{
    if (index < 0 || index >= g_BufferCapacity) return nullptr;
    IBuffer* buffer = g_Buffers[index];
    return buffer == kReserved ? nullptr : buffer;
}

void FreeIBuffer(int32_t index)
{
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) return;
    // Emptied before the delete, so a lookup made while the buffer is being destroyed finds
    // nothing.
    ReleaseSlot(index);
    delete buffer;
}

int32_t DeleteBufferUnlessHeld(int32_t index)
{
    AllocGuard guard;
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) return 0;
    // The lock is held from this test to the delete, so the slot cannot be reserved anew in
    // between.
    if (buffer->m_InUse >= 1) return buffer->m_InUse;
    g_Buffers[index] = nullptr;
    delete buffer;
    return 0;
}

int32_t CountBuffers(int32_t* highest, int32_t* capacity)
{
    int32_t live = 0;
    int32_t last = -1;
    for (int32_t i = 0; i < g_BufferCapacity; ++i)
        if (GetIBuffer(i)) {
            ++live;
            last = i;
        }
    if (highest) *highest = last;
    if (capacity) *capacity = g_BufferCapacity;
    return live;
}

void FreeAllBuffers()
{
    AllocGuard guard;
    for (int32_t i = 0; i < g_BufferCapacity; ++i) {
        IBuffer* buffer = g_Buffers[i];
        // The mark is not a buffer and must not be deleted; its slot stays reserved for the
        // creator that took it.
        if (buffer == kReserved) continue;
        g_Buffers[i] = nullptr;
        delete buffer;
    }
}

int Buffer_Write_Array(int32_t index, const uint8_t* bytes, int32_t length)
{
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) {
        QXError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->WriteArray(eBuffer_U8, bytes, length);
}

int QXQBL_BUFFER_Write(int32_t index, int32_t type, RValue* value)
{
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) {
        QXError("Illegal Buffer Index %d", index);
        return -1;
    }
    return buffer->Write(type, value);
}
