/*
 * Reads sounds and optional integers from script arguments and packs native results into script
 * values, with both array setters sharing one builder that takes the element writer as a
 * parameter.
 */
#include "audio/bindings/SoundArguments.h"

#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/ResultArrays.h"
#include "vm/ArgumentReaders.h"

bool SoundArgGiven(int argc, SoundArgs args, int index)
{
    return index < argc && args[index].Kind() != VALUE_UNDEFINED;
}

int32_t SoundArg(SoundArgs args, int index)
{
    return QXGetRef(args, index, kSoundRefType, nullptr, true, false);
}

int32_t SoundArgLenient(SoundArgs args, int index)
{
    return QXGetRef(args, index, kSoundRefType, nullptr, true, true);
}

int32_t SoundRampTime(int argc, SoundArgs args, int index)
{
    return SoundArgGiven(argc, args, index) ? QXGetInt32(args, index) : 0;
}

int32_t SoundOptionalInt(int argc, SoundArgs args, int index, int32_t fallback)
{
    // Unlike SoundRampTime, an undefined argument that was given goes to QXGetInt32 instead of
    // taking the fallback.
    return index < argc ? QXGetInt32(args, index) : fallback;
}

namespace {

// Overwrites result's fields without releasing them, so result must come in holding nothing that
// needs a release. An empty list skips the reservation and gives an array of length 0.
void SetSoundArray(RValue& result, const std::vector<int32_t>& values, void (*set)(RValue*, int32_t))
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (!values.empty()) ArrayReserveExact(array, static_cast<int64_t>(values.size()));
    array->m_length = 0;
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    for (int32_t v : values) {
        // Stops at the capacity rather than writing past the storage, so the length always matches
        // the elements written.
        if (array->m_length >= array->m_capacity) break;
        set(&array->m_pItems[array->m_length++], v);
    }
}

}  // namespace

void SetSoundNumberArray(RValue& result, const std::vector<int32_t>& values)
{
    SetSoundArray(result, values, [](RValue* v, int32_t i) { SetReal(v, i); });
}

void SetSoundInt32Array(RValue& result, const std::vector<int32_t>& values)
{
    SetSoundArray(result, values, [](RValue* v, int32_t i) { SetInt32(v, i); });
}

void SetSoundStruct(RValue& result, QXObjectBase* object)
{
    if (object) SetObject(&result, object);
    else SetUndefined(&result);
}
