#include "data/BufferElements.h"

#include <bit>
#include <cstring>

#include "core/HalfFloat.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "vm/ArgumentReaders.h"

static_assert(std::endian::native == std::endian::little, "buffer elements are stored in host order");

namespace {

template <typename T>
void Put(BufferElement* out, T value)
{
    memcpy(out->bytes, &value, sizeof value);
    out->data = out->bytes;
    out->size = sizeof value;
}

template <typename T>
T Get(const uint8_t* bytes)
{
    T value;
    memcpy(&value, bytes, sizeof value);
    return value;
}

} // namespace

bool FormBufferElement(int32_t type, RValue* value, BufferElement* out)
{
    switch (type) {
    case eBuffer_U8:
    case eBuffer_S8: Put(out, uint8_t(QXGetInt32(value, 0))); return true;
    case eBuffer_U16: Put(out, uint16_t(QXGetUint32(value, 0))); return true;
    case eBuffer_S16: Put(out, uint16_t(QXGetInt32(value, 0))); return true;
    case eBuffer_U32: Put(out, QXGetUint32(value, 0)); return true;
    case eBuffer_S32: Put(out, QXGetInt32(value, 0)); return true;
    case eBuffer_F16: Put(out, FloatToHalf(float(QXGetReal(value, 0)))); return true;
    case eBuffer_F32: Put(out, QXGetFloat(value, 0)); return true;
    case eBuffer_F64: Put(out, QXGetReal(value, 0)); return true;
    case eBuffer_Bool: Put(out, uint8_t(QXGetBool(value, 0) ? 1 : 0)); return true;
    case eBuffer_U64: Put(out, INT64_RValue(value)); return true;
    case eBuffer_String:
    case eBuffer_Text: {
        const char* text = QXGetString(value, 0);
        if (!text) return false;
        const size_t length = strlen(text) + (type == eBuffer_String ? 1 : 0);
        if (length > kBufferMaxSize) return false;
        out->data = reinterpret_cast<const uint8_t*>(text);
        out->size = uint32_t(length);
        return true;
    }
    default: return false;
    }
}

void ConvertBufferElement(int32_t type, const uint8_t* bytes, RValue* result)
{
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
