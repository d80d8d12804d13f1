/*
 * Holds the slow half of value assignment and release, and the conversions from a value to a
 * number, bool, pointer or hash. The header's inline functions settle plain kinds and simple
 * string copies and pass the rest here. AssignRValueSlow releases the old content, copies flags
 * and kind, then lets ADDREF_RValue take the new reference. Conversions switch on the masked kind,
 * parse text and report misuse through QXError; the array and object steps go through
 * core/RValueContainers.h.
 */
#include "core/RValue.h"

#include <cmath>
#include <cstdlib>

#include "core/Array.h"
#include "core/Crc32.h"
#include "core/Error.h"
#include "core/NumberParse.h"
#include "core/RValueContainers.h"
#include "core/RefString.h"
#include "core/Saturate.h"

namespace {

// A string value may have no record; the null this gives makes the numeric conversions answer 0,
// and BOOL_RValue false, without an error.
const char* StringText(const RValue* value) { return value->pRefString ? value->pRefString->m_thing : nullptr; }

// False for a null object as well as for one that is no instance, so the integer and real
// conversions end in their incorrect-type error.
bool InstanceId(const RValue* value, int32_t* id) { return value->pObj && ValueObject_InstanceId(value->pObj, id); }

}

void ReleaseRValueSlow(RValue* value)
{
    switch (value->Kind()) {
    case VALUE_STRING:
        if (value->pRefString) RefString_Release(value->pRefString);
        // Cleared because the cell keeps its string kind: a second release of it then finds
        // nothing to drop.
        value->pRefString = nullptr;
        break;
    case VALUE_ARRAY:
        if (value->pRefArray) ValueArray_Release(value->pRefArray);
        break;
    case VALUE_PTR:
        // An element reference carries flagBitPattern in its flags, which
        // may happen to include the owned bit: it owns nothing.
        if ((value->flags & ERV_OWNED) && value->flags != flagBitPattern && value->ptr)
            delete static_cast<OwnedPtrObject*>(value->ptr);
        break;
    default:
        break;
    }
}

// Writes only the payload, and only for the three owning kinds; for any other kind dest's payload
// stays as it was.
void ADDREF_RValue(RValue* dest, const RValue* src)
{
    switch (src->Kind()) {
    case VALUE_STRING:
        if (src->pRefString) ++src->pRefString->m_refCount;
        dest->pRefString = src->pRefString;
        break;
    case VALUE_OBJECT:
        dest->pObj = src->pObj;
        if (src->pObj) ValueObject_AddRef(src->pObj);
        break;
    case VALUE_ARRAY:
        dest->pRefArray = src->pRefArray;
        if (src->pRefArray) ValueArray_AddRef(src->pRefArray);
        break;
    default:
        break;
    }
}

void AssignRValueSlow(RValue* dest, const RValue* src)
{
    // Without this, a string with count 1 would be freed by the release below before its new
    // reference was taken.
    if (dest == src) return;
    uint32_t oldKind = dest->Kind();
    // Kind and payload are saved first, since the lines below overwrite both and the hint at the
    // end still needs them.
    void* oldPayload = dest->ptr;
    // Two cells sharing one string record are fine here: the count is at least 2, drops to 1 and
    // returns to 2 in ADDREF_RValue.
    if (dest->IsOwning()) RELEASE_RValue(dest);
    dest->flags = src->flags;
    dest->kind = src->kind;
    if (src->IsOwning()) {
        ADDREF_RValue(dest, src);
        return;
    }
    // Only overwriting with undefined gives the hint; replacing an array or object with a number
    // does not.
    if (src->Kind() == VALUE_UNDEFINED && oldPayload) {
        if (oldKind == VALUE_ARRAY)
            ValueArray_CollectHint(static_cast<RefDynamicArrayOfRValue*>(oldPayload));
        else if (oldKind == VALUE_OBJECT || oldKind == VALUE_ACCESSOR)
            ValueObject_CollectHint(static_cast<QXObjectBase*>(oldPayload));
    }
    dest->v64 = src->v64;
}

int32_t INT32_RValue(const RValue* value)
{
    int32_t id = 0;
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return TruncSaturated32(value->val);
    case VALUE_STRING: {
        const char* text = StringText(value);
        if (!text) return 0;
        int32_t result = 0;
        if (tryParseInt32(text, result)) return result;
        QXError("unable to convert string \"%s\" to integer", text);
        return 0;
    }
    case VALUE_ARRAY:
        QXError("I32 argument is array");
        return 0;
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_INT32:
    case VALUE_REF:
        // Keeps the low 32 bits, so the int64 4294967301 (2^32 + 5) gives 5. For a reference the
        // low word is its index: SetRef(REF_SPRITE, 7) gives 7.
        return static_cast<int32_t>(value->v64);
    case VALUE_UNDEFINED:
        QXError("I32 argument is undefined");
        return 0;
    case VALUE_OBJECT:
        if (InstanceId(value, &id)) return id;
        break;
    case VALUE_UNSET:
        QXError("I32 argument is unset");
        return 0;
    default:
        break;
    }
    // Reached by kinds without a case of their own, such as null, and by objects that have no
    // instance id.
    QXError("I32 argument incorrect type %d", static_cast<int>(value->Kind()));
    return 0;
}

