// Element read and write built-ins, their two-dimensional and increment
// forms, and the hidden accessors compiled code calls. Misses are reported
// by the element access; each accessor turns the report into its own error.
#include <cinttypes>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "lib/ArrayFunctions.h"
#include "lib/MathFamilies.h"
#include "object/Instance.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// The value that holds the array: an element reference handed out by a
// write-mode read is followed; any other pointer is taken as it stands, so a
// pointer made up by game code is never dereferenced.
RValue* Target(RValue* value) { return IsArrayElementReference(value) ? static_cast<RValue*>(value->ptr) : value; }

bool IsArrayWithRecord(const RValue* value) { return value->Kind() == VALUE_ARRAY && value->pRefArray; }

int32_t LengthOf(const RValue* value) { return IsArrayWithRecord(value) ? value->pRefArray->m_length : 0; }

// Takes the element access's miss report; true when there was one.
bool TakeMiss(int32_t* index, int32_t* length)
{
    if (!fIndexOutOfRange) return false;
    fIndexOutOfRange = false;
    *index = nIndexOutOfRange1;
    *length = nMaxIndexRange1;
    return true;
}

// Writes value to element index of the array that target holds, raising
// "<name> :: variable Index [i] out of range [n]" for a negative index or a
// write the array could not take.
void WriteElement(const char* name, RValue* target, int32_t index, RValue* value, CInstance* self)
{
    if (index < 0) {
        QXError("%s :: variable Index [%d] out of range [%d]", name, index, LengthOf(target));
        return;
    }
    fIndexOutOfRange = false;
    SET_RValue_Array(target, value, self, index);
    int32_t missIndex, missLength;
    if (TakeMiss(&missIndex, &missLength)) QXError("%s :: variable Index [%d] out of range [%d]", name, missIndex, missLength);
}

// Shared checks of array_get and @@array_get@@: the array value, or null
// after raising.
RValue* GetTarget(int argc, RValue* args, bool followPointer)
{
    RValue* target = argc >= 1 ? (followPointer ? Target(&args[0]) : &args[0]) : nullptr;
    if (!target || target->kind != VALUE_ARRAY) {
        const uint32_t kind = target ? target->kind : uint32_t(VALUE_UNDEFINED);
        QXError("array_get :: argument 0 is not an array %u(%08x)", kind, kind);
        return nullptr;
    }
    if (!target->pRefArray || argc < 2) {
        QXError("array_get :: takes 2 arguments");
        return nullptr;
    }
    return target;
}

void F_ArrayGetSanitised(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* target = GetTarget(argc, args, false);
    if (!target) return;
    const int32_t index = QXGetInt32(args, 1) & INT32_MAX;
    if (index >= target->pRefArray->m_length) {
        QXError("array_get :: Index [%d] out of range [%d]", index, target->pRefArray->m_length);
        return;
    }
    GET_RValue(&result, target, self, index, false, false);
}

void F_ArrayGet(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* target = GetTarget(argc, args, true);
    if (!target) return;
    const int32_t index = QXGetInt32(args, 1) & INT32_MAX;
    const bool forWrite = argc >= 3 && QXGetBool(args, 2);
    if (index >= target->pRefArray->m_length) {
        QXError("array_get :: Index [%d] out of range [%d]", index, target->pRefArray->m_length);
        return;
    }
    GET_RValue(&result, target, self, index, forWrite, false);
}

// array_set and array_set_pre share their checks; false after raising.
RValue* SetTarget(const char* name, int argc, RValue* args)
{
    RValue* target = argc >= 1 ? Target(&args[0]) : nullptr;
    if (target && IsArrayWithRecord(target) && argc == 3) return target;
    if (argc >= 1 && (args[0].kind == VALUE_ARRAY || (target && target->kind == VALUE_ARRAY)))
        QXError("%s :: takes 3 arguments", name);
    else
        QXError("%s :: argument 0 is not an array", name);
    return nullptr;
}

void F_ArraySet(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* target = SetTarget("array_set", argc, args);
    if (!target) return;
    WriteElement("array_set", target, QXGetInt32(args, 1), &args[2], self);
}

void F_ArraySetPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* target = SetTarget("array_set_pre", argc, args);
    if (!target) return;
    WriteElement("array_set_pre", target, QXGetInt32(args, 1), &args[2], self);
    ASSIGN_RValue(&result, &args[2]);
}

void F_ArraySetPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        QXError("array_set_post :: takes 3 arguments");
        return;
    }
    RValue* target = Target(&args[0]);
    const int32_t index = QXGetInt32(args, 1);
    fIndexOutOfRange = false;
    if (!GET_RValue(&result, target, self, index, false, false)) {
        int32_t missIndex = index, missLength = LengthOf(target);
        TakeMiss(&missIndex, &missLength);
        QXError("array_set_post :: variable Index [%d] out of range [%d]", missIndex, missLength);
        return;
    }
    // A value that is no array was refused by the read (or was a property
    // whose getter answered); there is no element to write.
    if (!IsArrayWithRecord(target)) return;
    WriteElement("array_set_post", target, index, &args[2], self);
}

