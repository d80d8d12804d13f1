// The vertex-buffer script functions: creating and deleting, the checked
// attribute writers between vertex_begin and vertex_end, submitting,
// freezing, and filling from binary buffers or other vertex buffers. Misuse
// raises a script error and leaves the buffer as it was.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "data/BufferTable.h"
#include "gfx/VertexBufferTable.h"
#include "gfx/bindings/VertexBufferFunctions.h"
#include "gfx/VertexFormat.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;

// Gives the slot number, which deleting and submitting need. Functions that work on the buffer
// itself use VertexArg, whose null result stands for a slot without a buffer.
int SlotArg(Args a, int i) { return QXGetRef(a, i, kVertexBufferRefType, nullptr, true, true); }
Buffer_Vertex* VertexArg(Args a, int i) { return GetBufferVertex(SlotArg(a, i)); }
const VertexFormat* FormatArg(Args a, int i)
{
    return GetVertexFormat(QXGetRef(a, i, kVertexFormatRefType, nullptr, true, true));
}
IBuffer* BinaryArg(Args a, int i) { return GetIBuffer(QXGetRef(a, i, kBufferRefType, nullptr, true, true)); }

// Whatever the result held is released before it is overwritten. The functions that create from a
// buffer call this twice, first with -1 and then with the real slot.
void SetVertexRef(RValue& result, int slot)
{
    RELEASE_RValue(&result);
    SetRef(&result, kVertexBufferRefType, slot);
}

void F_CreateBuffer(RValue& result, CInstance*, CInstance*, int argc, Args)
{
    // Returning the call reports the error and leaves in one statement, which works because both
    // functions are void. The result is left untouched in that case.
    if (argc != 0) return QXError("vertex_create_buffer: Illegal argument count");
    SetVertexRef(result, AllocBufferVertex(int(kVertexBufferDefaultSize)));
}

void F_CreateBufferExt(RValue& result, CInstance*, CInstance*, int, Args a)
{
    // Small requests, 0 included, are raised to the minimum size instead of being refused.
    const uint32_t size = std::max(QXGetUint32(a, 0), kVertexBufferMinimumSize);
    // A size the memory cannot give is refused rather than wrapped negative.
    if (size > 0x7FFFFFFF) return QXError("vertex_create_buffer_ext: could not create vertex buffer");
    SetVertexRef(result, AllocBufferVertex(int(size)));
}

// The result is -1 on success as well as failure, so only the script error tells them apart.
void F_DeleteBuffer(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    SetReal(&result, -1);
    if (argc != 1) return QXError("vertex_delete_buffer: Illegal argument count");
    if (!FreeBufferVertex(SlotArg(a, 0))) QXError("vertex_delete_buffer: Invalid vertex buffer specified");
}

// Both the buffer and the format are checked before VertexBuffer_Begin, so a bad format cannot
// leave the buffer half opened. A frozen buffer can no longer be written.
void F_Begin(RValue&, CInstance*, CInstance*, int, Args a)
{
    Buffer_Vertex* b = VertexArg(a, 0);
    if (!b || b->frozen) return QXError("Illegal vertex buffer specified");
    const VertexFormat* format = FormatArg(a, 1);
    if (!format) return QXError("Illegal vertex format specified");
    VertexBuffer_Begin(b, format);
}

void F_End(RValue&, CInstance*, CInstance*, int, Args a)
{
    Buffer_Vertex* b = VertexArg(a, 0);
    if (!b || b->frozen) return QXError("Illegal vertex buffer specified.");
    // Ending fails while the current vertex is still missing elements, since a partial vertex
    // cannot be drawn.
    if (!VertexBuffer_End(b)) QXError("Must finish writing vertex before end.");
}

