// The whole-buffer script functions: files, copies, fills, digests,
// encodings and compression.
#include <algorithm>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "data/bindings/BufferArguments.h"

namespace {

// Saves and loads answer 0, or -1 with a line on the debug console when the
// file could not be written or read.
void FileResult(RValue& result, bool done, const char* what, const char* name, const char* function)
{
    SetNumber(result, done ? 0 : -1);
    if (!done) DebugConsoleOutput("ERROR!!! :: Failed to %s file: %s for %s()\n", what, name, function);
}

// Counts a negative offset back from the end of the buffer. With size 10, offset -3 gives -3 % 10
// = -3, then 7. Offset -10 gives 0, then 10, and the second modulo brings that back to 0. An
// offset of 0 or more, or a size of 0, passes through unchanged, so the result can still lie
// outside the buffer.
int64_t Wrapped(int64_t offset, int64_t size) { return size > 0 && offset < 0 ? ((offset % size) + size) % size : offset; }

} // namespace

// Passes 0 and -1 to Save where buffer_save_ext passes the script's own two numbers. The result is
// set to 0 before the lookup, so it is defined even when no buffer is found.
void F_BufferSave(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = QXGetString(args, 1);
    FileResult(result, buffer->Save(name, 0, -1), "save", name, "buffer_save");
}

void F_BufferSaveExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = QXGetString(args, 1);
    FileResult(result, buffer->Save(name, QXGetInt32(args, 2), QXGetInt32(args, 3)), "save", name, "buffer_save_ext");
}

// Builds a new buffer from a file. The -1 set first is what the script sees if loading fails; a
// reference replaces it only once the buffer is filed.
void F_BufferLoad(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    const char* name = QXGetString(args, 0);
    // The file's length is not known here, so the buffer starts at size 0 in the grow format with
    // alignment 1.
    auto* buffer = new Buffer_Standard(0, eBuffer_Format_Grow, 1);
    if (!buffer->Load(name, 0, -1, 0)) {
        // The buffer has not been filed yet, so this function still owns it and has to delete it.
        delete buffer;
        DebugConsoleOutput("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name);
        return;
    }
    SetBufferRef(result, FileIBuffer(buffer));
}

void F_BufferLoadExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = QXGetString(args, 1);
    // Loads into a buffer that already exists. Only the last number comes from the script; the 0
    // and -1 are the same as in buffer_load.
    FileResult(result, buffer->Load(name, 0, -1, QXGetInt32(args, 2)), "open", name, "buffer_load_ext");
}

void F_BufferLoadPartial(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* name = QXGetString(args, 1);
    const bool done = buffer->Load(name, QXGetInt32(args, 2), QXGetInt32(args, 3), QXGetInt32(args, 4));
    FileResult(result, done, "open", name, "buffer_load_partial");
}

// Both buffers are looked up before any byte moves, so a bad index or a buffer paired with itself
// leaves the data as it was.
void F_BufferCopy(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    IBuffer* source = BufferArg(args, 0, "Illegal Source Buffer Index %d");
    if (!source) return;
    const int32_t sourceOffset = QXGetInt32(args, 1);
    const int32_t size = QXGetInt32(args, 2);
    IBuffer* destination = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
    if (!destination) return;
    if (source == destination) {
        QXError("Source and Destination buffers can't be the same");
        return;
    }
    source->Copy(sourceOffset, size, destination, QXGetInt32(args, 4), true);
}

// Copies count blocks of size bytes, moving each side on by its own stride after every block. With
// size 2, count 3, source stride 4, destination stride 2 and both offsets 0, source bytes 0, 1, 4,
// 5, 8 and 9 land at destination 0 to 5.
void F_BufferCopyStride(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    const int32_t sourceIndex = QXGetInt32(args, 0);
    IBuffer* source = GetIBuffer(sourceIndex);
    if (!source) return QXError("Illegal Source Buffer Index %d", sourceIndex);
    const int32_t destinationIndex = QXGetInt32(args, 5);
    IBuffer* destination = GetIBuffer(destinationIndex);
    if (!destination) return QXError("Illegal Destination Buffer Index %d", destinationIndex);
    if (source == destination) return QXError("Source and Destination buffers can't be the same");
    // The numbers are held in 64 bits because the products and sums below, such as count times
    // stride, can pass the 32-bit range.
    const int64_t size = QXGetInt32(args, 2);
    if (size < 0) return QXError("Size cannot be a negative number");
    const int64_t count = QXGetInt32(args, 4);
    if (count < 0) return QXError("Count cannot be a negative number");
    int64_t sourceOffset = Wrapped(QXGetInt32(args, 1), source->Size());
    const int64_t sourceStride = QXGetInt32(args, 3);
    if (size == 0 || count == 0) return;
    // A negative offset is counted from the size the destination has now, before a grow buffer is
    // enlarged below.
    int64_t destinationOffset = Wrapped(QXGetInt32(args, 6), destination->Size());
    const int64_t destinationStride = QXGetInt32(args, 7);

    if (destination->Format() == eBuffer_Format_Grow) {
        // The end of the furthest block: offset 4, size 2, count 3 and stride 8 need 4 + 2 + 16 =
        // 22 bytes. With a negative stride the first block reaches furthest, so the stride's share
        // is held at 0.
        const int64_t needed = destinationOffset + size + std::max<int64_t>((count - 1) * destinationStride, 0);
        // Gives up before anything is copied; the destination keeps its size and its bytes.
        if (needed > kBufferMaxSize) return;
        if (needed > destination->Size()) destination->Resize(int32_t(needed));
    }
    // A position outside a buffer comes round on a wrap buffer and ends the
    // copy on any other; a buffer of size 0 has no position at all.
    auto place = [](IBuffer* buffer, int64_t position, int64_t* at) {
        const int64_t n = buffer->Size();
        if (position >= 0 && position < n) {
            *at = position;
            return true;
        }
        // Testing n here also keeps the modulo below from dividing by zero.
        if (buffer->Format() != eBuffer_Format_Wrap || n == 0) return false;
        *at = ((position % n) + n) % n;
        return true;
    };
    for (int64_t block = 0; block < count; ++block) {
        for (int64_t j = 0; j < size; ++j) {
            int64_t from;
            int64_t to;
            // This return ends the whole copy, not just the current block. Bytes copied before it
            // stay in the destination.
            if (!place(source, sourceOffset + j, &from) || !place(destination, destinationOffset + j, &to)) return;
            destination->Data()[to] = source->Data()[from];
            // The used size follows the highest byte written: a write at position 9 raises it to
            // at least 10. It is not lowered when a later block lands earlier.
            if (uint64_t(to) + 1 > destination->UsedSize()) destination->SetUsedSize(uint32_t(to + 1));
        }
        // A stride runs from the start of one block to the start of the next, so it includes the
        // block itself. A stride of 0 repeats the same place and a negative one walks backwards.
        sourceOffset += sourceStride;
        destinationOffset += destinationStride;
    }
}

