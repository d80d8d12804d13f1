// The script value: 16 bytes holding a number, a string, an array, a struct
// or method, a pointer, an integer, a boolean, undefined, null or a typed
// reference. Variables, array elements, arguments, results and stack slots
// are all RValues.
#pragma once

#include <atomic>
#include <cstdint>
#if __has_include(<sys/single_threaded.h>)
#include <sys/single_threaded.h>
#endif

enum RValueKind : uint32_t {
    VALUE_REAL = 0,
    VALUE_STRING = 1,
    VALUE_ARRAY = 2,
    VALUE_PTR = 3,
    VALUE_VEC3 = 4,
    VALUE_UNDEFINED = 5,
    VALUE_OBJECT = 6,
    VALUE_INT32 = 7,
    VALUE_VEC4 = 8,
    VALUE_VEC44 = 9,
    VALUE_INT64 = 10,
    VALUE_ACCESSOR = 11,
    VALUE_NULL = 12,
    VALUE_BOOL = 13,
    VALUE_ITERATOR = 14,
    VALUE_REF = 15,
    VALUE_UNSET = 0x00FFFFFF,
};

constexpr uint32_t KIND_MASK = 0x00FFFFFF;
// String, array and struct own what they point at.
constexpr uint32_t OWNING_KINDS_MASK = (1u << VALUE_STRING) | (1u << VALUE_ARRAY) | (1u << VALUE_OBJECT);

// Property attribute bits of an object's variable cell.
constexpr uint32_t ERV_ENUMERABLE = 1;
constexpr uint32_t ERV_CONFIGURABLE = 2;
constexpr uint32_t ERV_WRITABLE = 4;
// On a ptr value: the value owns the pointed object.
constexpr uint32_t ERV_OWNED = 8;

template <typename T>
struct _RefThing;
struct RefDynamicArrayOfRValue;
class QXObjectBase;
class IBuffer;

struct RValue {
    union {
        double val;
        int32_t v32;
        int64_t v64;
        void* ptr;
        _RefThing<const char*>* pRefString;
        RefDynamicArrayOfRValue* pRefArray;
        QXObjectBase* pObj;
    };
    uint32_t flags;
    uint32_t kind;

    uint32_t Kind() const { return kind & KIND_MASK; }
    bool IsOwning() const { return ((1u << (kind & 31)) & OWNING_KINDS_MASK) != 0 && Kind() < 32; }

    // The value in the save format: the kind word, then by kind the number,
    // the text, the element count and elements, or the 64 payload bits.
    static void Serialise(const RValue* value, IBuffer* buffer);
    // Reads a value written by Serialise into value (whose old content is
    // not released). Bytes that end early or do not form a value give
    // undefined and false; nothing is read past the buffer's end.
    static bool DeSerialise(RValue* value, IBuffer* buffer);
};

static_assert(sizeof(RValue) == 16, "RValue is 16 bytes");

// Reference types of kind-15 values: category << 24 | item.
enum RefType : uint32_t {
    REFCAT_ASSET = 1,
    REFCAT_DATA_STRUCTURE = 2,
    REFCAT_RUNTIME_OBJECT = 4,
    REFCAT_HANDLE = 8,
};

// The reference types the runtime names most: category << 24 | item.
constexpr uint32_t REF_OBJECT = REFCAT_ASSET << 24 | 0;
constexpr uint32_t REF_SPRITE = REFCAT_ASSET << 24 | 1;
constexpr uint32_t REF_ROOM = REFCAT_ASSET << 24 | 3;
constexpr uint32_t REF_PATH = REFCAT_ASSET << 24 | 4;
constexpr uint32_t REF_SCRIPT = REFCAT_ASSET << 24 | 5;
constexpr uint32_t REF_FONT = REFCAT_ASSET << 24 | 6;
constexpr uint32_t REF_INSTANCE = REFCAT_RUNTIME_OBJECT << 24 | 1;
constexpr uint32_t REF_SURFACE = REFCAT_HANDLE << 24 | 4;
constexpr uint32_t REF_LAYER = REFCAT_HANDLE << 24 | 6;

// The reference-counted string record. Bit 31 of the length marks text
// that the record does not own.
template <>
struct _RefThing<const char*> {
    const char* m_thing;
    int32_t m_refCount;
    uint32_t m_size;
};
using RefString = _RefThing<const char*>;

// Base of objects that a ptr value can own (flags ERV_OWNED): releasing the
// value deletes the object. Store the OwnedPtrObject* (not a pointer to a
// derived class) as the payload.
class OwnedPtrObject {
public:
    virtual ~OwnedPtrObject() = default;
};

// Frees a string record whose last reference is gone: its owned text and
// the record.
void RefString_Free(RefString* record);

