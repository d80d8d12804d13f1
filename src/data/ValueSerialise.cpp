// The save format of a value: the kind word (u32), then by kind the double
// (f64), the text (zero-terminated), the element count (s32) and each
// element, the 64 payload bits (u64) or the int32 (s32); other kinds write
// nothing more.
#include <vector>

#include "core/Array.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/Buffer.h"

namespace {

// The arrays being written, innermost first.
struct ArrayPath {
    const RefDynamicArrayOfRValue* record;
    const ArrayPath* outer;
};

bool OnPath(const ArrayPath* path, const RefDynamicArrayOfRValue* record)
{
    for (; path; path = path->outer)
        if (path->record == record) return true;
    return false;
}

void WriteValue(const RValue* value, IBuffer* buffer, const ArrayPath* path)
{
    buffer->WriteU32(value->kind);
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        buffer->WriteF64(value->val);
        break;
    case VALUE_STRING:
        buffer->Write(value->pRefString ? value->pRefString->m_thing : nullptr);
        break;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* record = value->pRefArray;
        // An array inside itself is written as empty there: the format has
        // no way to refer back, and following it would never end.
        if (!record || OnPath(path, record)) {
            buffer->WriteS32(0);
            break;
        }
        int32_t count = Array_GetLength(record);
        buffer->WriteS32(count);
        ArrayPath inner{record, path};
        for (int32_t i = 0; i < count; ++i) WriteValue(Array_GetEntry(record, i), buffer, &inner);
        break;
    }
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        buffer->WriteU64(static_cast<uint64_t>(value->v64));
        break;
    case VALUE_INT32:
        buffer->WriteS32(value->v32);
        break;
    default:
        break;
    }
}

// An array whose elements are still to be read.
struct OpenArray {
    RefDynamicArrayOfRValue* record;
    int32_t next;
};

// Reads one value; an array's elements are left to the caller through open.
// On failure the value is undefined.
bool ReadValue(RValue* value, IBuffer* buffer, std::vector<OpenArray>& open)
{
    value->v64 = 0;
    // Flags do not travel: read data must not mark a pointer as owned.
    value->flags = 0;
    int32_t kind = 0;
    bool ok = buffer->ReadS32(&kind);
    value->kind = static_cast<uint32_t>(kind);
    if (ok) {
        switch (value->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
            ok = buffer->ReadF64(&value->val);
            break;
        case VALUE_STRING: {
            uint32_t length = 0;
            char* text = buffer->ReadTerminatedString(&length);
            ok = text != nullptr;
            if (ok) value->pRefString = RefString_Adopt(text, length);
            break;
        }
        case VALUE_ARRAY: {
            int32_t count = 0;
            // Every element takes at least its 4-byte kind word, so a count
            // the bytes left cannot hold is refused before anything is made.
            ok = buffer->ReadS32(&count) && count >= 0 && static_cast<size_t>(count) <= buffer->BytesLeft() / 4;
            if (!ok) break;
            RefDynamicArrayOfRValue* record = ARRAY_RefAlloc();
            record->m_length = count;
            record->m_capacity = count;
            if (count > 0) {
                MemoryManager::SetLength(reinterpret_cast<void**>(&record->m_pItems), sizeof(RValue) * static_cast<uint64_t>(count),
                                         __FILE__, __LINE__);
                open.push_back({record, 0});
            }
            value->pRefArray = record;
            break;
        }
        case VALUE_PTR:
        case VALUE_INT64:
        case VALUE_REF: {
            uint64_t bits = 0;
            ok = buffer->ReadU64(&bits);
            value->v64 = static_cast<int64_t>(bits);
            break;
        }
        case VALUE_INT32:
            ok = buffer->ReadS32(&value->v32);
            break;
        default:
            break;
        }
    }
    if (!ok) SetUndefined(value);
    return ok;
}

}

void RValue::Serialise(const RValue* value, IBuffer* buffer) { WriteValue(value, buffer, nullptr); }

bool RValue::DeSerialise(RValue* value, IBuffer* buffer)
{
    // Nested arrays are read with an explicit list rather than recursion, so
    // deeply nested data cannot exhaust the stack.
    std::vector<OpenArray> open;
    bool ok = ReadValue(value, buffer, open);
    while (ok && !open.empty()) {
        OpenArray& top = open.back();
        if (top.next == top.record->m_length) {
            open.pop_back();
            continue;
        }
        RValue* element = Array_GetEntry(top.record, top.next++);
        ok = ReadValue(element, buffer, open);
    }
    if (!ok) {
        RELEASE_RValue(value);
        SetUndefined(value);
    }
    return ok;
}
