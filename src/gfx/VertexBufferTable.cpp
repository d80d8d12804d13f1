/*
 * Game-filled vertex buffers live in a growable table of slots. VertexBuffer_Begin opens one in a
 * format, the two writers append elements to its store, and VertexBuffer_End turns the writing
 * format into the committed one that drawing and freezing use. QXQBL_Vertex_Submit then copies the
 * vertices into the shared batch, or draws a frozen buffer from its GL buffer after a flush that
 * keeps the draw order. Buffers hold format ids rather than pointers, so the format is looked up
 * again at each write, freeze and draw.
 */
#include "gfx/VertexBufferTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"
#include "gfx/VertexBuffer.h"
#include "gfx/VertexFormat.h"

Buffer_Vertex** g_VertexBuffers = nullptr;
bool g_VertexWritersChecked = true;
// The table's size, free slots included; a null entry is a free slot.
int32_t g_VertexBufferCount = 0;

namespace {

// Grows the store to hold at least need bytes, by half its size and one
// vertex more, so a buffer filled vertex by vertex moves O(log n) times.
bool Reserve(Buffer_Vertex* b, uint64_t need, uint32_t stride)
{
    if (b->capacity >= need) return true;
    // With a stride of 24, an empty store grows to 24 bytes, then to 24 + 12 + 24 = 60, then to 60
    // + 30 + 24 = 114.
    uint64_t grown = uint64_t(b->capacity) + b->capacity / 2 + stride;
    if (grown < need) grown = need;
    // Capacity stays within a signed 32-bit int, which VertexBuffer_Freeze counts on when it
    // passes the byte count as an int.
    if (grown > 0x7FFFFFFF) return false;
    // A failed realloc leaves the old block alive, so the result is tested before it replaces
    // b->data and the vertices already written survive.
    auto* data = static_cast<uint8_t*>(std::realloc(b->data, size_t(grown)));
    if (!data) return false;
    b->data = data;
    b->capacity = uint32_t(grown);
    return true;
}

// Vertices a primitive of the list kinds is made of; 0 for the others.
int ListPrimitiveSize(int prim)
{
    switch (prim) {
    case PT_POINTLIST: return 1;
    case PT_LINELIST: return 2;
    case PT_TRIANGLELIST: return 3;
    default: return 0;
    }
}

void DrawThroughBatch(const Buffer_Vertex* b, int prim, void* texture, int format, uint32_t stride, int first,
                      int count)
{
    const int maxSpace = Graphics::GetMaxDynamicVertexSpace(), maxCount = Graphics::GetMaxDynamicVertexCount();
    const uint8_t* from = b->data + size_t(first) * stride;
    // Both tests are strict: a draw that just reaches either limit goes on to the splitting below.
    if (int64_t(count) * stride < maxSpace && count < maxCount) {
        std::memcpy(Graphics::AllocVerts(prim, texture, format, count), from, size_t(count) * stride);
        return;
    }
    const int unit = ListPrimitiveSize(prim);
    // Strips and fans share vertices between neighbouring triangles, so cutting one into separate
    // draws would lose triangles at the cut; it is refused instead.
    if (unit == 0) {
        DebugConsoleOutput("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    // The largest run that fits, rounded down to whole primitives: room for 1000 vertices gives
    // 999 for a triangle list, so no triangle is cut between two pieces.
    const int piece = std::min(maxSpace / int(stride), maxCount) / unit * unit;
    for (int done = 0; done < count;) {
        const int n = std::min(piece, count - done);
        std::memcpy(Graphics::AllocVerts(prim, texture, format, n), from + size_t(done) * stride, size_t(n) * stride);
        done += n;
    }
}

} // namespace

uint32_t Buffer_Vertex::UsedBytes(uint32_t stride) const
{
    // The product is taken in 64 bits so it cannot wrap before it is capped. A negative count is
    // taken as none, and a frozen buffer gives 0 because its capacity is 0.
    const uint64_t bytes = uint64_t(vertex_count < 0 ? 0 : vertex_count) * stride;
    return uint32_t(std::min<uint64_t>(bytes, std::min(write_position, capacity)));
}

Buffer_Vertex* GetBufferVertex(int slot)
{
    if (slot < 0 || slot >= g_VertexBufferCount || !g_VertexBuffers) return nullptr;
    return g_VertexBuffers[slot];
}

int AllocBufferVertex(int capacity)
{
    // A count without a table would send the slot search below through a null pointer.
    if (g_VertexBufferCount > 0 && !g_VertexBuffers) {
        DebugConsoleOutput("g_VertexBufferCount set without g_VertexBuffers\n");
        g_VertexBufferCount = 0;
    }
    int slot = 0;
    while (slot < g_VertexBufferCount && g_VertexBuffers[slot]) ++slot;
    if (slot == g_VertexBufferCount) {
        // The table starts at 32 slots and doubles when full. Slot numbers survive the move;
        // pointers into the old table do not.
        const int grown = g_VertexBufferCount == 0 ? 32 : g_VertexBufferCount * 2;
        auto** table = static_cast<Buffer_Vertex**>(std::realloc(g_VertexBuffers, sizeof(Buffer_Vertex*) * size_t(grown)));
        if (!table) return -1;
        // realloc leaves the added entries undefined, and the slot search takes any non-null entry
        // for a live buffer.
        std::fill(table + g_VertexBufferCount, table + grown, nullptr);
        g_VertexBuffers = table;
        g_VertexBufferCount = grown;
    }
    auto* b = new Buffer_Vertex();
    // With no capacity the data stays null, and the first write allocates it through Reserve.
    if (capacity > 0) {
        b->data = static_cast<uint8_t*>(std::calloc(size_t(capacity), 1));
        if (!b->data) {
            delete b;
            return -1;
        }
        b->capacity = uint32_t(capacity);
    }
    g_VertexBuffers[slot] = b;
    return slot;
}

// Frees both stores a buffer can have, memory and GL. The slot turns null, so a later
// AllocBufferVertex can hand the same number out for another buffer.
bool FreeBufferVertex(int slot)
{
    Buffer_Vertex* b = GetBufferVertex(slot);
    if (!b) return false;
    std::free(b->data);
    delete b->gpu_buffer;
    delete b;
    g_VertexBuffers[slot] = nullptr;
    return true;
}

int CountVertexBuffers(int& highest, int& slots)
{
    int live = 0;
    highest = -1;
    for (int i = 0; i < g_VertexBufferCount && g_VertexBuffers; ++i) {
        if (!g_VertexBuffers[i]) continue;
        ++live;
        highest = i;
    }
    slots = g_VertexBufferCount;
    return live;
}

void InvalidateFrozenVBs()
{
    for (int i = 0; i < g_VertexBufferCount && g_VertexBuffers; ++i) {
        if (!g_VertexBuffers[i]) continue;
        delete g_VertexBuffers[i]->gpu_buffer;
        g_VertexBuffers[i]->gpu_buffer = nullptr;
    }
}

// Resets the count along with the table, so a later AllocBufferVertex starts afresh at 32 slots.
void FINALIZE_VertexBuffers()
{
    for (int i = 0; i < g_VertexBufferCount && g_VertexBuffers; ++i) FreeBufferVertex(i);
    std::free(g_VertexBuffers);
    g_VertexBuffers = nullptr;
    g_VertexBufferCount = 0;
}

// The store and its capacity are kept, so refilling a buffer allocates only when it outgrows its
// earlier size.
void VertexBuffer_Begin(Buffer_Vertex* b, const VertexFormat* format)
{
    b->writing_format = format->id;
    b->write_position = 0;
    b->written_mask = 0;
    b->vertex_count = 0;
    b->element_counter = 0;
    b->vertex_bytes = 0;
    b->elements_per_vertex = format->element_count;
}

bool VertexBuffer_End(Buffer_Vertex* b)
{
    // A refused close changes nothing: the buffer stays open and the missing elements can still be
    // written.
    if (b->written_mask != 0) return false;
    b->committed_format = b->writing_format;
    b->writing_format = -1;
    return true;
}

VertexWriteStatus VertexBuffer_WriteElement(Buffer_Vertex* b, int32_t usage, int32_t type, const void* bytes,
                                            const char* writer)
{
    // Looked up by id on every write: a format deleted while the buffer is
    // open is refused rather than read after it was freed.
    const VertexFormat* format = GetVertexFormat(b->writing_format);
    if (!format) return VertexWriteStatus::NoFormat;
    // Room for the whole vertex is made at its first element, so the later ones can be stored at
    // their offsets in any order. Failure to grow is also returned as NoFormat.
    if (b->written_mask == 0 && !Reserve(b, uint64_t(b->write_position) + format->stride, format->stride))
        return VertexWriteStatus::NoFormat;
    const VertexElement* element = nullptr;
    bool seen = false;
    for (int32_t i = 0; i < format->element_count; ++i) {
        const VertexElement& e = format->elements[i];
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        seen = true;
        // Passing over written elements lets repeated calls fill equal ones in turn: with two
        // FLOAT2 texture coordinates, the first call takes the first and the second call the
        // other.
        if (b->written_mask & e.bit) continue;
        element = &e;
        break;
    }
    if (!element) return seen ? VertexWriteStatus::AlreadyWritten : VertexWriteStatus::NotInFormat;
    b->written_mask |= element->bit;
    if (usage != 0) {
        // Bits rise in declaration order, so the lower ones belong to earlier elements. With bits
        // 1, 2 and 4, writing 4 after only 1 warns about 2; the data still lands at its own
        // offset.
        for (uint32_t bit = 1; bit < element->bit; bit <<= 1) {
            if ((format->full_mask & bit) && !(b->written_mask & bit))
                DebugConsoleOutput("warning - %s - vertex buffer is being filled out of order, should be filled in same "
                                   "order as format declaration\n",
                                   writer);
        }
    }
    std::memcpy(b->data + b->write_position + element->offset, bytes, size_t(VertexFormat::GetTypeSize(type)));
    // Three elements with bits 1, 2 and 4 complete the vertex at mask 7, whatever order they came
    // in. Only then does the write position move, by a whole stride.
    if (b->written_mask == format->full_mask) {
        b->write_position += format->stride;
        b->written_mask = 0;
        ++b->vertex_count;
    }
    return VertexWriteStatus::Ok;
}

bool VertexBuffer_WriteFast(Buffer_Vertex* b, const void* bytes, uint32_t size)
{
    const VertexFormat* format = GetVertexFormat(b->writing_format);
    if (!format || b->vertex_bytes + size > format->stride) return false;
    // Here write_position moves inside the vertex, so its start is worked back: at 60 with 12
    // bytes written and a stride of 24, the vertex began at 48 and the next begins at 72.
    const uint32_t vertexStart = b->write_position - b->vertex_bytes;
    if (!Reserve(b, uint64_t(vertexStart) + format->stride, format->stride)) return false;
    std::memcpy(b->data + b->write_position, bytes, size);
    b->write_position += size;
    b->vertex_bytes += size;
    // The number of calls, not of bytes, ends a vertex, so each call must carry exactly one
    // element.
    if (++b->element_counter >= b->elements_per_vertex) {
        // Elements smaller than the format's leave a gap: zeros, and the
        // next vertex starts a whole stride on.
        std::memset(b->data + b->write_position, 0, format->stride - b->vertex_bytes);
        b->write_position = vertexStart + format->stride;
        b->element_counter = 0;
        b->vertex_bytes = 0;
        ++b->vertex_count;
    }
    return true;
}

int VertexBuffer_Freeze(Buffer_Vertex* b)
{
    const VertexFormat* format = GetVertexFormat(b->committed_format);
    if (!Graphics::Initialised() || !format) return -1;
    auto* gpu = new VertexBuffer();
    gpu->Init(b->committed_format, b->vertex_count, 0);
    if (!gpu->IsValid()) {
        delete gpu;
        return -1;
    }
    gpu->UpdateFromBuffer(b->data, int(b->UsedBytes(format->stride)));
    delete b->gpu_buffer;
    b->gpu_buffer = gpu;
    b->frozen = true;
    // The memory copy goes only after the upload; the early returns above leave it and any earlier
    // GL buffer untouched.
    std::free(b->data);
    b->data = nullptr;
    // Cleared with the pointer, since UsedBytes and Reserve take capacity as proof that data has
    // that much room.
    b->capacity = 0;
    return 0;
}

bool VertexBuffer_TextureFromValue(int64_t value, void** texture)
{
    *texture = nullptr;
    if (value == -1) return true;
    // Values below the texture count are ids; anything else is treated as the address of a page
    // entry.
    if (value >= 0 && value < GR_Texture_Count()) {
        if (!GR_Texture_Exists(int(value), false, false, false, true)) return false;
        RTexture* t = GR_Texture_Get(int(value), false, false, false, true);
        *texture = t ? t->texture : nullptr;
        return t != nullptr;
    }
    const auto* entry = reinterpret_cast<const QXTPageEntry*>(static_cast<uintptr_t>(value));
    // The registration check must come before entry->tp is read, because the value may not point
    // at an entry at all.
    if (!TPE_IsRegistered(entry)) return false;
    RTexture* t = GR_Texture_Get(entry->tp, false, false, false, true);
    if (!t) return false;
    *texture = t->texture;
    return true;
}

void QXQBL_Vertex_Submit(int slot, int prim, void* texture, int first, int64_t count)
{
    Buffer_Vertex* b = GetBufferVertex(slot);
    if (!b) {
        DebugConsoleOutput("Vertex Submit being passed an invalid buffer index\n");
        return;
    }
    if (first < 0) return;
    const int64_t available = int64_t(b->vertex_count) - first;
    // With 10 vertices and first 4, 6 are available: a count of -1 or 8 draws 6, a count of 3
    // draws 3. A first of 12 makes available -2, and nothing is drawn.
    const int64_t n = count < 0 || first + count > b->vertex_count ? available : count;
    if (n < 1) return;
    const VertexFormat* format = GetVertexFormat(b->committed_format);
    if (!format) {
        DebugConsoleOutput("vertex_submit: vertex format invalid\n");
        return;
    }
    // A format built without elements has stride 0, which would divide by zero below.
    if (format->stride == 0) return;
    const int unit = ListPrimitiveSize(prim);
    if (unit > 1 && n % unit != 0) {
        // The batch would pair the stray vertices with the next draw's.
        DebugConsoleOutput("vertex_submit: %lld vertices do not make whole primitives of type %d\n",
                           static_cast<long long>(n), prim);
        return;
    }
    if (b->frozen) {
        if (b->gpu_buffer && !b->gpu_buffer->IsValid()) {
            delete b->gpu_buffer;
            b->gpu_buffer = nullptr;
        }
        // Its vertices went with the device that held them.
        if (!b->gpu_buffer) return;
        Graphics::Flush();
        Graphics::DrawArrayFromVB(prim, int(n), int(first * int64_t(format->stride)), b->committed_format, texture,
                                  b->gpu_buffer);
        return;
    }
    // Only what was written is read, whatever the count says.
    const int64_t whole = b->UsedBytes(format->stride) / format->stride;
    // A range reaching past the written vertices is dropped whole, not shortened.
    if (first + n > whole) return;
    DrawThroughBatch(b, prim, texture, b->committed_format, format->stride, first, int(n));
}