// Whether no second thread exists (nor ever has) in this process: a count
// that no other thread can reach needs no atomic operation. Where the
// system does not say, always false.
inline bool RefString_OneThread()
{
#if __has_include(<sys/single_threaded.h>)
    return __libc_single_threaded != 0;
#else
    return false;
#endif
}

// Drops one reference; the last one frees the record. Other threads release
// strings too, so with a second thread about the decrement is atomic: none
// of several concurrent releases is lost and exactly one frees the record.
// The only holder (count 1) is alone with the record and needs no atomic
// step. Taking a reference is a plain increment (the main thread's).
inline void RefString_Release(RefString* record)
{
    std::atomic_ref<int32_t> count(record->m_refCount);
    const int32_t seen = count.load(std::memory_order_acquire);
    if (seen == 1) {
        RefString_Free(record);
        return;
    }
    if (RefString_OneThread()) {
        count.store(seen - 1, std::memory_order_relaxed);
        return;
    }
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1) RefString_Free(record);
}

// Copying, assigning and releasing: only strings, arrays and structs need
// more than a bit copy. Release keeps the kind: a caller that keeps the cell
// sets a new kind.
// Takes the reference for an owning source whose flags and kind the caller
// has already copied into dest.
void ADDREF_RValue(RValue* dest, const RValue* src);
void ReleaseRValueSlow(RValue* value);
void AssignRValueSlow(RValue* dest, const RValue* src);

// Only strings, arrays and pointers can own anything: every other kind
// releases to nothing without a call; a string drops its reference here.
inline void RELEASE_RValue(RValue* value)
{
    const uint32_t k = value->Kind();
    if (k == VALUE_STRING) {
        if (value->pRefString) RefString_Release(value->pRefString);
        value->pRefString = nullptr;
    } else if (k == VALUE_ARRAY || k == VALUE_PTR) {
        ReleaseRValueSlow(value);
    }
}

// The one assignment of values: releases dest, copies src with a reference.
// Plain kinds on both sides copy as bits (undefined goes the long way: it
// may give the collector a hint about what dest held); a string copied into
// a cell that owns nothing takes its reference here.
inline void ASSIGN_RValue(RValue* dest, const RValue* src)
{
    if (!dest->IsOwning()) {
        if (!src->IsOwning() && src->Kind() != VALUE_UNDEFINED) {
            *dest = *src;
            return;
        }
        if (src->kind == VALUE_STRING) {
            *dest = *src;
            if (src->pRefString) ++src->pRefString->m_refCount;
            return;
        }
    }
    AssignRValueSlow(dest, src);
}

// Conversions; misuse is reported as a script error.
int32_t INT32_RValue(const RValue* value);
int64_t INT64_RValue(const RValue* value);
double REAL_RValue_Ex(const RValue* value);
bool BOOL_RValue(const RValue* value);
int64_t PTR_RValue(const RValue* value);
uint64_t HASH_RValue64(const RValue* value);

// A number, int32, int64, bool or string whose whole kind word is that
// kind (no container mark): copying it is copying its bits or taking a text
// reference, with no collector work. What built-ins' direct forms accept.
inline bool IsPlainOrText(const RValue& value)
{
    constexpr uint32_t kinds =
        1u << VALUE_REAL | 1u << VALUE_INT32 | 1u << VALUE_INT64 | 1u << VALUE_BOOL | 1u << VALUE_STRING;
    return value.kind < 32 && (kinds >> value.kind & 1) != 0;
}

inline void SetUndefined(RValue* v)
{
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}
inline void SetReal(RValue* v, double d)
{
    v->val = d;
    v->flags = 0;
    v->kind = VALUE_REAL;
}
inline void SetBool(RValue* v, bool b)
{
    v->val = b ? 1.0 : 0.0;
    v->flags = 0;
    v->kind = VALUE_BOOL;
}
inline void SetInt32(RValue* v, int32_t i)
{
    v->v64 = 0;
    v->v32 = i;
    v->flags = 0;
    v->kind = VALUE_INT32;
}
inline void SetInt64(RValue* v, int64_t i)
{
    v->v64 = i;
    v->flags = 0;
    v->kind = VALUE_INT64;
}
// A struct value: the object (null for a struct without one).
inline void SetObject(RValue* v, QXObjectBase* object)
{
    v->pObj = object;
    v->flags = 0;
    v->kind = VALUE_OBJECT;
}
// A reference value: index in the low word, reference type in the high word.
inline void SetRef(RValue* v, uint32_t refType, int32_t index)
{
    v->v64 = static_cast<int64_t>((static_cast<uint64_t>(refType) << 32) | static_cast<uint32_t>(index));
    v->flags = 0;
    v->kind = VALUE_REF;
}