void F_BufferFill(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t offset = QXGetInt32(args, 1);
    const int32_t type = QXGetInt32(args, 2);
    // The value, argument 3, is handed on as an unconverted RValue along with its type, while the
    // size after it is read as an integer.
    buffer->Fill(offset, QXGetInt32(args, 4), type, &args[3], -1, true);
}

// The buffer writes the digest straight into the result. If no buffer is found, the result is not
// touched here.
void F_BufferMd5(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->MD5(&result, QXGetInt32(args, 1), QXGetInt32(args, 2));
}

void F_BufferSha1(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->SHA1(&result, QXGetInt32(args, 1), QXGetInt32(args, 2));
}

void F_BufferCrc32(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->CRC32(&result, QXGetInt32(args, 1), QXGetInt32(args, 2));
}

void F_BufferBase64Encode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Base64encode(&result, QXGetInt32(args, 1), QXGetInt32(args, 2));
}

void F_BufferBase64Decode(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Holds a buffer reference of -1 until decoding succeeds, so the result is a reference on both
    // paths.
    SetBufferRef(result, -1);
    const char* text = QXGetString(args, 0);
    auto* buffer = new Buffer_Standard(0, eBuffer_Format_Grow, 1);
    if (!buffer->Base64decode(text, 0, -1)) {
        // As in buffer_load, a buffer that was never filed belongs to this function and is deleted
        // here.
        delete buffer;
        return;
    }
    SetBufferRef(result, FileIBuffer(buffer));
}

void F_BufferBase64DecodeExt(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const char* text = QXGetString(args, 1);
    // Decodes into a buffer the script already has, at the offset it gives. Whether decoding
    // worked is not passed back to the script.
    buffer->Base64decode(text, QXGetInt32(args, 2), -1);
}

namespace {

// Files a block made by Compress or Decompress as a buffer like its source.
void FileBlock(RValue& result, IBuffer* source, uint8_t* block, uint32_t length)
{
    // The callers have already set the result to -1, so returning early reports failure.
    if (!block) return;
    // The length is checked while still unsigned, before it is cast to a signed size. A rejected
    // block has no other owner, so it is freed here.
    if (length == 0 || length > kBufferMaxSize) {
        MemoryManager::Free(block);
        return;
    }
    const eBuffer_Format format = source->Format();
    // Outside the fast format the new buffer keeps this block as its storage, so freeing it
    // afterwards would leave the buffer pointing at released memory.
    SetBufferRef(result, AllocateIBuffer(block, int32_t(length), true, format, int32_t(source->Alignment())));
    // A fast buffer copies the bytes in.
    if (format == eBuffer_Format_Fast) MemoryManager::Free(block);
}

} // namespace

void F_BufferCompress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBufferRef(result, -1);
    // Looks the buffer up in two steps so that the error can name the function.
    IBuffer* buffer = GetIBuffer(BufferIndexArg(args, 0));
    if (!buffer) return QXError("Error in buffer_compress(): Illegal Buffer Index");
    // Starting at 0 means a block that comes back without a length is freed by FileBlock, not
    // filed.
    uint32_t length = 0;
    uint8_t* block = buffer->Compress(QXGetInt32(args, 1), QXGetInt32(args, 2), &length);
    FileBlock(result, buffer, block, length);
}

void F_BufferDecompress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBufferRef(result, -1);
    IBuffer* buffer = GetIBuffer(BufferIndexArg(args, 0));
    if (!buffer) return QXError("Error in buffer_decompress(): Illegal Buffer Index");
    uint32_t length = 0;
    // Takes no offset or size, unlike Compress: the buffer is decompressed as a whole.
    uint8_t* block = buffer->Decompress(&length);
    FileBlock(result, buffer, block, length);
}
