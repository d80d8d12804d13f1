// The buffer table: script references of type kBufferRefType index it. Slots
// are taken lowest first; the table doubles from 32 when full. "Buffer_Alloc"
// guards the slots; reads take no lock (slots change only under it, and the
// script thread is the one that reads).
#pragma once

#include <cstdint>

#include "data/Buffer.h"

constexpr uint32_t kBufferRefType = 0x8000001;

extern IBuffer** g_Buffers;
extern int32_t g_BufferCapacity;

// A new buffer of the format; an unknown format raises a script error and
// gives -1.
int32_t CreateBuffer(int32_t size, eBuffer_Format format, int32_t alignment);
// Files existing memory: fast buffers copy it (cursor at the end, the caller
// keeps its memory), others adopt it (owned by the flag, cursor at 0). The
// used size is the length.
int32_t AllocateIBuffer(void* memory, int32_t length, bool owns, eBuffer_Format format, int32_t alignment);
// Files a fixed buffer of length bytes at offset in a memory-manager block
// of blockSize bytes, which it owns from now on (the used size is the
// length). -1, with the block freed, when the bytes lie outside it.
int32_t AdoptIBufferBlock(void* block, uint32_t blockSize, uint32_t offset, int32_t length);
// Files a buffer made elsewhere; the table owns it from now on.
int32_t FileIBuffer(IBuffer* buffer);
// The live buffer at the index, or null.
IBuffer* GetIBuffer(int32_t index);
// Destroys the buffer at the index, whatever holds it.
void FreeIBuffer(int32_t index);
// Live buffers; the last live index (-1 for none) and the capacity.
int32_t CountBuffers(int32_t* highest, int32_t* capacity);
// Destroys every buffer (shut-down).
void FreeAllBuffers();
// Destroys the buffer unless pending operations hold it; answers the count
// that holds it (0 when deleted or when the slot is empty).
int32_t DeleteBufferUnlessHeld(int32_t index);
// WriteArray of bytes on the buffer at the index; an invalid index raises
// "Illegal Buffer Index %d" and gives -1.
int Buffer_Write_Array(int32_t index, const uint8_t* bytes, int32_t length);
// A typed write from compiled code, with the same refusal.
int QXQBL_BUFFER_Write(int32_t index, int32_t type, RValue* value);
