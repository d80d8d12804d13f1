#include "data/DsText.h"

#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/HexDigit.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"

namespace {

// Each element needs at least its 4-byte kind word, so no honest count
// exceeds the bytes left divided by 4.
bool CountFits(const DsStream& stream, int32_t n) { return n >= 0 && static_cast<size_t>(n) <= stream.Remaining() / 4; }

bool ReadArray(RValue& value, DsStream& stream, int mode, int32_t n);

// A flat array of n elements read in mode.
bool ReadFlat(RValue& value, DsStream& stream, int mode, int32_t n)
{
    if (!CountFits(stream, n)) return false;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    value.pRefArray = array;
    value.flags = 0;
    value.kind = VALUE_ARRAY;
    if (n > 0) {
        array->m_pItems = static_cast<RValue*>(
            MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
        array->m_capacity = n;
        for (int32_t i = 0; i < n; ++i) SetUndefined(&array->m_pItems[i]);
        array->m_length = n;
    }
    PushContextStack(array->m_pHolder);
    bool ok = true;
    for (int32_t i = 0; i < n && ok; ++i) ok = ReadValue(array->m_pItems[i], stream, mode);
    if (fGarbageCollection) PopContextStack(1);
    return ok;
}

// Two-dimensional layout: n rows, each a count and its elements.
bool ReadArray(RValue& value, DsStream& stream, int mode, int32_t n)
{
    if (!CountFits(stream, n)) return false;
    RefDynamicArrayOfRValue* outer = ARRAY_RefAlloc();
    value.pRefArray = outer;
    value.flags = 0;
    value.kind = VALUE_ARRAY;
    if (n > 0) {
        outer->m_pItems = static_cast<RValue*>(
            MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
        outer->m_capacity = n;
        for (int32_t i = 0; i < n; ++i) SetUndefined(&outer->m_pItems[i]);
        outer->m_length = n;
    }
    PushContextStack(outer->m_pHolder);
    bool ok = true;
    for (int32_t r = 0; r < n && ok; ++r) {
        int32_t count = 0;
        ok = stream.ReadI32(&count) && ReadFlat(outer->m_pItems[r], stream, mode, count);
    }
    if (fGarbageCollection) PopContextStack(1);
    return ok;
}

} // namespace

void DsStream::WriteI32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void DsStream::WriteI64(int64_t v)
{
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) m_bytes.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void DsStream::WriteF64(double v)
{
    int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteI64(bits);
}

void DsStream::WriteString(const char* text, uint32_t length)
{
    WriteI32(static_cast<int32_t>(length));
    if (length) m_bytes.insert(m_bytes.end(), text, text + length);
}

bool DsStream::Take(void* out, size_t n)
{
    if (Remaining() < n) {
        std::memset(out, 0, n);
        m_pos = m_bytes.size();
        return false;
    }
    std::memcpy(out, m_bytes.data() + m_pos, n);
    m_pos += n;
    return true;
}

bool DsStream::ReadI32(int32_t* v)
{
    uint8_t b[4];
    const bool ok = Take(b, 4);
    *v = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24);
    return ok;
}

bool DsStream::ReadI64(int64_t* v)
{
    uint8_t b[8];
    const bool ok = Take(b, 8);
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i) u = u << 8 | b[i];
    *v = static_cast<int64_t>(u);
    return ok;
}

bool DsStream::ReadF64(double* v)
{
    int64_t bits;
    const bool ok = ReadI64(&bits);
    std::memcpy(v, &bits, sizeof bits);
    return ok;
}

bool DsStream::ReadString(RValue* out)
{
    int32_t length = 0;
    if (!ReadI32(&length) || length < 0 || static_cast<size_t>(length) > Remaining()) return false;
    char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(length) + 1, __FILE__, __LINE__, false));
    std::memcpy(text, m_bytes.data() + m_pos, static_cast<size_t>(length));
    text[length] = 0;
    m_pos += static_cast<size_t>(length);
    out->pRefString = RefString_Adopt(text, static_cast<uint32_t>(length));
    out->flags = 0;
    out->kind = VALUE_STRING;
    return true;
}

char* DsStream::ToHex() const
{
    static const char kDigits[] = "0123456789ABCDEF";
    char* text = static_cast<char*>(MemoryManager::Alloc(m_bytes.size() * 2 + 1, __FILE__, __LINE__, false));
    for (size_t i = 0; i < m_bytes.size(); ++i) {
        text[2 * i] = kDigits[m_bytes[i] >> 4];
        text[2 * i + 1] = kDigits[m_bytes[i] & 15];
    }
    text[m_bytes.size() * 2] = 0;
    return text;
}

