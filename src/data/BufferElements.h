// The bytes of one typed buffer element from any script value; shared by the
// typed accesses, the pokes and the fills. A number value converts inline
// (StoreRealElement in data/Buffer.h), other kinds through the argument
// readers.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/RValue.h"
#include "data/Buffer.h"
#include "vm/ArgumentReaders.h"

struct BufferElement {
    uint8_t bytes[8];
    const uint8_t* data;  // bytes, or a text's own characters
    uint32_t size;
};

// A string or text element: the value's text, with its zero for a string.
bool FormBufferTextElement(int32_t type, RValue* value, BufferElement* out);

namespace buffer_elements {

template <typename T>
inline void Store(uint8_t* at, T value)
{
    memcpy(at, &value, sizeof value);
}

inline bool IsNumber(const RValue* value) { return value->kind == VALUE_REAL; }

// As QXGetInt32 gives it.
inline int32_t Int32Of(RValue* value)
{
    if (IsNumber(value)) return int32_t(uint32_t(uint64_t(TruncSaturated64(value->val))));
    return QXGetInt32(value, 0);
}

} // namespace buffer_elements

// Stores the little-endian bytes of a number element (types 1-10 and 12,
// IBuffer::SizeOf(type) of them) at at; other types store nothing.
inline void StoreNumberElement(int32_t type, RValue* value, uint8_t* at)
{
    using buffer_elements::Store;
    if (buffer_elements::IsNumber(value)) return StoreRealElement(type, value->val, at);
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: *at = uint8_t(QXGetInt32(value, 0)); break;
    case eBuffer_U16: Store(at, uint16_t(QXGetUint32(value, 0))); break;
    case eBuffer_S16: Store(at, uint16_t(QXGetInt32(value, 0))); break;
    case eBuffer_U32: Store(at, QXGetUint32(value, 0)); break;
    case eBuffer_S32: Store(at, QXGetInt32(value, 0)); break;
    case eBuffer_F16: Store(at, FloatToHalf(float(QXGetReal(value, 0)))); break;
    case eBuffer_F32: Store(at, QXGetFloat(value, 0)); break;
    case eBuffer_F64: Store(at, QXGetReal(value, 0)); break;
    case eBuffer_Bool: *at = QXGetBool(value, 0) ? 1 : 0; break;
    case eBuffer_U64: Store(at, INT64_RValue(value)); break;
    default: break;
    }
}

// The element's little-endian bytes; false for an unknown type, a value that
// gives no text or a text past the largest buffer.
inline bool FormBufferElement(int32_t type, RValue* value, BufferElement* out)
{
    if (type == eBuffer_String || type == eBuffer_Text) return FormBufferTextElement(type, value, out);
    const int32_t size = IBuffer::SizeOf(type);
    if (size == 0) return false;
    StoreNumberElement(type, value, out->bytes);
    out->data = out->bytes;
    out->size = uint32_t(size);
    return true;
}