// One element write: the call's shape, then the element.
void Write(RValue& result, int argc, int expected, Args a, int32_t usage, int32_t type, const void* bytes,
           const char* writer)
{
    // The fast path skips the argument count and the match against the format's usage and type. It
    // copies the element's size in bytes at the current position, so the script must write
    // elements in the format's order.
    if (!g_VertexWritersChecked) {
        // Still refused: a buffer that is not open for writing, and an
        // element that would run past the end of the vertex.
        Buffer_Vertex* b = VertexArg(a, 0);
        if (!b || b->frozen || b->writing_format == -1) return QXError("VERTEX BUILDER: Illegal vertex buffer specified.");
        if (!VertexBuffer_WriteFast(b, bytes, uint32_t(VertexFormat::GetTypeSize(type))))
            QXError("VERTEX BUILDER: %s writes past the end of the vertex format", writer);
        return;
    }
    // Sets the result to 0 and then raises the error. The text goes through a %s so that it is not
    // itself read as a format string.
    const auto refuse = [&](const char* text) {
        RELEASE_RValue(&result);
        SetReal(&result, 0);
        QXError("%s", text);
    };
    if (argc != expected) return refuse("VERTEX BUILDER: Illegal argument count");
    Buffer_Vertex* b = VertexArg(a, 0);
    if (!b || b->frozen) return refuse("VERTEX BUILDER: Illegal vertex buffer specified.");
    // writing_format is -1 outside vertex_begin and vertex_end, so this catches writes to a buffer
    // that is not open.
    if (b->writing_format == -1) return refuse("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
    // The element is matched by usage and type together. Each failure has its own status, so the
    // script is told whether the format is unusable, lacks the element or already has it for this
    // vertex.
    switch (VertexBuffer_WriteElement(b, usage, type, bytes, writer)) {
    case VertexWriteStatus::Ok: break;
    case VertexWriteStatus::NoFormat: refuse("VERTEX BUILDER: vertex format invalid\n\n"); break;
    case VertexWriteStatus::NotInFormat: refuse("VERTEX BUILDER: Vertex format does not contain selected type.\n\n"); break;
    case VertexWriteStatus::AlreadyWritten:
        refuse("VERTEX BUILDER: element already written, must write the whole vertex first\n\n");
        break;
    }
}

// Gathers N floats and passes them on as raw bytes. The expected count is N + 1 because argument 0
// is the buffer; with a wrong count v is zero-filled and the checked path of Write raises the
// error.
template <int N>
void WriteFloats(RValue& result, int argc, Args a, int32_t usage, int32_t type, const char* writer)
{
    float v[N];
    // Arguments past the count given are not read.
    for (int i = 0; i < N; ++i) v[i] = argc == N + 1 ? QXGetFloat(a, i + 1) : 0.0f;
    Write(result, argc, N + 1, a, usage, type, v, writer);
}

// In this and the writers below, the template count, the vertex type and the registered argument
// count must agree. Here two floats go with FLOAT2 and three arguments; a type larger than v would
// make the write read past its end.
void F_Position(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    WriteFloats<2>(r, n, a, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT2, "vertex_position");
}
void F_Position3d(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    WriteFloats<3>(r, n, a, VERTEX_USAGE_POSITION, VERTEX_TYPE_FLOAT3, "vertex_position_3d");
}
void F_Texcoord(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    WriteFloats<2>(r, n, a, VERTEX_USAGE_TEXCOORD, VERTEX_TYPE_FLOAT2, "vertex_texcoord");
}
void F_Normal(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    WriteFloats<3>(r, n, a, VERTEX_USAGE_NORMAL, VERTEX_TYPE_FLOAT3, "vertex_normal");
}
// The plain float writers pass usage 0 instead of a named usage, so the type is what distinguishes
// them from one another.
void F_Float1(RValue& r, CInstance*, CInstance*, int n, Args a) { WriteFloats<1>(r, n, a, 0, VERTEX_TYPE_FLOAT1, "vertex_float1"); }
void F_Float2(RValue& r, CInstance*, CInstance*, int n, Args a) { WriteFloats<2>(r, n, a, 0, VERTEX_TYPE_FLOAT2, "vertex_float2"); }
void F_Float3(RValue& r, CInstance*, CInstance*, int n, Args a) { WriteFloats<3>(r, n, a, 0, VERTEX_TYPE_FLOAT3, "vertex_float3"); }
void F_Float4(RValue& r, CInstance*, CInstance*, int n, Args a) { WriteFloats<4>(r, n, a, 0, VERTEX_TYPE_FLOAT4, "vertex_float4"); }

// Packs a colour and an alpha from 0 to 1 into one 32-bit value. The two spellings share this body
// and differ in the name used in reports.
template <const char* Name>
void F_Colour(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    uint32_t v = 0;
    if (n == 3) {
        // Alpha is scaled and cut, not rounded: 0.5 gives 127.5 and then 127, or 0x7F. The clamp
        // turns 1.2, which scales to about 306, into 255, and negative values into 0.
        const double alpha = std::trunc(double(QXGetFloat(a, 2)) * 255.0);
        // NaN is tested first because clamping lets it through, and converting it to an integer is
        // undefined.
        const uint32_t a8 = std::isnan(alpha) ? 0 : uint32_t(std::clamp(alpha, 0.0, 255.0));
        // The top byte of the colour passed in is replaced by the alpha: 0x0000FF at half alpha
        // becomes 0x7F0000FF.
        v = a8 << 24 | (QXGetUint32(a, 1) & 0xFFFFFF);
    }
    Write(r, n, 3, a, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, &v, Name);
}
// Template arguments cannot be string literals, so the two names are arrays at namespace scope
// that F_Colour can be instantiated with.
constexpr char kColourName[] = "vertex_colour";
constexpr char kColorName[] = "vertex_color";

void F_Argb(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    uint32_t v = n == 2 ? QXGetUint32(a, 1) : 0;
    // Swaps the lowest and third bytes and keeps the other two, turning ARGB order into ABGR:
    // 0x80112233 becomes 0x80332211.
    v = (v & 0xFF00FF00u) | (v >> 16 & 0xFF) | (v & 0xFF) << 16;
    Write(r, n, 2, a, VERTEX_USAGE_COLOUR, VERTEX_TYPE_COLOUR, &v, "vertex_argb");
}

void F_Ubyte4(RValue& r, CInstance*, CInstance*, int n, Args a)
{
    uint8_t v[4] = {};
    // Values are masked to a byte, so they wrap instead of clamping: 256 is stored as 0 and -1
    // would keep its low bits. With a wrong argument count nothing is read and the zeros go to
    // Write.
    for (int i = 0; i < 4 && n == 5; ++i) v[i] = uint8_t(QXGetUint32(a, i + 1) & 0xFF);
    Write(r, n, 5, a, 0, VERTEX_TYPE_UBYTE4, v, "vertex_ubyte4");
}

// The checks the two submit functions share, in their own words.
bool SubmitChecks(const char* name, int argc, int expected, Args a, int& slot, int& prim, void*& texture)
{
    if (argc != expected) {
        QXError("%s: Illegal argument count", name);
        return false;
    }
    // The outputs are filled in as the checks proceed, so a caller may use them only after a true
    // result.
    slot = SlotArg(a, 0);
    const Buffer_Vertex* b = GetBufferVertex(slot);
    if (!b) {
        QXError("%s: Illegal vertex buffer specified.", name);
        return false;
    }
    // A committed format of -1 means no data has been finished yet. Ending a vertex run sets one,
    // as does filling the buffer from existing data.
    if (b->committed_format == -1) {
        QXError("%s: Must finish with vertex_end() before submitting.", name);
        return false;
    }
    prim = QXGetInt32(a, 1);
    // A GL buffer draws no fans here.
    if (prim < 1 || prim > (b->frozen ? 5 : 6)) {
        QXError("%s: Primitive type error.", name);
        return false;
    }
    // The value from the script is turned into a texture pointer here, so the submit functions
    // need no lookup of their own.
    if (!VertexBuffer_TextureFromValue(QXGetPtrOrInt(a, 2), &texture)) {
        QXError("vertex_submit: trying to use a texture that does not exist");
        return false;
    }
    return true;
}

void F_Submit(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    SetReal(&result, -1);
    int slot = 0, prim = 0;
    void* texture = nullptr;
    // Passes 0 and -1 in the places where vertex_submit_ext passes the script's offset and count.
    if (SubmitChecks("vertex_submit", argc, 3, a, slot, prim, texture)) QXQBL_Vertex_Submit(slot, prim, texture, 0, -1);
}

void F_SubmitExt(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    SetReal(&result, -1);
    int slot = 0, prim = 0;
    void* texture = nullptr;
    if (!SubmitChecks("vertex_submit_ext", argc, 5, a, slot, prim, texture)) return;
    const int64_t first = QXGetInt64(a, 3);
    if (first < 0) return QXError("vertex_submit_ext: offset cannot be a negative number!");
    // An offset beyond the int range is past what a buffer can hold, so nothing is drawn and no
    // error is raised. A negative one is a script error. Testing both here makes the conversion to
    // int below lossless.
    if (first > 0x7FFFFFFF) return;
    QXQBL_Vertex_Submit(slot, prim, texture, int(first), QXGetInt64(a, 4));
}

// Freezing needs a buffer that is neither frozen nor open for writing. Afterwards vertex_begin,
// the writers and both update functions refuse it, while submitting and reading its count and size
// still work.
void F_Freeze(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    SetReal(&result, -1);
    if (argc != 1) return QXError("vertex_freeze: Illegal argument count");
    Buffer_Vertex* b = VertexArg(a, 0);
    if (!b || b->frozen) return QXError("vertex_freeze: Illegal vertex buffer specified.");
    if (b->writing_format != -1) return QXError("vertex_freeze: must end the vertex builder first");
    // Replaces the -1 set at the top with whatever VertexBuffer_Freeze reports, so -1 is certain
    // only for calls refused above.
    SetReal(&result, VertexBuffer_Freeze(b));
}

void F_GetNumber(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    if (argc != 1) return QXError("vertex_get_number: Illegal argument count");
    const Buffer_Vertex* b = VertexArg(a, 0);
    if (!b) return QXError("vertex_get_number: specified vertex buffer doesn't exists");
    // Frozen buffers are accepted here, as just the stored count is read.
    SetReal(&result, b->vertex_count);
}

// Reports capacity, the bytes allocated, which can be more than the bytes written so far.
void F_GetBufferSize(RValue& result, CInstance*, CInstance*, int, Args a)
{
    SetReal(&result, -1);
    const Buffer_Vertex* b = VertexArg(a, 0);
    if (!b) return QXError("Vertex Buffer index is out of range");
    SetReal(&result, b->capacity);
}

// A new vertex buffer holding bytes of the format.
int FromBytes(const uint8_t* bytes, uint32_t size, int32_t vertices, const VertexFormat* format)
{
    const int slot = AllocBufferVertex(int(size));
    // A failed allocation shows up as a slot without a buffer and is passed on as -1, which both
    // callers turn into a script error.
    Buffer_Vertex* b = GetBufferVertex(slot);
    if (!b) return -1;
    // An empty source may have no data pointer, and memcpy must not be given a null one even for
    // zero bytes.
    if (size > 0) std::memcpy(b->data, bytes, size);
    // Setting the committed format directly makes the buffer ready for submitting without
    // vertex_begin and vertex_end. write_position covers the bytes copied, including a partial
    // vertex at the end that vertex_count leaves out.
    b->committed_format = format->id;
    b->write_position = size;
    b->vertex_count = vertices;
    b->elements_per_vertex = format->element_count;
    return slot;
}

// A partial vertex at the end is not counted: 40 bytes at a stride of 12 give 3. A format with
// stride 0 gives 0 rather than dividing by zero.
int32_t WholeVertices(uint32_t bytes, const VertexFormat* format)
{
    return format->stride == 0 ? 0 : int32_t(bytes / format->stride);
}

void F_CreateFromBuffer(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    // The result is set to a reference to slot -1 before the checks, so a refused call still
    // returns a vertex-buffer reference that names no buffer.
    SetVertexRef(result, -1);
    if (argc != 2) return QXError("vertex_create_buffer_from_buffer: Illegal argument count");
    const IBuffer* source = BinaryArg(a, 0);
    if (!source) return QXError("vertex_create_buffer_from_buffer: specified buffer doesn't exists");
    const VertexFormat* format = FormatArg(a, 1);
    if (!format) return QXError("vertex_create_buffer_from_buffer: specified vertex format doesn't exist");
    const int slot = FromBytes(source->Data(), source->Size(), WholeVertices(source->Size(), format), format);
    if (slot < 0) return QXError("vertex_create_buffer_from_buffer: could not create vertex buffer");
    SetVertexRef(result, slot);
}

// Copies a range given as a byte offset and a vertex count. Offset 0 with a negative count takes
// the whole source, as the plain version does.
void F_CreateFromBufferExt(RValue& result, CInstance*, CInstance*, int argc, Args a)
{
    SetVertexRef(result, -1);
    if (argc != 4) return QXError("vertex_create_buffer_from_buffer_ext: Illegal argument count");
    IBuffer* source = BinaryArg(a, 0);
    if (!source) return QXError("vertex_create_buffer_from_buffer_ext: specified buffer doesn't exists");
    const VertexFormat* format = FormatArg(a, 1);
    if (!format) return QXError("vertex_create_buffer_from_buffer_ext: specified vertex format doesn't exist");
    // Both are read as 64-bit values so that the range checks below see what the script passed,
    // before narrowing to 32 bits.
    const int64_t offset = QXGetInt64(a, 2), count = QXGetInt64(a, 3);
    int slot = -1;
    if (offset == 0 && count < 0) {
        slot = FromBytes(source->Data(), source->Size(), WholeVertices(source->Size(), format), format);
    } else {
        // The copy reads only inside the binary buffer; a range that leaves
        // it is refused rather than read past its end.
        const int64_t bytes = (count < 0 ? 0 : count) * int64_t(format->stride);
        // A wrapping source may be read across its end, so just the length is limited there. With
        // 100 bytes, offset 90 and 20 bytes to copy, an ordinary buffer refuses and a wrapping one
        // accepts. An empty wrapping buffer is refused because it has nothing to wrap around to.
        const bool wraps = source->Format() == eBuffer_Format_Wrap;
        if (offset < 0 || bytes > 0x7FFFFFFF || (!wraps && offset + bytes > int64_t(source->Size())) ||
            (wraps && (source->Size() == 0 || bytes > int64_t(source->Size()))))
            return QXError("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
        slot = AllocBufferVertex(int(bytes));
        // When allocation fails this block is skipped and the slot test below reports it.
        if (Buffer_Vertex* b = GetBufferVertex(slot)) {
            if (bytes > 0)
                IBuffer::CopyMemoryToMemory(b->data, int32_t(bytes), source->Data(), int32_t(source->Size()),
                                            int32_t(offset), int32_t(bytes), 0, false, wraps);
            // The same fields FromBytes sets, filled in by hand because the bytes come through a
            // copy that can wrap.
            b->committed_format = format->id;
            b->write_position = uint32_t(bytes);
            b->vertex_count = int32_t(count < 0 ? 0 : count);
            b->elements_per_vertex = format->element_count;
        }
    }
    if (slot < 0) return QXError("vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
    SetVertexRef(result, slot);
}

// Whether a byte offset falls on a 4-byte component of an element.
bool OnComponent(const VertexFormat* format, int64_t offset)
{
    // Reduces the offset to a position within one vertex. The stride must not be 0, which the
    // caller checks first. For a format holding one FLOAT3, stride 12, offset 16 becomes 4 and
    // passes, while 14 becomes 2 and fails.
    const int64_t at = offset % format->stride;
    for (int32_t i = 0; i < format->element_count; ++i) {
        const VertexElement& e = format->elements[i];
        if (at >= e.offset && at < e.offset + VertexFormat::GetTypeSize(e.type)) return (at - e.offset) % 4 == 0;
    }
    return false;
}

// Closes a vertex run that was open when the update came, dropping its record of which elements
// were written. The next writes need a new vertex_begin.
void FinishUpdate(Buffer_Vertex* b, const VertexFormat* format)
{
    b->writing_format = -1;
    b->written_mask = 0;
    b->element_counter = 0;
    b->elements_per_vertex = format->element_count;
}

// Overwrites bytes of a finished vertex buffer with bytes from a binary one, growing it when
// needed. Offsets and length are in bytes; the source offset defaults to 0 and the length to the
// rest of the source.
void F_UpdateFromBuffer(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (argc < 3 || argc > 5) return QXError("vertex_update_buffer_from_buffer: Illegal argument count");
    Buffer_Vertex* b = VertexArg(a, 0);
    if (!b) return QXError("vertex_update_buffer_from_buffer: Vertex Buffer index is out of range");
    const int64_t destination = QXGetInt64(a, 1);
    if (destination < 0) return QXError("vertex_update_buffer_from_buffer: destination offset must be a positive number");
    const IBuffer* source = BinaryArg(a, 2);
    if (!source) return QXError("vertex_update_buffer_from_buffer: specified buffer doesn't exists");
    const int64_t from = argc > 3 ? QXGetInt64(a, 3) : 0;
    if (from < 0) return QXError("vertex_update_buffer_from_buffer: source offset must be a positive number");
    if (b->frozen) return QXError("vertex_update_buffer_from_buffer: cannot update a frozen vertex buffer");
    // The committed format is used, so the buffer must have been finished or created from data at
    // least once before it can be updated.
    const VertexFormat* format = GetVertexFormat(b->committed_format);
    if (!format) return QXError("vertex_update_buffer_from_buffer: unknown vertex buffer format");
    int64_t length = argc > 4 ? QXGetInt64(a, 4) : -1;
    // A negative or missing length asks for the whole source, and the next line cuts it to what
    // follows the offset. For 100 bytes read from 40, a length of 80 becomes 60.
    if (length < 0) length = source->Size();
    length = std::min(length, int64_t(source->Size()) - from);
    // Nothing to copy is not an error. The stride test has to come before OnComponent, which
    // divides by it.
    if (length <= 0 || format->stride == 0) return;
    if (!OnComponent(format, destination))
        return QXError("vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element");
    const int64_t end = destination + length;
    // The end is checked like the start, so the copy cannot stop partway through a 4-byte
    // component. An end on a vertex boundary counts as position 0 of the next vertex.
    if (!OnComponent(format, end))
        return QXError("vertex_update_buffer_from_buffer: destination size must be aligned to a vertex element");
    // Sizes and counts are kept within the int range, so this must hold before the narrowing
    // conversions below.
    if (end > 0x7FFFFFFF) return QXError("vertex_update_buffer_from_buffer: Vertex Buffer index is out of range");
    if (b->capacity < end) {
        // The new block goes into a separate pointer because a failed realloc returns null and
        // leaves the old block valid. Returning then keeps the buffer as it was, still owning its
        // data.
        auto* grown = static_cast<uint8_t*>(std::realloc(b->data, size_t(end)));
        if (!grown) return;
        // The added bytes are cleared, since realloc leaves them undefined and the destination may
        // start beyond the old end, leaving a gap the copy does not fill.
        std::memset(grown + b->capacity, 0, size_t(end - b->capacity));
        b->data = grown;
        b->capacity = uint32_t(end);
    }
    std::memcpy(b->data + destination, source->Data() + from, size_t(length));
    // Taking the larger value keeps an update in the middle from shortening the buffer. At stride
    // 12 with 10 vertices, an update ending at byte 48 leaves the count at 10, and one ending at
    // 150 raises it to 12.
    b->write_position = std::max(b->write_position, uint32_t(end));
    b->vertex_count = std::max(b->vertex_count, int32_t(end / format->stride));
    FinishUpdate(b, format);
}

// Copies vertices between two unfrozen vertex buffers. Positions and count are in vertices, unlike
// the binary version, so whole vertices are moved and no component check is needed.
void F_UpdateFromVertex(RValue&, CInstance*, CInstance*, int argc, Args a)
{
    if (argc < 3 || argc > 5) return QXError("vertex_update_buffer_from_vertex: Illegal argument count");
    Buffer_Vertex* to = VertexArg(a, 0);
    if (!to) return QXError("vertex_update_buffer_from_vertex: destination vertex buffer index is out of range");
    const int64_t at = QXGetInt64(a, 1);
    if (at < 0) return QXError("vertex_update_buffer_from_vertex: destination vertex cannot be negative");
    Buffer_Vertex* from = VertexArg(a, 2);
    if (!from) return QXError("vertex_update_buffer_from_vertex: source vertex buffer index is out of range");
    // One buffer cannot be both ends: the ranges could overlap, which memcpy does not allow.
    if (from == to)
        return QXError("vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer");
    if (to->frozen) return QXError("vertex_update_buffer_from_vertex: destination vertex buffer cannot be frozen");
    if (from->frozen) return QXError("vertex_update_buffer_from_vertex: source vertex buffer cannot be frozen");
    const VertexFormat* format = GetVertexFormat(from->committed_format);
    if (!format) return QXError("vertex_update_buffer_from_vertex: unknown source vertex buffer format");
    const VertexFormat* existing = GetVertexFormat(to->committed_format);
    // A destination without a committed format takes the source's. Otherwise the formats are
    // compared by content, so two separate but equal formats are accepted.
    if (to->committed_format != -1 && (!existing || !existing->Equals(format)))
        return QXError("vertex_update_buffer_from_vertex: source and destination vertex buffers must use the same vertex format");
    const int64_t first = argc > 3 ? QXGetInt64(a, 3) : 0;
    if (first < 0) return QXError("vertex_update_buffer_from_vertex: source vertex cannot be negative");
    const int64_t stride = format->stride;
    // Only whole vertices the source holds are read.
    const int64_t held = from->UsedBytes(format->stride) / std::max<int64_t>(stride, 1);
    // At stride 12 with 10 vertices held, starting at 4 leaves 72 bytes, and a count of 3 limits
    // that to 36. A missing or negative count takes the rest.
    int64_t length = (held - first) * stride;
    const int64_t count = argc > 4 ? QXGetInt64(a, 4) : -1;
    if (count >= 0) length = std::min(length, count * stride);
    // Starting at or past the last vertex held ends here quietly. So does a stride of 0, which
    // makes the length 0 and would otherwise divide by zero below.
    if (length <= 0) return;
    const int64_t end = at * stride + length;
    if (end > 0x7FFFFFFF) return QXError("vertex_update_buffer_from_vertex: destination vertex buffer index is out of range");
    // Grows as the binary update does: the old block survives a failed realloc, and the new bytes
    // are cleared because the destination may lie past the current end.
    if (to->capacity < end) {
        auto* grown = static_cast<uint8_t*>(std::realloc(to->data, size_t(end)));
        if (!grown) return;
        std::memset(grown + to->capacity, 0, size_t(end - to->capacity));
        to->data = grown;
        to->capacity = uint32_t(end);
    }
    std::memcpy(to->data + at * stride, from->data + first * stride, size_t(length));
    // Needed for a destination that had no format yet; without it the buffer could not be
    // submitted.
    to->committed_format = format->id;
    to->write_position = std::max(to->write_position, uint32_t(end));
    to->vertex_count = std::max(to->vertex_count, int32_t(end / stride));
    FinishUpdate(to, format);
}

// Frozen buffers count as existing, since the test is simply whether the slot holds a buffer.
void F_Exists(RValue& result, CInstance*, CInstance*, int, Args a) { SetBool(&result, VertexArg(a, 0) != nullptr); }

} // namespace

// Switches the attribute writers between the checked path in Write and the fast one. The setting
// is global and applies to the next write, even in the middle of a vertex run.
void Setup_VertexBufferFunctions(bool checked) { g_VertexWritersChecked = checked; }

// Registration also turns the checked writers on, so a call to Setup_VertexBufferFunctions that
// should last has to come afterwards. Argument counts include the buffer, so vertex_float4 takes
// five. The two update functions have optional arguments, are registered with -1 and check for
// three to five themselves.
void InitBufferVertexFunctions()
{
    g_VertexWritersChecked = true;
    Function_Add("vertex_create_buffer", F_CreateBuffer, 0, true);
    Function_Add("vertex_create_buffer_ext", F_CreateBufferExt, 1, true);
    Function_Add("vertex_delete_buffer", F_DeleteBuffer, 1, true);
    Function_Add("vertex_begin", F_Begin, 2, true);
    Function_Add("vertex_end", F_End, 1, true);
    Function_Add("vertex_position", F_Position, 3, true);
    Function_Add("vertex_position_3d", F_Position3d, 4, true);
    Function_Add("vertex_colour", F_Colour<kColourName>, 3, true);
    Function_Add("vertex_color", F_Colour<kColorName>, 3, true);
    Function_Add("vertex_argb", F_Argb, 2, true);
    Function_Add("vertex_texcoord", F_Texcoord, 3, true);
    Function_Add("vertex_normal", F_Normal, 4, true);
    Function_Add("vertex_float1", F_Float1, 2, true);
    Function_Add("vertex_float2", F_Float2, 3, true);
    Function_Add("vertex_float3", F_Float3, 4, true);
    Function_Add("vertex_float4", F_Float4, 5, true);
    Function_Add("vertex_ubyte4", F_Ubyte4, 5, true);
    Function_Add("vertex_submit", F_Submit, 3, true);
    Function_Add("vertex_submit_ext", F_SubmitExt, 5, true);
    Function_Add("vertex_freeze", F_Freeze, 1, true);
    Function_Add("vertex_get_number", F_GetNumber, 1, true);
    Function_Add("vertex_get_buffer_size", F_GetBufferSize, 1, true);
    Function_Add("vertex_create_buffer_from_buffer", F_CreateFromBuffer, 2, true);
    Function_Add("vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, 4, true);
    Function_Add("vertex_update_buffer_from_buffer", F_UpdateFromBuffer, -1, true);
    Function_Add("vertex_update_buffer_from_vertex", F_UpdateFromVertex, -1, true);
    Function_Add("vertex_buffer_exists", F_Exists, 1, true);
}
