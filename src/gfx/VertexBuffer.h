// Vertices held in a GL buffer object rather than in the batch, drawn in
// place by Graphics::DrawArrayFromVB. Owned by whoever made them (frozen
// vertex buffers, cached shapes).
#pragma once

#include <cstdint>

class VertexBuffer {
public:
    VertexBuffer() = default;
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    // A new GL buffer for count vertices of the layout (a built-in stride or
    // a vertex-format id); flag 2 marks contents that change often. An
    // unknown format is reported and taken as one byte a vertex.
    bool Init(int layout, int count, int flags);
    // Uploads the bytes; nothing without a GL buffer.
    void UpdateFromBuffer(const void* data, int bytes);
    bool IsValid() const { return m_buffer != 0; }

    int layout() const { return m_layout; }
    int stride() const { return m_stride; }
    int count() const { return m_count; }
    uint32_t name() const { return m_buffer; }

private:
    void Release();

    int m_layout = 0;
    int m_stride = 0;
    int m_count = 0;
    int m_flags = 0;
    uint32_t m_buffer = 0;
};

namespace Graphics {
// Draws count vertices of the buffer from the byte offset, after what is
// batched; nothing for no vertices or a buffer without GL storage.
void DrawArrayFromVB(int prim, int count, int offset, int layout, void* texture, VertexBuffer* buffer);
} // namespace Graphics
