// Makes script values for tests and releases what they own afterwards. The
// values handed out are borrowed: copy them with ASSIGN_RValue to own one.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <string>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ValueText.h"
#include "vm/StringResult.h"

// Offers one small maker for each kind of script value, so tests need not fill in RValue fields by
// hand. Strings and arrays own counted records, so Str and Arr also put them in a list that
// TearDown releases; the other makers register nothing. A derived fixture that overrides TearDown
// must call this one, or those records are never released.
class ValueFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (RValue& v : m_kept) RELEASE_RValue(&v);
        // Tests may change these two globals, so they are put back for the next one.
        fCopyOnWriteEnabled = true;
        CurrentArrayOwner = 0;
    }

    static RValue Num(double d)
    {
        RValue v;
        SetReal(&v, d);
        return v;
    }
    static RValue Bool(bool b)
    {
        RValue v;
        SetBool(&v, b);
        return v;
    }
    static RValue I32(int32_t i)
    {
        RValue v;
        SetInt32(&v, i);
        return v;
    }
    static RValue I64(int64_t i)
    {
        RValue v;
        SetInt64(&v, i);
        return v;
    }
    static RValue Ref(uint32_t type, int32_t index)
    {
        RValue v;
        SetRef(&v, type, index);
        return v;
    }
    static RValue Ptr(void* p)
    {
        RValue v;
        v.ptr = p;
        v.flags = 0;
        v.kind = VALUE_PTR;
        return v;
    }
    static RValue Undefined()
    {
        RValue v;
        SetUndefined(&v);
        return v;
    }
    // Clears the whole 64-bit payload first, so a kind that holds a pointer starts out null.
    static RValue OfKind(uint32_t kind)
    {
        RValue v;
        v.v64 = 0;
        v.flags = 0;
        v.kind = kind;
        return v;
    }
    static RValue Object(QXObjectBase* object)
    {
        RValue v = OfKind(VALUE_OBJECT);
        v.pObj = object;
        return v;
    }

    RValue Str(const char* text)
    {
        RValue v = Undefined();
        QXCreateString(&v, text);
        return Keep(v);
    }
    // A string value with no record at all.
    static RValue NoRecordString() { return OfKind(VALUE_STRING); }

    RValue Arr(std::initializer_list<RValue> items)
    {
        RValue v = OfKind(VALUE_ARRAY);
        v.pRefArray = ARRAY_RefAlloc();
        int32_t i = 0;
        for (const RValue& item : items) SET_RValue_Array(&v, const_cast<RValue*>(&item), nullptr, i++);
        return Keep(v);
    }
    // Appends item to the array value (which may be the array itself).
    static void Push(RValue& array, const RValue& item)
    {
        // A copy of its own, because item may refer to the array value or to an element in the
        // storage being changed.
        RValue copy = item;
        SET_RValue_Array(&array, &copy, nullptr, Array_GetLength(array.pRefArray));
    }

    // Not kept: TearDown does not free the object.
    static RValue Struct() { return Object(QXObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT)); }

    // The references a string record or array record counts; -1 for other kinds.
    static int32_t Refs(const RValue& v)
    {
        if (v.Kind() == VALUE_STRING && v.pRefString) return v.pRefString->m_refCount;
        if (v.Kind() == VALUE_ARRAY && v.pRefArray) return v.pRefArray->m_refCount;
        // Also the answer for a string or array value whose record is null.
        return -1;
    }

    static std::string TextOf(const RValue& v)
    {
        int capacity = 16;
        char* start = static_cast<char*>(MemoryManager::Alloc(capacity, __FILE__, __LINE__, true));
        char* cursor = start;
        // Takes the addresses of all three so that it can move the buffer when 16 bytes are too
        // few. The length and the Free below must therefore use start as it is after the call.
        STRING_RValue(&cursor, &start, &capacity, &v);
        std::string text(start, cursor - start);
        MemoryManager::Free(start);
        return text;
    }

private:
    RValue Keep(const RValue& v)
    {
        m_kept.push_back(v);
        return v;
    }
    std::deque<RValue> m_kept;
};