int64_t INT64_RValue(const RValue* value)
{
    int32_t id = 0;
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return TruncSaturated64(value->val);
    case VALUE_STRING: {
        const char* text = StringText(value);
        if (!text) return 0;
        int64_t result = 0;
        if (tryParseInt64(text, result)) return result;
        QXError("unable to convert string \"%s\" to int64", text);
        return 0;
    }
    case VALUE_ARRAY:
        QXError("INT64 argument is array");
        return 0;
    case VALUE_PTR:
    case VALUE_INT64:
        return value->v64;
    case VALUE_UNDEFINED:
        QXError("I64 argument is undefined");
        return 0;
    case VALUE_OBJECT:
        if (InstanceId(value, &id)) return id;
        break;
    case VALUE_INT32:
    case VALUE_REF:
        // Only the low word counts: it is sign-extended, and a reference's type in the high word
        // is dropped.
        return static_cast<int32_t>(value->v64);
    case VALUE_UNSET:
        QXError("I64 argument is unset");
        return 0;
    default:
        break;
    }
    QXError("I64 argument incorrect type %d", static_cast<int>(value->Kind()));
    return 0;
}

double REAL_RValue_Ex(const RValue* value)
{
    int32_t id = 0;
    const char* kindName = "unknown";
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return value->val;
    case VALUE_STRING: {
        const char* text = StringText(value);
        if (!text) return 0;
        double result = 0;
        if (tryParseDouble(text, result)) return result;
        QXError("unable to convert string \"%s\" to number", text);
        return 0;
    }
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<int32_t>(value->v64);
    case VALUE_INT64:
        // Rounds beyond 2^53, where a double no longer holds every integer: 9007199254740993
        // becomes 9007199254740992.
        return static_cast<double>(value->v64);
    case VALUE_OBJECT:
        if (InstanceId(value, &id)) return id;
        // Reached only without an instance id; the name serves the error text below, and a null
        // object is reported as a struct.
        kindName = value->pObj && ValueObject_IsMethod(value->pObj) ? "method" : "struct";
        break;
    case VALUE_UNSET:
        QXError("REAL argument is unset");
        return 0;
    case VALUE_ARRAY: kindName = "array"; break;
    case VALUE_PTR: kindName = "ptr"; break;
    case VALUE_VEC3: kindName = "vec3"; break;
    case VALUE_UNDEFINED: kindName = "undefined"; break;
    case VALUE_VEC4: kindName = "vec4"; break;
    case VALUE_VEC44: kindName = "vec44"; break;
    case VALUE_ACCESSOR: kindName = "accessor"; break;
    case VALUE_NULL: kindName = "null"; break;
    case VALUE_ITERATOR: kindName = "iterator"; break;
    default: break;
    }
    QXError("REAL argument incorrect type %s", kindName);
    return 0;
}

bool BOOL_RValue(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // The threshold is one half, not zero: 0.5, negative numbers and NaN are false, 0.6 is
        // true.
        return value->val > 0.5;
    case VALUE_STRING: {
        const char* text = StringText(value);
        if (!text) return false;
        bool result = false;
        if (tryParseBool(text, result)) return result;
        QXError("unable to convert string \"%s\" to bool", text);
        return false;
    }
    case VALUE_UNDEFINED:
        // Undefined is plainly false here, whereas the integer, real and pointer conversions
        // report it as an error.
        return false;
    case VALUE_ARRAY:
        QXError("bool argument is array");
        return false;
    case VALUE_PTR:
    case VALUE_OBJECT:
        return value->ptr != nullptr;
    case VALUE_INT32:
    case VALUE_REF:
        // Positive, not merely nonzero: -1 is false, and so is a reference whose index is 0.
        return static_cast<int32_t>(value->v64) > 0;
    case VALUE_INT64:
        return value->v64 > 0;
    case VALUE_UNSET:
        QXError("bool argument is unset");
        return false;
    default:
        QXError("bool argument incorrect type %d", static_cast<int>(value->Kind()));
        return false;
    }
}

int64_t PTR_RValue(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return TruncSaturated64(value->val);
    case VALUE_STRING: {
        const char* text = StringText(value);
        // Text is read as hexadecimal, with or without 0x, up to the first character that does not
        // fit: "1F" gives 31, and text without digits gives 0 with no error.
        return text ? strtoll(text, nullptr, 16) : 0;
    }
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_INT64:
        return value->v64;
    case VALUE_INT32:
    case VALUE_REF:
        return static_cast<int32_t>(value->v64);
    case VALUE_UNDEFINED:
        QXError("PTR argument is undefined");
        return 0;
    case VALUE_UNSET:
        QXError("PTR argument is unset");
        return 0;
    default:
        QXError("PTR argument incorrect type %d", static_cast<int>(value->Kind()));
        return 0;
    }
}

uint64_t HASH_RValue64(const RValue* value)
{
    switch (value->Kind()) {
    case VALUE_STRING:
        // Hashes the text rather than the record's address, so equal strings in separate records
        // get the same hash.
        return value->pRefString ? CalcCRC_string(value->pRefString->m_thing) : 0;
    case VALUE_UNDEFINED:
        // A fixed value, so payload bits left in an undefined cell cannot change the hash.
        return 1;
    case VALUE_INT32:
        // Reads just the 32-bit member and sign-extends it, so int32 -1 hashes like int64 -1
        // whatever the upper half of the payload holds.
        return static_cast<uint64_t>(static_cast<int64_t>(value->v32));
    case VALUE_UNSET:
        QXError("HASH argument is unset");
        return static_cast<uint64_t>(value->v64);
    default:
        // The raw payload bits: arrays and objects hash by address, and real 1.0 hashes
        // differently from int32 1.
        return static_cast<uint64_t>(value->v64);
    }
}
