// Script arrays: the array record that array values point at, copy-on-write
// between owners, and the indexed read and write paths used by the
// interpreter, the variable layer and the array built-ins.
//
// A record lives inside a collected holder object (GCArrayThing), so arrays
// die by the collector; the values that share a record count their
// references only while copy-on-write is on.
#pragma once

#include <cstdint>

struct RValue;
class QXObjectBase;
class GCArrayThing;

// Record flag bits.
constexpr uint32_t ARRAY_FLAG_IMMUTABLE = 1;     // writes are refused
constexpr uint32_t ARRAY_FLAG_GROW_BY_HALF = 2;  // capacity grows by 3/2, not to the exact index

// The index that means "the variable itself, no element".
constexpr int32_t ARRAY_INDEX_NO_INDEX = INT32_MIN;
// As a count to CopyRefArrayAndUnref: the whole source.
constexpr int32_t ARRAY_COPY_ALL = 0x7FFFFFFF;

// A new record is all zero.
struct RefDynamicArrayOfRValue {
    GCArrayThing* m_pHolder;  // the collected object that owns this record
    RValue* m_pItems;         // m_capacity values from MemoryManager; null when empty
    int64_t m_owner;          // CurrentArrayOwner that adopted the record; 0 = none yet
    int32_t m_refCount;       // array values pointing here (only while copy-on-write is on)
    uint32_t m_flags;         // ARRAY_FLAG_*
    int32_t m_length;         // indices 0 .. m_length - 1 are valid
    int32_t m_capacity;       // elements allocated
};

// Array reference counting and copy-on-write are on (the game options can
// switch them off; then every value sharing a record sees every write).
extern bool fCopyOnWriteEnabled;
// The owner in whose name arrays are being written; the interpreter sets it.
extern int64_t CurrentArrayOwner;
// Flags word of an element reference; start-up takes it from the clock.
extern uint32_t flagBitPattern;
// Gives element references a new stamp made from seed; references stamped
// before are no longer followed. The stamp always has a bit above the
// attribute and owned bits, the only ones a plain value's flags word holds,
// so that no pointer a game holds (pointer_null, a property cell) passes
// for an element reference.
void SetElementReferenceStamp(uint32_t seed);
// Parent for the collector barrier of arrays that GET_RValue creates; the
// global object when null.
extern QXObjectBase* pGetRValueContainer;
// Holder of the array whose element a preparing GET_RValue handed out last;
// null after a plain element read. The interpreter's write barrier reads it.
extern QXObjectBase* pArraySetContainer;

// The last element access that missed its array; the interpreter reports it.
extern bool fIndexOutOfRange;
extern int32_t nIndexOutOfRange1;  // the index
extern int32_t nIndexOutOfRange2;  // 0
extern int32_t nMaxIndexRange1;    // the array's length (0 when it was no array)
extern int32_t nMaxIndexRange2;    // -1

// An element reference: a ptr value whose flags word is flagBitPattern and
// whose payload is the address of an element. Valid until the element block
// moves.
bool IsArrayElementReference(const RValue* value);

// A new empty record with its holder (count 1 and no owner under copy-on-write).
RefDynamicArrayOfRValue* ARRAY_RefAlloc();
// Turns an element of array that is not an array into a new empty array
// (what it held is released); an array element stays as it is.
void Array_MakeElementAnArray(RefDynamicArrayOfRValue* array, RValue* element);
// A copy of count elements from first (ARRAY_COPY_ALL: the source's length)
// owned by owner; drops one reference from the source. Null for a null source.
RefDynamicArrayOfRValue* CopyRefArrayAndUnref(RefDynamicArrayOfRValue* source, int64_t owner, int32_t first, int32_t count);

// Reads var (index ARRAY_INDEX_NO_INDEX) or its element index into result.
// prepare: hand out an element reference for a nested write, turning the
// variable and the element into arrays as needed; grow (with prepare):
// extend the array to the index. False on a miss (recorded above; result is
// the number 0).
bool GET_RValue(RValue* result, RValue* var, QXObjectBase* self, int32_t index, bool prepare, bool grow);
// Copies v into result, or runs v's getter when v is a native accessor property.
void GET_RValue_Property(RValue* result, RValue* v, QXObjectBase* self, int32_t index);
// Writes value into var, or into its element index (making var an array).
void SET_RValue(RValue* var, RValue* value, QXObjectBase* self, int32_t index);
// Writes value into element index of the array value, growing it.
void SET_RValue_Array(RValue* array, RValue* value, QXObjectBase* self, int32_t index);
// Writes values[0 .. count) after the last element of an array that is not
// immutable, as SET_RValue_Array at length + count - 1 down to length would
// (the last value first): the storage grows once, by the same rule, and
// each value is copied into its slot. The caller keeps length + count in
// range.
void Array_Append(RefDynamicArrayOfRValue* array, RValue* values, int32_t count);
// Assigns value to var, or runs var's setter when var is a native accessor property.
void SET_RValue_Property(RValue* var, RValue* value, QXObjectBase* self, int32_t index);
// The address of element index of an array value, or null.
RValue* ARRAY_RVAL_RValue(RValue* value, int32_t index);

int32_t Array_GetLength(const RefDynamicArrayOfRValue* array);
// No bounds check: callers check the index.
RValue* Array_GetEntry(RefDynamicArrayOfRValue* array, int32_t index);
