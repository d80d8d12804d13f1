// Vertex buffers that game code fills vertex by vertex in one of its vertex
// formats, then draws through the batch or, once frozen, straight from a GL
// buffer. Game code names them by their slot in the table.
#pragma once

#include <cstdint>

class VertexBuffer;
struct VertexFormat;

struct Buffer_Vertex {
    uint8_t* data = nullptr;          // null once frozen
    uint32_t capacity = 0;            // bytes allocated for data
    uint32_t write_position = 0;      // the vertex being written; after vertex_end, the bytes in use
    int32_t element_counter = 0;
    int32_t elements_per_vertex = 0;
    uint32_t written_mask = 0;        // element bits written in the current vertex
    uint32_t vertex_bytes = 0;        // fast writing: bytes written in the current vertex
    int32_t vertex_count = 0;         // complete vertices
    bool frozen = false;
    int32_t writing_format = -1;      // while a vertex_begin is open
    int32_t committed_format = -1;    // the format of the content
    VertexBuffer* gpu_buffer = nullptr;

    // The bytes the complete vertices take, never past the allocation.
    uint32_t UsedBytes(uint32_t stride) const;
};

constexpr uint32_t kVertexBufferRefType = 0x8000002;
constexpr uint32_t kVertexFormatRefType = 0x8000003;
constexpr uint32_t kVertexBufferDefaultSize = 32768;
constexpr uint32_t kVertexBufferMinimumSize = 256;

extern Buffer_Vertex** g_VertexBuffers;
extern int32_t g_VertexBufferCount;
// Which writers game code's vertex functions use: the checked ones validate
// every call against the format; the fast ones (release mode) store the
// bytes in sequence.
extern bool g_VertexWritersChecked;

// The buffer of a slot, or null.
Buffer_Vertex* GetBufferVertex(int slot);
// A new empty buffer of that capacity in the first free slot; its slot.
int AllocBufferVertex(int capacity);
// Frees the buffer of the slot; false when the slot holds none.
bool FreeBufferVertex(int slot);
// Live buffers; the highest slot in use (-1 for none) and the table's size.
int CountVertexBuffers(int& highest, int& slots);
// The device is going: every GL buffer goes with it (the frozen mark stays).
void InvalidateFrozenVBs();
// Shut-down: every buffer and the table freed.
void FINALIZE_VertexBuffers();

// Opens the buffer for writing in the format; earlier content is dropped.
void VertexBuffer_Begin(Buffer_Vertex* buffer, const VertexFormat* format);
// Closes it; false while a vertex is part written.
bool VertexBuffer_End(Buffer_Vertex* buffer);

enum class VertexWriteStatus { Ok, NoFormat, NotInFormat, AlreadyWritten };

// Stores one element of the current vertex: the first element of the type
// (and of the usage, unless usage is 0) not yet written in this vertex. The
// buffer must be open and not frozen. Usage-based writers that skip an
// earlier element log the out-of-order warning with their name.
VertexWriteStatus VertexBuffer_WriteElement(Buffer_Vertex* buffer, int32_t usage, int32_t type, const void* bytes,
                                            const char* writer);

// The unchecked writer: stores size bytes at the write position and moves on,
// so elements must come in the format's order and types. An element that
// would run past the end of the open format's vertex is refused (false,
// nothing written); a completed vertex is padded to the format's stride.
bool VertexBuffer_WriteFast(Buffer_Vertex* buffer, const void* bytes, uint32_t size);

// Moves the vertices into a GL buffer; 0 when frozen, -1 when the device
// cannot hold them (the buffer stays in memory).
int VertexBuffer_Freeze(Buffer_Vertex* buffer);

// Where a texture argument's value leads: -1 none, an existing texture id
// or a registered texture-page entry. False for anything else.
bool VertexBuffer_TextureFromValue(int64_t value, void** texture);

// Draws count vertices (negative: to the end) from the first one as the
// primitive type. A list whose count leaves a part primitive is refused with
// a console line, so later vertices of the batch stay in step.
void QXQBL_Vertex_Submit(int slot, int prim, void* texture, int first, int64_t count);
