// Vertex buffers' bytes into binary buffers: a new buffer holding some or all
// of the vertices, or a copy into an existing buffer at an offset. Frozen
// buffers keep no bytes to copy.
#include <algorithm>

#include "data/bindings/BufferArguments.h"
#include "gfx/VertexBufferTable.h"
#include "gfx/VertexFormat.h"

namespace {

// Turns a script argument into a vertex buffer index, checked against the vertex buffer reference
// type.
int VertexSlotArg(RValue* args, int i) { return QXGetRef(args, i, kVertexBufferRefType, nullptr, true, true); }

// The vertices from first, at most count of them, as a byte range that lies
// inside what the vertex buffer wrote.
struct VertexRange {
    // Points into the vertex buffer's own data and owns nothing; null when the range is empty.
    const uint8_t* bytes;
    // Counted in bytes, not vertices.
    int32_t size;
};

// Trims a request to the whole vertices actually written. With a stride of 24 and 240 used bytes,
// 10 vertices are held; asking for 5 from vertex 8 leaves 2, so the range starts at byte 192 and
// is 48 bytes long.
VertexRange Range(const Buffer_Vertex* vb, const VertexFormat* format, int64_t first, int64_t count)
{
    // A stride of 0 counts as nothing held, which avoids a division by zero and leads to an empty
    // range.
    const int64_t held = format->stride ? vb->UsedBytes(format->stride) / format->stride : 0;
    count = std::min(count, held - first);
    // A start past the end makes count negative after the line above. A negative start would make
    // it larger instead, so it needs its own test.
    if (count <= 0 || first < 0) return {nullptr, 0};
    return {vb->data + first * format->stride, int32_t(count * format->stride)};
}

// The shared start of the two create functions; null after raising.
const Buffer_Vertex* Source(const char* name, RValue* args, int32_t* format, int32_t* alignment)
{
    // All three arguments are read before any check, so format and alignment are filled in even
    // when null is returned.
    const Buffer_Vertex* vb = GetBufferVertex(VertexSlotArg(args, 0));
    *format = QXGetInt32(args, 1);
    *alignment = QXGetInt32(args, 2);
    // The comma expression raises the error and then yields nullptr, so each check stays a single
    // return statement.
    if (!vb) return QXError("%s: Specified vertex buffer doesn't exist.", name), nullptr;
    if (vb->frozen) return QXError("%s: Can't create buffer from frozen vertex buffer.", name), nullptr;
    // A buffer with no committed format counts as empty too, since its stride could not be looked
    // up.
    if (vb->vertex_count < 1 || vb->committed_format == -1)
        return QXError("%s: Can't create buffer from empty vertex buffer.", name), nullptr;
    if (*alignment < 1 || *alignment > 1024) return QXError("%s: Illegal alignment size", name), nullptr;
    return vb;
}

void CreateWith(RValue& result, VertexRange range, int32_t format, int32_t alignment)
{
    // The buffer is made exactly as large as the range, so the copy below starts at 0 and fits
    // without growing.
    const int32_t index = CreateBuffer(range.size, eBuffer_Format(format), alignment);
    SetBufferRef(result, index);
    IBuffer* buffer = GetIBuffer(index);
    if (!buffer) return QXError("buffer_create_from_vertex_buffer: Error occurred created buffer");
    // An empty range has a null pointer and nothing to copy; the script then gets a buffer of size
    // 0.
    if (range.size > 0)
        IBuffer::CopyMemoryToBuffer(buffer, range.bytes, range.size, 0, range.size, 0, false, false, false);
}

void F_CreateFromVertexBuffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBufferRef(result, -1);
    int32_t format = 0, alignment = 0;
    const Buffer_Vertex* vb = Source("buffer_create_from_vertex_buffer", args, &format, &alignment);
    if (!vb) return;
    const VertexFormat* vf = GetVertexFormat(vb->committed_format);
    if (!vf) return QXError("buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer.");
    // Asks for every vertex from the first; Range cuts this down if fewer were written.
    CreateWith(result, Range(vb, vf, 0, vb->vertex_count), format, alignment);
}

void F_CreateFromVertexBufferExt(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBufferRef(result, -1);
    int32_t format = 0, alignment = 0;
    const char* name = "buffer_create_from_vertex_buffer_ext";
    const Buffer_Vertex* vb = Source(name, args, &format, &alignment);
    if (!vb) return;
    // Read as 64 bits so that the checks see the script's full number: 4294967296 stays out of
    // range and does not become 0.
    const int64_t first = QXGetInt64(args, 3), count = QXGetInt64(args, 4);
    if (count < 1) return QXError("%s: Specified number of verts invalid.", name);
    // With 10 vertices, 9 is the last start accepted. A count that runs past the end is not an
    // error, because Range shortens it.
    if (first < 0 || first > vb->vertex_count - 1) return QXError("%s: Specified start vertex out of range.", name);
    const VertexFormat* vf = GetVertexFormat(vb->committed_format);
    if (!vf) return QXError("%s: vertex format is invalid.", name);
    CreateWith(result, Range(vb, vf, first, count), format, alignment);
}

// Copies vertices into an existing buffer. Every argument is read first, then the vertex buffer,
// the range, the format and the destination are checked in that order, so the first problem found
// is the one reported.
void F_CopyFromVertexBuffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = "buffer_copy_from_vertex_buffer";
    const Buffer_Vertex* vb = GetBufferVertex(VertexSlotArg(args, 0));
    const int64_t first = QXGetInt64(args, 1), count = QXGetInt64(args, 2);
    const int32_t destinationIndex = QXGetRef(args, 3, kBufferRefType, nullptr, true, true);
    const int64_t offset = QXGetInt64(args, 4);
    if (!vb) return QXError("%s: Illegal Vertex Buffer Index", name);
    if (vb->frozen) return QXError("%s: Can't copy from frozen vertex buffer.", name);
    if (vb->vertex_count < 1) return QXError("%s: Can't copy from empty vertex buffer.", name);
    if (count < 1) return QXError("%s: Specified number of verts invalid.", name);
    if (first < 0 || first > vb->vertex_count - 1) return QXError("%s: Specified start vertex out of range.", name);
    const VertexFormat* vf = GetVertexFormat(vb->committed_format);
    if (!vf) return QXError("%s: vertex format is invalid.", name);
    IBuffer* destination = GetIBuffer(destinationIndex);
    if (!destination) return QXError("%s: Illegal Destination Buffer Index", name);
    const VertexRange range = Range(vb, vf, first, count);
    // An empty range or an offset that does not fit a signed 32-bit integer ends the call without
    // an error. The upper bound also makes the cast below exact.
    if (range.size <= 0 || offset < 0 || offset > 0x7FFFFFFF) return;
    const eBuffer_Format kind = destination->Format();
    // The first two flags depend on the destination: one is set for a grow buffer or one of size
    // 0, the other for a wrap buffer. CreateWith passes false for both because its buffer already
    // has the right size.
    IBuffer::CopyMemoryToBuffer(destination, range.bytes, range.size, 0, range.size, int32_t(offset),
                                kind == eBuffer_Format_Grow || destination->Size() == 0, kind == eBuffer_Format_Wrap, false);
}

} // namespace

void RegisterBufferVertexFunctions()
{
    // The extended form takes two more arguments than this one, the first vertex and the count.
    Function_Add("buffer_create_from_vertex_buffer", F_CreateFromVertexBuffer, 3, true);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_CreateFromVertexBufferExt, 5, true);
    Function_Add("buffer_copy_from_vertex_buffer", F_CopyFromVertexBuffer, 5, true);
}
