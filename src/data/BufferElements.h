// The bytes of one typed buffer element, and the value read back from them;
// shared by the typed accesses and the fills.
#pragma once

#include <cstdint>

struct RValue;

struct BufferElement {
    uint8_t bytes[8];
    const uint8_t* data;  // bytes, or a text's own characters
    uint32_t size;
};

// The element's little-endian bytes; false for an unknown type, a value that
// gives no text or a text past the largest buffer.
bool FormBufferElement(int32_t type, RValue* value, BufferElement* out);
// The value of a number element (types 1-10 and 12) of the given bytes.
void ConvertBufferElement(int32_t type, const uint8_t* bytes, RValue* result);
