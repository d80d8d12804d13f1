// The buffer script functions: creation, typed access and the queries; the
// whole-buffer functions are in BufferDataFunctions.cpp.
#include <cstdlib>

#include "core/Saturate.h"
#include "data/bindings/BufferArguments.h"
#include "vm/FunctionRegistrars.h"

namespace {

// Checks size and alignment before creating anything. The result is the plain number -1 on failure
// and a buffer reference on success.
void F_BufferCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    const int32_t size = QXGetInt32(args, 0);
    const int32_t format = QXGetInt32(args, 1);
    const int32_t alignment = QXGetInt32(args, 2);
    if (size < 0) return QXError("buffer_create: Illegal size %d", size);
    // Any whole number from 1 to 1024 passes, not just powers of two: 3 is accepted, 0 and 1025
    // raise an error.
    if (alignment < 1 || alignment > 1024) return QXError("buffer_create: Illegal alignment size %d", alignment);
    const int32_t index = CreateBuffer(size, eBuffer_Format(format), alignment);
    if (index >= 0) SetBufferRef(result, index);
}

void F_BufferDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A count above 0 means the buffer is still held and was not deleted; that count goes into the
    // message.
    const int32_t held = DeleteBufferUnlessHeld(BufferIndexArg(args, 0));
    if (held > 0) QXError("Cannot delete buffer, it's in use by %d others", held);
}

void F_BufferWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t type = QXGetInt32(args, 1);
    // An undefined value is turned away before Write is called, so the buffer is unchanged and the
    // result stays -1.
    if (args[2].Kind() == VALUE_UNDEFINED)
        return QXError("%s: argument 3 incorrect type (%s) expecting a Number (QXGR)", "buffer_write", KindName(&args[2]));
    SetNumber(result, buffer->Write(type, &args[2]));
}

void F_BufferRead(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t type = QXGetInt32(args, 1);
    const int code = buffer->Read(type, &result);
    // Read reports an out-of-range read in two ways at once: a negative code and a real -3 in the
    // result. Testing both keeps a genuine -3 stored in the buffer from being taken for a failure.
    // Other negative codes leave the result as Read set it.
    if (code < 0 && result.Kind() == VALUE_REAL && result.val == -3) {
        SetNumber(result, 0);
        QXError("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BufferPoke(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t offset = QXGetInt32(args, 1);
    const int32_t type = QXGetInt32(args, 2);
    // The offset comes from the arguments, and the value is passed on as an RValue for Poke to
    // store by type.
    buffer->Poke(offset, type, &args[3]);
}

void F_BufferPeek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Read in its own statement because C++ does not fix the order in which the arguments of one
    // call are evaluated. This way the offset is always converted before the type.
    const int32_t offset = QXGetInt32(args, 1);
    buffer->Peek(offset, QXGetInt32(args, 2), &result);
}

void F_BufferSeek(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t base = QXGetInt32(args, 1);
    SetNumber(result, buffer->Seek(base, QXGetInt32(args, 2)));
}

// Tells which kinds of value can stand for a buffer index. The queries below use it to give their
// default answer for other kinds, such as undefined, without trying to convert them.
bool NamesBufferKind(const RValue& value)
{
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: return true;
    default: return false;
    }
}

// Works out the index by hand in 64 bits and answers false for anything that cannot name a buffer,
// raising no error of its own.
void F_BufferExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, false);
    const RValue& value = args[0];
    if (!NamesBufferKind(value)) return;
    int64_t index;
    switch (value.Kind()) {
    case VALUE_REF:
        // A reference keeps its type in the upper 32 bits and its index in the lower 32. One of
        // another type answers false even if a buffer has the same index.
        if (uint32_t(uint64_t(value.v64) >> 32) != kBufferRefType) return;
        index = int32_t(value.v64);
        break;
    case VALUE_STRING:
        // Text is read as a number from its start: "12abc" gives 12, and text with no leading
        // number gives 0, as does a missing string. The question is then about buffer 0.
        index = value.pRefString && value.pRefString->m_thing
                    ? TruncSaturated64(strtod(value.pRefString->m_thing, nullptr))
                    : 0;
        break;
    case VALUE_INT32: index = value.v32; break;
    case VALUE_INT64: index = value.v64; break;
    // Reals and booleans both end here and are read through val.
    default: index = TruncSaturated64(value.val); break;
    }
    // The range is tested before the cast. Otherwise 4294967297 would shrink to 1 and answer for
    // the wrong buffer.
    SetBool(&result, index >= 0 && index < g_BufferCapacity && GetIBuffer(int32_t(index)));
}

// One handler body for several queries: the getter is a template argument, so each use becomes a
// separate function with the signature that Function_Add takes. A wrong kind or an unknown index
// leaves -1, with GetIBuffer used here in place of BufferArg.
template <int32_t (*Get)(const IBuffer&)>
void F_BufferInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    if (!NamesBufferKind(args[0])) return;
    if (IBuffer* buffer = GetIBuffer(BufferIndexArg(args, 0))) SetNumber(result, Get(*buffer));
}

