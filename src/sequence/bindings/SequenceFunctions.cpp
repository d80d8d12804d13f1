// The sequence script functions: finding, making and destroying sequences,
// the objects a sequence's instance tracks create, and swapping the
// instances a playing sequence instance holds for one object. The
// constructors of tracks, keyframes and keys are in SequenceFunctionsNew.cpp.
#include "sequence/bindings/SequenceFunctions.h"

#include <memory>

#include "core/Array.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "object/ObjectTable.h"
#include "sequence/SequenceInstance.h"
#include "sequence/SequenceManager.h"
#include "sequence/SequenceObject.h"
#include "sequence/bindings/AnimCurveFunctions.h"
#include "sequence/bindings/SequenceFunctionsNew.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Category in the top byte, asset kind 9 in the low one, as in the references asset_get_index
// makes.
constexpr uint32_t kSeqFnSequenceRefType = REFCAT_ASSET << 24 | 9;

// A reference or index, read with the reader's errors, range included when
// checked.
CSequence* SeqFnSequenceOfReference(RValue* args, int index, bool checked)
{
    // The reader's flag has the opposite sense of checked, hence the negation. An id within the
    // slot count can still have no sequence, so null is a normal result.
    const int32_t id = QXGetRef(args, index, kSeqFnSequenceRefType, g_SequenceManager.SequenceSlotCount(),
                                static_cast<void* const*>(nullptr), !checked, false);
    return g_SequenceManager.GetSequenceFromID(id);
}

// Checks only that the struct is a sequence, not that it is still in the table. A caller to whom
// that matters has to ask IsLiveSequence, as sequence_exists does.
CSequence* SeqFnSequenceOfStruct(const RValue& value)
{
    if (!value.pObj || value.pObj->m_kind != OBJECT_KIND_SEQUENCE) return nullptr;
    return static_cast<CSequence*>(value.pObj);
}

void F_SequenceCreate(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // Set first so that the failure path below leaves a defined result; SetObject replaces it on
    // success.
    SetReal(&r, -1);
    CSequence* sequence = g_SequenceManager.GetNewSequence();
    if (!sequence) return QXError("sequence_create() - could not create new sequence");
    SetObject(&r, sequence);
}

void F_SequenceDestroy(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequence_destroy() - requires a sequence ID or object");
    CSequence* sequence = GetSequenceFromRValue(args, 0);
    if (!sequence) return QXError("sequence_destroy() - specified sequence not valid");
    // Sequences loaded with the game data are refused before anything is freed, so only those made
    // at run time can be destroyed.
    if (sequence->m_fromGameData) return QXError("sequence_destroy() - can't delete a sequence created in the IDE");
    g_SequenceManager.FreeSequence(sequence);
}

void F_SequenceGet(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequence_get() - requires a sequence ID");
    CSequence* sequence = GetSequenceFromRValue(args, 0);
    if (!sequence) return QXError("sequence_get() - specified sequence not valid");
    SetObject(&r, sequence);
}

void F_SequenceExists(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequence_exists() - requires a sequence ID or struct");
    if (args[0].Kind() == VALUE_OBJECT) {
        // A struct is judged by the sequence itself and not by its index, since the slot of a
        // destroyed one may hold another sequence by now.
        SetReal(&r, g_SequenceManager.IsLiveSequence(SeqFnSequenceOfStruct(args[0])) ? 1 : 0);
        return;
    }
    // Read unchecked, because an id that leads nowhere is an ordinary question here and should
    // answer 0 rather than raise an error.
    const int32_t id = QXGetRef(args, 0, kSeqFnSequenceRefType, 0, static_cast<void* const*>(nullptr), true, true);
    SetReal(&r, g_SequenceManager.GetSequenceFromID(id) ? 1 : 0);
}

