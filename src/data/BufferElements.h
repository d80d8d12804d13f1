// The bytes of one typed buffer element, and the value read back from them;
// shared by the typed accesses and the fills. Inline: every buffer_write and
// buffer_read of a number goes through them, and a number value converts
// here without a call (other kinds go to the argument readers).
#pragma once

#include <cstdint>
#include <cstring>

#include "core/HalfFloat.h"
#include "core/RValue.h"
#include "core/Saturate.h"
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
inline void Put(BufferElement* out, T value)
{
    memcpy(out->bytes, &value, sizeof value);
    out->data = out->bytes;
    out->size = sizeof value;
}

template <typename T>
inline T Get(const uint8_t* bytes)
{
    T value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

inline bool IsNumber(const RValue* value) { return value->kind == VALUE_REAL; }

// As QXGetInt32, QXGetUint32 and QXGetReal give them.
inline int32_t Int32Of(RValue* value)
{
    if (IsNumber(value)) return int32_t(uint32_t(uint64_t(TruncSaturated64(value->val))));
    return QXGetInt32(value, 0);
}

inline uint32_t Uint32Of(RValue* value)
{
    if (!IsNumber(value)) return QXGetUint32(value, 0);
    const double d = value->val;
    if (d < 0) return uint32_t(TruncSaturated32(d));
    if (!(d == d)) return 0;
    return d >= 4294967296.0 ? UINT32_MAX : uint32_t(d);
}

inline double RealOf(RValue* value) { return IsNumber(value) ? value->val : QXGetReal(value, 0); }

} // namespace buffer_elements

// The element's little-endian bytes; false for an unknown type, a value that
// gives no text or a text past the largest buffer.
inline bool FormBufferElement(int32_t type, RValue* value, BufferElement* out)
{
    using namespace buffer_elements;
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: Put(out, uint8_t(Int32Of(value))); return true;
    case eBuffer_U16: Put(out, uint16_t(Uint32Of(value))); return true;
    case eBuffer_S16: Put(out, uint16_t(Int32Of(value))); return true;
    case eBuffer_U32: Put(out, Uint32Of(value)); return true;
    case eBuffer_S32: Put(out, Int32Of(value)); return true;
    case eBuffer_F16: Put(out, FloatToHalf(float(RealOf(value)))); return true;
    case eBuffer_F32: Put(out, IsNumber(value) ? float(value->val) : QXGetFloat(value, 0)); return true;
    case eBuffer_F64: Put(out, RealOf(value)); return true;
    case eBuffer_Bool: Put(out, uint8_t((IsNumber(value) ? value->val > 0.5 : QXGetBool(value, 0)) ? 1 : 0)); return true;
    case eBuffer_U64: Put(out, IsNumber(value) ? TruncSaturated64(value->val) : INT64_RValue(value)); return true;
    case eBuffer_String:
    case eBuffer_Text: return FormBufferTextElement(type, value, out);
    default: return false;
    }
}

// The value of a number element (types 1-10 and 12) of the given bytes.
inline void ConvertBufferElement(int32_t type, const uint8_t* bytes, RValue* result)
{
    using namespace buffer_elements;
    RELEASE_RValue(result);
    switch (type) {
    case eBuffer_U8:
    case eBuffer_Bool: SetInt32(result, bytes[0]); break;
    case eBuffer_S8: SetInt32(result, int8_t(bytes[0])); break;
    case eBuffer_U16: SetInt32(result, Get<uint16_t>(bytes)); break;
    case eBuffer_S16: SetInt32(result, Get<int16_t>(bytes)); break;
    case eBuffer_U32: SetInt64(result, Get<uint32_t>(bytes)); break;
    case eBuffer_S32: SetInt32(result, Get<int32_t>(bytes)); break;
    case eBuffer_F16: SetReal(result, HalfToFloat(Get<uint16_t>(bytes))); break;
    case eBuffer_F32: SetReal(result, Get<float>(bytes)); break;
    case eBuffer_F64: SetReal(result, Get<double>(bytes)); break;
    case eBuffer_U64: SetInt64(result, Get<int64_t>(bytes)); break;
    default: SetReal(result, 0); break;
    }
}
