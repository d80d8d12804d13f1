/*
 * Turns script values into a binary stream and back, and the stream into text and back, for the
 * containers' write and read functions. DsOpenText decodes the text and picks a read mode from its
 * version; ReadValue then reads one value at a time in that mode, going through ReadFlat and
 * ReadArray for arrays, which call it again for their elements. The DsRead helpers check the bytes
 * left before each read, and a false result travels up through all these calls, so damaged text
 * ends the reading early.
 */
#include "data/DsText.h"

#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/GCArrayThing.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/Stream.h"

namespace {

// Each element needs at least its 4-byte kind word, so no honest count
// exceeds the bytes left divided by 4.
bool CountFits(const CStream& stream, int32_t n) { return n >= 0 && n <= DsRemaining(stream) / 4; }

bool ReadArray(RValue& value, CStream& stream, int mode, int32_t n);

// A flat array of n elements read in mode.
bool ReadFlat(RValue& value, CStream& stream, int mode, int32_t n)
{
    // Checked before allocating, so a damaged count cannot ask for a huge block: with 40 bytes
    // left, at most 10 elements are accepted.
    if (!CountFits(stream, n)) return false;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // Attached to value before the elements are read, so that after a failure the partial array
    // can still be released through value. The old content is not released here, so value must
    // hold nothing that needs it on entry.
    value.pRefArray = array;
    value.flags = 0;
    value.kind = VALUE_ARRAY;
    if (n > 0) {
        array->m_pItems = static_cast<RValue*>(
            MemoryManager::Alloc(sizeof(RValue) * static_cast<uint64_t>(n), __FILE__, __LINE__, true));
        array->m_capacity = n;
        // ReadValue releases its target before filling it, and a failed read leaves later elements
        // untouched, so each one must hold a valid value beforehand.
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
bool ReadArray(RValue& value, CStream& stream, int mode, int32_t n)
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
    // Each row becomes an array of its own: with n 2, the sequence 2, a, b, 1, c gives an outer
    // array of two, holding [a, b] and [c].
    for (int32_t r = 0; r < n && ok; ++r) {
        int32_t count = 0;
        ok = DsReadI32(stream, &count) && ReadFlat(outer->m_pItems[r], stream, mode, count);
    }
    if (fGarbageCollection) PopContextStack(1);
    return ok;
}

} // namespace

int64_t DsRemaining(const CStream& stream)
{
    return stream.GetPosition() < stream.GetSize() ? stream.GetSize() - stream.GetPosition() : 0;
}

bool DsReadI32(CStream& stream, int32_t* v)
{
    // A short stream gives 0 and does not move the position, so a caller that ignores the result,
    // as DsOpenText does, still has a defined value.
    const bool ok = DsRemaining(stream) >= 4;
    *v = ok ? stream.ReadInteger() : 0;
    return ok;
}

bool DsReadI64(CStream& stream, int64_t* v)
{
    const bool ok = DsRemaining(stream) >= 8;
    *v = ok ? stream.ReadInteger64() : 0;
    return ok;
}

bool DsReadF64(CStream& stream, double* v)
{
    const bool ok = DsRemaining(stream) >= 8;
    *v = ok ? stream.ReadReal() : 0;
    return ok;
}

bool DsReadString(CStream& stream, RValue* out)
{
    int32_t length = 0;
    if (!DsReadI32(stream, &length) || length < 0 || length > DsRemaining(stream)) return false;
    // The length is widened to 64 bits before the terminator's byte is added, so the largest int32
    // length cannot overflow. A length of 0 is valid and gives an empty string.
    char* text = static_cast<char*>(MemoryManager::Alloc(static_cast<uint64_t>(length) + 1, __FILE__, __LINE__, false));
    stream.ReadBuffer(text, length);
    text[length] = 0;
    out->pRefString = RefString_Adopt(text, static_cast<uint32_t>(length));
    out->flags = 0;
    out->kind = VALUE_STRING;
    return true;
}

void DsWriteString(CStream& stream, const char* text, uint32_t length)
{
    stream.WriteInteger(static_cast<int32_t>(length));
    if (length) stream.Write(text, static_cast<int>(length));
}

char* DsStreamText(const CStream& stream)
{
    char* text = nullptr;
    stream.ConvertToString(&text);
    if (!text) text = static_cast<char*>(MemoryManager::Alloc(1, __FILE__, __LINE__, true));
    return text;
}

bool DsOpenText(CStream& stream, const char* text, int32_t currentVersion, bool legacy, DsReadMode* mode)
{
    stream.ConvertFromString(text);
    int32_t version = 0;
    DsReadI32(stream, &version);
    // Three versions are accepted: for a currentVersion of 10, 8 reads as V1, 9 as V2 and 10 as
    // current. The legacy flag overrides that choice but not the range check, and mode is left
    // unset when the text is refused.
    if (version < currentVersion - 2 || version > currentVersion) return false;
    *mode = legacy                            ? DS_READ_LEGACY
            : version == currentVersion - 2 ? DS_READ_V1
            : version == currentVersion - 1 ? DS_READ_V2
                                            : DS_READ_CURRENT;
    return true;
}

void WriteValue(CStream& stream, RValue& value)
{
    const uint32_t kind = value.Kind();
    stream.WriteInteger(static_cast<int32_t>(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: stream.WriteReal(value.val); break;
    case VALUE_STRING:
        if (value.pRefString && value.pRefString->m_thing)
            DsWriteString(stream, value.pRefString->m_thing, RefString_Length(value.pRefString));
        else DsWriteString(stream, nullptr, 0);
        break;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = value.pRefArray;
        const int32_t n = array ? array->m_length : 0;
        stream.WriteInteger(n);
        for (int32_t i = 0; i < n; ++i) WriteValue(stream, array->m_pItems[i]);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: stream.WriteInteger64(value.v64); break;
    case VALUE_UNDEFINED: break;
    case VALUE_INT32: stream.WriteInteger(value.v32); break;
    // Only the kind word has been written at this point. ReadValue's current mode likewise takes
    // no payload for an unsupported kind, so the values after it stay in step.
    default: ReleaseConsoleOutput("Attempting to WriteValue for unsupported type %d\n", value.kind); break;
    }
}

bool ReadValue(RValue& value, CStream& stream, int mode)
{
    RELEASE_RValue(&value);
    SetUndefined(&value);
    int32_t kindWord = 0;
    if (!DsReadI32(stream, &kindWord)) return false;
    const auto kind = static_cast<uint32_t>(kindWord);
    // Marks would let outside text claim other containers.
    if (kind & ~KIND_MASK) return false;

    if (mode == DS_READ_LEGACY) {
        double number = 0;
        // A legacy entry carries both a number and a string whatever its kind, so both are read to
        // reach the next entry, and the kind then decides which one is kept.
        if (!DsReadF64(stream, &number)) return false;
        RValue text;
        if (!DsReadString(stream, &text)) return false;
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
            if (!DsReadF64(stream, &d)) return false;
            SetReal(&value, d);
            return true;
        }
        case VALUE_STRING: return DsReadString(stream, &value);
        case VALUE_ARRAY: {
            int32_t n = 0;
            return DsReadI32(stream, &n) && ReadArray(value, stream, mode, n);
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
        if (!DsReadF64(stream, &d)) return false;
        // Set by hand rather than through SetReal, so that a bool keeps its own kind.
        value.val = d;
        value.kind = kind;
        return true;
    }
    case VALUE_INT32: {
        int32_t i = 0;
        if (!DsReadI32(stream, &i)) return false;
        SetInt32(&value, i);
        return true;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF: {
        int64_t i = 0;
        if (!DsReadI64(stream, &i)) return false;
        value.v64 = i;
        value.kind = kind;
        return true;
    }
    case VALUE_UNDEFINED: return true;
    case VALUE_STRING: return DsReadString(stream, &value);
    case VALUE_ARRAY: {
        int32_t n = 0;
        if (!DsReadI32(stream, &n)) return false;
        // In V2 the first count is the number of rows, and a single row is flattened: 1, 3 and
        // three elements give a plain array of three, while a first count of 2 gives an array of
        // two arrays. In current mode the first count is already the number of elements.
        if (mode == DS_READ_V2 && n != 1) return ReadArray(value, stream, mode, n);
        if (mode == DS_READ_V2 && !DsReadI32(stream, &n)) return false;
        return ReadFlat(value, stream, mode, n);
    }
    default:
        ReleaseConsoleOutput("Attempting to ReadValue for unsupported type %d\n", static_cast<int>(kind));
        return true;
    }
}

void DsReportRefusedText(const char* function)
{
    ReleaseConsoleOutput("%s :: the text is not this container's or is damaged; the container is unchanged\n",
                         function);
}

void DsSetTextResult(RValue& result, char* text)
{
    // Released before pRefString is overwritten, or the old value's reference would be lost. The
    // length comes from strlen, so text must be non-null and end in a zero byte.
    RELEASE_RValue(&result);
    result.pRefString = RefString_Adopt(text, static_cast<uint32_t>(std::strlen(text)));
    result.flags = 0;
    result.kind = VALUE_STRING;
}