void F_SequenceGetObjects(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 1) return QXError("sequence_get_objects() - wrong number of arguments");
    CSequence* sequence = nullptr;
    switch (args[0].Kind()) {
    case VALUE_STRING: sequence = g_SequenceManager.GetSequenceFromName(QXGetString(args, 0)); break;
    case VALUE_OBJECT: sequence = SeqFnSequenceOfStruct(args[0]); break;
    default: sequence = SeqFnSequenceOfReference(args, 0, true); break;
    }
    // An unknown sequence leaves -1, whereas a known one without objects gives an empty array.
    if (!sequence) return;
    int32_t count = 0;
    // GetObjectIDs hands over an array and writes its size to count. The unique_ptr takes
    // ownership, so it is released however the function ends.
    const std::unique_ptr<int32_t[]> ids(sequence->GetObjectIDs(count));
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    // If the space can't be had, count drops to 0; the loop then writes nothing and the script
    // gets an empty array.
    if (count > 0 && !ArrayReserveExact(array, count)) count = 0;
    array->m_length = 0;
    // The result is overwritten field by field. It held only the real -1, which owns nothing, so
    // nothing has to be released first.
    r.pRefArray = array;
    r.flags = 0;
    r.kind = VALUE_ARRAY;
    // The length grows with each item, so it covers only filled entries: for two ids it goes from
    // 0 to 1 to 2.
    for (int32_t i = 0; i < count; ++i) SetRef(&array->m_pItems[array->m_length++], REF_OBJECT, ids[size_t(i)]);
}

void F_SequenceInstanceOverrideObject(RValue& r, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&r, -1);
    if (argc != 3) return QXError("sequence_instance_override_object() - wrong number of arguments");
    const RValue& value = args[0];
    if (value.Kind() != VALUE_OBJECT || !value.pObj || value.pObj->m_kind != OBJECT_KIND_SEQUENCE_INSTANCE)
        return QXError("sequence_instance_override_object() - specified sequence instance is not valid");
    auto* instance = static_cast<CSequenceInstance*>(value.pObj);
    // One already freed would make instances that nothing cleans up again.
    if (g_SequenceManager.GetInstanceFromID(instance->m_id) != instance)
        return QXError("sequence_instance_override_object() - specified sequence instance is not valid");
    CSequence* sequence = g_SequenceManager.GetSequenceFromID(instance->m_sequence);
    // Without its sequence there are no tracks to walk, so the call ends quietly with -1.
    if (!sequence) return;
    const int32_t object = QXGetRef(args, 1, REF_OBJECT, g_ObjectNumber, static_cast<void* const*>(nullptr), false,
                                    false);
    // The reader has reported it; with errors shown the call still ends here.
    if (object < 0 || object >= g_ObjectNumber) return;
    const int32_t replacement = QXGetInt32(args, 2);
    // The instance slots are keyed by the path from the sequence down, as
    // the step's walk builds it.
    SeqStackEntry path(sequence);
    // The local path is not passed on, yet it has to stay alive until this call returns: it puts
    // the sequence at the root of the path. Without it the keys would not match those of the
    // step's walk, and the existing slots would not be found.
    instance->SetupInstances(sequence->m_firstTrack, object, replacement, -1);
}

} // namespace

// Takes a name, a sequence struct, or a reference or index, and gives null when none fits. The
// caller words the error, so it can name its own function. A struct is returned even if its
// sequence has left the table.
CSequence* GetSequenceFromRValue(RValue* args, int index)
{
    switch (args[index].Kind()) {
    case VALUE_STRING: return g_SequenceManager.GetSequenceFromName(QXGetString(args, index));
    case VALUE_OBJECT: return SeqFnSequenceOfStruct(args[index]);
    default: return SeqFnSequenceOfReference(args, index, true);
    }
}

// The order is fixed because built-ins may be named by index. The two curve runs and the
// constructors sit between the sequence functions, so none of these calls can be moved or grouped
// without shifting the names after it.
void InitSequenceFunctions()
{
    AddAnimCurveLookupFunctions();
    Function_Add("sequence_create", F_SequenceCreate, 0, true);
    Function_Add("sequence_destroy", F_SequenceDestroy, 1, true);
    Function_Add("sequence_get", F_SequenceGet, 1, true);
    Function_Add("sequence_exists", F_SequenceExists, 1, true);
    AddAnimCurveTableFunctions();
    AddSequenceConstructorFunctions();
    Function_Add("sequence_get_objects", F_SequenceGetObjects, 1, true);
    Function_Add("sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3, true);
}