// Wraps a member call as a plain function returning int32_t, the shape F_BufferInfo requires.
int32_t FormatOf(const IBuffer& b) { return b.Format(); }
int32_t AlignmentOf(const IBuffer& b) { return int32_t(b.Alignment()); }

// The same idea for unsigned figures, taking a pointer to a const member function of IBuffer. The
// lookup goes through BufferArg, and -1 remains if it finds nothing.
template <uint32_t (IBuffer::*Get)() const>
void F_BufferFigure(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    if (IBuffer* buffer = BufferArg(args, 0)) SetNumber(result, (buffer->*Get)());
}

void F_BufferResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // Refused while anything else holds the buffer, as with buffer_delete; the size argument is
    // not even read then.
    if (buffer->m_InUse >= 1) return QXError("Cannot resize buffer, it's in use by %d others", buffer->m_InUse);
    buffer->Resize(QXGetInt32(args, 1));
}

void F_BufferSizeof(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, IBuffer::SizeOf(QXGetInt32(args, 0)));
}

void F_BufferGetAddress(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    // The fields below are overwritten directly, so whatever the result held must be released
    // first or it would leak.
    RELEASE_RValue(&result);
    // This is the buffer's own storage, not a copy.
    result.ptr = buffer->Data();
    result.flags = 0;
    result.kind = VALUE_PTR;
}

void F_BufferSetUsedSize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    IBuffer* buffer = BufferArg(args, 0);
    if (!buffer) return;
    const int32_t size = QXGetInt32(args, 1);
    // Must come before the cast below: -1 as unsigned is 4294967295, which would pass as a very
    // large used size.
    if (size < 0) return QXError("Illegal size passed to buffer_set_used_size %d", size);
    // The used size can only be raised.
    if (uint32_t(size) > buffer->UsedSize()) buffer->SetUsedSize(uint32_t(size));
}

} // namespace

// Ties script names to handlers. The number is the argument count, and the handlers index args
// without checking how many they were given, so it must cover the highest index read: buffer_poke
// reads up to args[3] and is registered with 4.
void InitBufferFunctions()
{
    Function_Add("buffer_create", F_BufferCreate, 3, true);
    Function_Add("buffer_delete", F_BufferDelete, 1, true);
    Function_Add("buffer_write", F_BufferWrite, 3, true);
    Function_Add("buffer_read", F_BufferRead, 2, true);
    Function_Add("buffer_poke", F_BufferPoke, 4, true);
    Function_Add("buffer_peek", F_BufferPeek, 3, true);
    Function_Add("buffer_seek", F_BufferSeek, 3, true);
    Function_Add("buffer_save", F_BufferSave, 2, true);
    Function_Add("buffer_save_ext", F_BufferSaveExt, 4, true);
    Function_Add("buffer_load", F_BufferLoad, 1, true);
    Function_Add("buffer_load_ext", F_BufferLoadExt, 3, true);
    Function_Add("buffer_load_partial", F_BufferLoadPartial, 5, true);
    // Called in the middle of the list so that its functions keep their place in the registration
    // order. The surface and vertex calls further down are placed the same way.
    RegisterBufferAsyncFunctions();
    Function_Add("buffer_copy", F_BufferCopy, 5, true);
    Function_Add("buffer_copy_stride", F_BufferCopyStride, 8, true);
    Function_Add("buffer_exists", F_BufferExists, 1, true);
    Function_Add("buffer_get_type", F_BufferInfo<FormatOf>, 1, true);
    Function_Add("buffer_get_alignment", F_BufferInfo<AlignmentOf>, 1, true);
    Function_Add("buffer_fill", F_BufferFill, 5, true);
    Function_Add("buffer_get_size", F_BufferFigure<&IBuffer::Size>, 1, true);
    Function_Add("buffer_tell", F_BufferFigure<&IBuffer::Position>, 1, true);
    Function_Add("buffer_resize", F_BufferResize, 2, true);
    Function_Add("buffer_md5", F_BufferMd5, 3, true);
    Function_Add("buffer_sha1", F_BufferSha1, 3, true);
    Function_Add("buffer_crc32", F_BufferCrc32, 3, true);
    Function_Add("buffer_base64_encode", F_BufferBase64Encode, 3, true);
    Function_Add("buffer_base64_decode", F_BufferBase64Decode, 1, true);
    Function_Add("buffer_base64_decode_ext", F_BufferBase64DecodeExt, 3, true);
    Function_Add("buffer_sizeof", F_BufferSizeof, 1, true);
    Function_Add("buffer_get_address", F_BufferGetAddress, 1, true);
    RegisterBufferSurfaceFunctions();
    Function_Add("buffer_get_used_size", F_BufferFigure<&IBuffer::UsedSize>, 1, true);
    Function_Add("buffer_set_used_size", F_BufferSetUsedSize, 2, true);
    RegisterBufferVertexFunctions();
    Function_Add("buffer_compress", F_BufferCompress, 3, true);
    Function_Add("buffer_decompress", F_BufferDecompress, 1, true);
}
