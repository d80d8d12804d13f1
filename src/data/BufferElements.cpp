/*
 * Forms string and text elements for FormBufferElement, which handles the number types inline.
 */
#include "data/BufferElements.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "buffer elements are stored in host order");

bool FormBufferTextElement(int32_t type, RValue* value, BufferElement* out)
{
    const char* text = QXGetString(value, 0);
    if (!text) return false;
    const size_t length = strlen(text) + (type == eBuffer_String ? 1 : 0);
    if (length > kBufferMaxSize) return false;
    // Nothing is copied: the element points into the value's text and is valid only while that
    // lives.
    out->data = reinterpret_cast<const uint8_t*>(text);
    out->size = uint32_t(length);
    return true;
}