void F_ArrayGet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    RValue* target = argc >= 1 ? Target(&args[0]) : nullptr;
    if (!target || target->kind != VALUE_ARRAY) {
        QXError("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (argc != 3 || !target->pRefArray) {
        QXError("array_get_2D :: takes 3 arguments");
        return;
    }
    const int32_t i = QXGetInt32(args, 1);
    const int32_t j = QXGetInt32(args, 2);
    auto* selfObject = self;
    RValue row;
    SetUndefined(&row);
    {
        ArrayOwnerScope owner(target->pRefArray);
        GET_RValue(&row, target, selfObject, i, false, false);
        fIndexOutOfRange = false;
    }
    if (!IsArrayWithRecord(&row)) {
        RELEASE_RValue(&row);
        QXError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    const int32_t rowLength = row.pRefArray->m_length;
    if (j < 0 || j >= rowLength) {
        RELEASE_RValue(&row);
        QXError("array_get_2d :: variable Index [%d] out of range [%d]", j, rowLength);
        return;
    }
    GET_RValue(&result, &row, selfObject, j, false, false);
    RELEASE_RValue(&row);
}

enum class SetResult { None, Value, Previous };

struct Set2DTexts {
    const char* takes;      // "... :: takes 4 arguments"
    const char* notArray;   // "... :: argument 0 is not an array"
    const char* noRow;      // "... :: first referenced entry is not an array"
    const char* name;       // prefix of the out-of-range text
    bool recordless;        // an array value without a record is an error
};

void Set2D(const Set2DTexts& texts, SetResult mode, RValue& result, CInstance* self, int argc, RValue* args)
{
    if (argc != 4) {
        QXErrorC(texts.takes);
        return;
    }
    RValue* target = Target(&args[0]);
    if (target->kind != VALUE_ARRAY) {
        QXErrorC(texts.notArray);
        return;
    }
    if (!target->pRefArray) {
        if (texts.recordless) QXErrorC(texts.takes);
        return;
    }
    const int32_t i = QXGetInt32(args, 1);
    const int32_t j = QXGetInt32(args, 2);
    auto* selfObject = self;
    RValue reference;
    SetUndefined(&reference);
    bool haveRow = false;
    if (i >= 0) {
        ArrayOwnerScope owner(target->pRefArray);
        fIndexOutOfRange = false;
        haveRow = GET_RValue(&reference, target, selfObject, i, true, true) && IsArrayElementReference(&reference);
        fIndexOutOfRange = false;
    }
    if (!haveRow) {
        QXErrorC(texts.noRow);
        return;
    }
    RValue* row = static_cast<RValue*>(reference.ptr);
    const int32_t rowLength = LengthOf(row);
    const bool wasInRange = j >= 0 && j < rowLength;
    if (mode == SetResult::Previous && wasInRange) GET_RValue(&result, row, selfObject, j, false, false);
    WriteElement(texts.name, row, j, &args[3], self);
    if (mode == SetResult::Value) ASSIGN_RValue(&result, &args[3]);
    if (mode == SetResult::Previous && !wasInRange)
        QXError("%s :: variable Index [%d] out of range [%d]", texts.name, j, rowLength);
}

}  // namespace

void QXQBL_array_set_2D(RValue* array, int32_t i, int32_t j, RValue* value);

void F_ArraySet2D(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    static const Set2DTexts texts{"array_set_2d :: takes 4 arguments", "array_set_2d :: argument 0 is not an array",
                                  "array_set_2D :: first referenced entry is not an array", "array_set_2d", false};
    Set2D(texts, SetResult::None, result, self, argc, args);
}

// Compiled code's direct form of array_set_2D.
void QXQBL_array_set_2D(RValue* array, int32_t i, int32_t j, RValue* value)
{
    RValue args[4];
    args[0] = *array;  // borrowed: not released below
    SetReal(&args[1], i);
    SetReal(&args[2], j);
    args[3] = *value;
    RValue result;
    SetUndefined(&result);
    F_ArraySet2D(result, nullptr, nullptr, 4, args);
    RELEASE_RValue(&result);
}

namespace {

void F_ArraySet2DPre(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    static const Set2DTexts texts{"array_set_2d_pre :: takes 4 arguments", "array_set_2d_pre :: argument 0 is not an array",
                                  "array_set_2D_pre :: first referenced entry is not an array", "array_set_2d_pre", true};
    Set2D(texts, SetResult::Value, result, self, argc, args);
}

void F_ArraySet2DPost(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    static const Set2DTexts texts{"array_set_2d_post :: takes 4 arguments",
                                  "array_set_2d_post :: argument 0 is not an array",
                                  "array_set_2D_post :: first referenced entry is not an array", "array_set_2d_post", true};
    Set2D(texts, SetResult::Previous, result, self, argc, args);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc >= 1) CurrentArrayOwner = QXGetInt64(args, 0);
}

}  // namespace

void AddArrayAccessors()
{
    Function_Add("array_get", F_ArrayGetSanitised, 2, true);
    Function_Add("@@array_get@@", F_ArrayGet, 2, true);
    Function_Add("array_set", F_ArraySet, 3, true);
    Function_Add("array_set_pre", F_ArraySetPre, 3, true);
    Function_Add("array_set_post", F_ArraySetPost, 3, true);
    Function_Add("@@array_get_2D@@", F_ArrayGet2D, 2, true);
    Function_Add("array_set_2D", F_ArraySet2D, 3, true);
    Function_Add("array_set_2D_pre", F_ArraySet2DPre, 3, true);
    Function_Add("array_set_2D_post", F_ArraySet2DPost, 3, true);
    Function_Add("@@array_set_owner@@", F_ArraySetOwner, 1, true);
}
