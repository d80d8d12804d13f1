// The save format of a value: the kind word (u32), then by kind the double
// (f64), the text (zero-terminated), the element count (s32) and each
// element, the 64 payload bits (u64) or the int32 (s32). A struct writes its
// variable count (s32) and each variable as slot (s32) and value; a count
// of -1 stands for an object that cannot be written (a method, an instance,
// a struct inside itself) and reads back as undefined. Other kinds write
// nothing more.
#include <vector>

#include "core/Array.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/Buffer.h"
#include "vm/StructRuntime.h"

namespace {

// The arrays and structs being written, innermost first.
struct ArrayPath {
    const void* record;
    const ArrayPath* outer;
};

bool OnPath(const ArrayPath* path, const void* record)
{
    for (; path; path = path->outer)
        if (path->record == record) return true;
    return false;
}

void WriteValue(const RValue* value, IBuffer* buffer, const ArrayPath* path)
{
    // An address means nothing to another run, and a load refuses data that
    // claims to hold one: it is written as undefined.
    if (value->Kind() == VALUE_PTR) {
        buffer->WriteU32(VALUE_UNDEFINED);
        return;
    }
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
    case VALUE_INT64:
    case VALUE_REF:
        buffer->WriteU64(static_cast<uint64_t>(value->v64));
        break;
    case VALUE_INT32:
        buffer->WriteS32(value->v32);
        break;
    case VALUE_OBJECT: {
        QXObjectBase* object = value->pObj;
        if (!object || object->m_kind != OBJECT_KIND_STRUCT || OnPath(path, object)) {
            buffer->WriteS32(-1);
            break;
        }
        // The slots first, then each own cell: the map is not walked while
        // values are written.
        std::vector<int> slots;
        if (object->m_pVars)
            for (const auto& element : *object->m_pVars) slots.push_back(element.k);
        buffer->WriteS32(int32_t(slots.size()));
        ArrayPath inner{object, path};
        for (int slot : slots) {
            buffer->WriteS32(slot);
            RValue unset;
            unset.v64 = 0;
            unset.flags = 0;
            unset.kind = VALUE_UNDEFINED;
            const RValue* cell = object->InternalReadQXVar(slot);
            WriteValue(cell ? cell : &unset, buffer, &inner);
        }
        break;
    }
    default:
        break;
    }
}

// An array whose elements, or a struct whose variables, are still to be read.
struct OpenArray {
    RefDynamicArrayOfRValue* record;
    QXObjectBase* object;
    int32_t next;
    int32_t count;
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
                open.push_back({record, nullptr, 0, count});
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
        case VALUE_OBJECT: {
            int32_t count = 0;
            // A variable takes at least its slot and its kind word.
            ok = buffer->ReadS32(&count) && count >= -1 && (count == -1 || size_t(count) <= buffer->BytesLeft() / 8);
            if (!ok) break;
            if (count == -1) {
                // No address may come back from data: the object is gone.
                SetUndefined(value);
                break;
            }
            QXObjectBase* object = JS_NewPlainStruct(value);
            if (count > 0) open.push_back({nullptr, object, 0, count});
            break;
        }
        case VALUE_ACCESSOR:
            SetUndefined(value);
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
        if (top.next == top.count) {
            open.pop_back();
            continue;
        }
        ++top.next;
        if (top.record) {
            RValue* element = Array_GetEntry(top.record, top.next - 1);
            ok = ReadValue(element, buffer, open);
            continue;
        }
        int32_t slot = -1;
        ok = buffer->ReadS32(&slot) && slot >= 0;
        if (!ok) break;
        RValue* cell = top.object->InternalGetQXVar(slot);
        RELEASE_RValue(cell);
        ok = ReadValue(cell, buffer, open);
    }
    if (!ok) {
        RELEASE_RValue(value);
        SetUndefined(value);
    }
    return ok;
}