DsStream DsStream::FromHex(const char* text)
{
    DsStream stream;
    if (!text) return stream;
    for (; text[0] && text[1]; text += 2) {
        const int hi = HexDigit(text[0]);
        const int lo = HexDigit(text[1]);
        if (hi < 0 || lo < 0) break;
        stream.m_bytes.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return stream;
}

DsReadMode DsModeForVersion(int32_t version, int32_t currentVersion, bool legacy)
{
    if (legacy) return DS_READ_LEGACY;
    if (version == currentVersion - 2) return DS_READ_V1;
    if (version == currentVersion - 1) return DS_READ_V2;
    return DS_READ_CURRENT;
}

void WriteValue(DsStream& stream, RValue& value)
{
    const uint32_t kind = value.Kind();
    stream.WriteI32(static_cast<int32_t>(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: stream.WriteF64(value.val); break;
    case VALUE_STRING:
        if (value.pRefString && value.pRefString->m_thing)
            stream.WriteString(value.pRefString->m_thing, RefString_Length(value.pRefString));
        else stream.WriteString(nullptr, 0);
        break;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value.pRefArray;
        const int32_t n = array ? array->m_length : 0;
        stream.WriteI32(n);
        for (int32_t i = 0; i < n; ++i) WriteValue(stream, array->m_pItems[i]);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: stream.WriteI64(value.v64); break;
    case VALUE_UNDEFINED: break;
    case VALUE_INT32: stream.WriteI32(value.v32); break;
    default: ReleaseConsoleOutput("Attempting to WriteValue for unsupported type %d\n", value.kind); break;
    }
}

bool ReadValue(RValue& value, DsStream& stream, int mode)
{
    RELEASE_RValue(&value);
    SetUndefined(&value);
    int32_t kindWord = 0;
    if (!stream.ReadI32(&kindWord)) return false;
    const auto kind = static_cast<uint32_t>(kindWord);
    // Marks would let outside text claim other containers.
    if (kind & ~KIND_MASK) return false;

    if (mode == DS_READ_LEGACY) {
        double number = 0;
        if (!stream.ReadF64(&number)) return false;
        RValue text;
        if (!stream.ReadString(&text)) return false;
        if (kind == VALUE_STRING) {
            value = text;
        } else {
            RELEASE_RValue(&text);
            SetReal(&value, number);
        }
        return true;
    }

    if (mode == DS_READ_V1) {
        switch (kind) {
        case VALUE_REAL: {
            double d = 0;
            if (!stream.ReadF64(&d)) return false;
            SetReal(&value, d);
            return true;
        }
        case VALUE_STRING: return stream.ReadString(&value);
        case VALUE_ARRAY: {
            int32_t n = 0;
            return stream.ReadI32(&n) && ReadArray(value, stream, mode, n);
        }
        default:
            // Kept as the kind with a zero payload only where that is a
            // harmless value; pointer-carrying kinds stay undefined.
            if (kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF ||
                kind == VALUE_PTR || kind == VALUE_NULL)
                value.kind = kind;
            return true;
        }
    }

    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: {
        double d = 0;
        if (!stream.ReadF64(&d)) return false;
        value.val = d;
        value.kind = kind;
        return true;
    }
    case VALUE_INT32: {
        int32_t i = 0;
        if (!stream.ReadI32(&i)) return false;
        SetInt32(&value, i);
        return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: {
        int64_t i = 0;
        if (!stream.ReadI64(&i)) return false;
        value.v64 = i;
        value.kind = kind;
        return true;
    }
    case VALUE_UNDEFINED: return true;
    case VALUE_STRING: return stream.ReadString(&value);
    case VALUE_ARRAY: {
        int32_t n = 0;
        if (!stream.ReadI32(&n)) return false;
        if (mode == DS_READ_V2 && n != 1) return ReadArray(value, stream, mode, n);
        if (mode == DS_READ_V2 && !stream.ReadI32(&n)) return false;
        return ReadFlat(value, stream, mode, n);
    }
    default:
        ReleaseConsoleOutput("Attempting to ReadValue for unsupported type %d\n", static_cast<int>(kind));
        return true;
    }
}

void DsReportDamaged(const char* function)
{
    QXError("%s :: the data is damaged (it ends early or claims more than it holds)", function);
}

void DsSetTextResult(RValue& result, char* text)
{
    RELEASE_RValue(&result);
    result.pRefString = RefString_Adopt(text, static_cast<uint32_t>(std::strlen(text)));
    result.flags = 0;
    result.kind = VALUE_STRING;
}
