/*
 * Wraps one GL buffer object per VertexBuffer: Init notes the layout and makes the buffer,
 * UpdateFromBuffer fills it, and the GL is called only while the device is initialised.
 */
#include "gfx/VertexBuffer.h"

#include <GLES3/gl3.h>

#include "gfx/GraphicsDevice.h"
#include "gfx/VertexBatch.h"

VertexBuffer::~VertexBuffer() { Release(); }

void VertexBuffer::Release()
{
    // The buffer went with the context when the device closed.
    if (m_buffer != 0 && Graphics::Initialised()) glDeleteBuffers(1, &m_buffer);
    m_buffer = 0;
}

bool VertexBuffer::Init(int layout, int count, int flags)
{
    m_layout = layout;
    m_stride = Graphics_LayoutStride(layout);
    m_count = count;
    m_flags = flags;
    // A second Init on the same object drops its earlier buffer here, which glGenBuffers would
    // otherwise overwrite and leak.
    Release();
    if (Graphics::Initialised()) glGenBuffers(1, &m_buffer);
    return true;
}

void VertexBuffer::UpdateFromBuffer(const void* data, int bytes)
{
    if (m_buffer == 0 || !Graphics::Initialised()) return;
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer);
    glBufferData(GL_ARRAY_BUFFER, bytes, data, (m_flags & 2) ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}
