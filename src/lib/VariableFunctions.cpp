// Reaching variables by name or slot at run time: globals, instance
// variables and struct members (test, read, write, remove, list, visit),
// and reading or replacing the static struct of a struct or method.
#include <cstring>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "core/ValuePool.h"
#include "lib/ArrayCallbacks.h"
#include "lib/ArrayFunctions.h"
#include "lib/ArrayRuns.h"
#include "lib/MiscFamilies.h"
#include "object/Instance.h"
#include "object/WithIterator.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinVariables.h"
#include "vm/FunctionTable.h"
#include "vm/MethodCalls.h"
#include "vm/StaticObjects.h"
#include "vm/VariableTable.h"

namespace {

// Implements the script functions that test, read, write, remove and list variables on the global
// object, on instances and on structs. Most handlers take the same path: pad the arguments, turn a
// name into a slot number (or take the slot straight from the script), resolve the target with
// FirstTarget, then pass object and slot to a helper such as ReadInto, TargetHas or RemoveOwn.
// Functions that only look use FindSlot, which creates nothing, while the setters and
// variable_get_hash may hand out a new slot. A negative slot stands for an unknown name, and the
// helpers treat it as a variable that is not there.
constexpr int kMaxArgs = 3;
// Set in a function's static struct once its static initialisation has run.
constexpr int kStaticInitialisedSlot = 99999;

// The cast neither checks nor adjusts the pointer, so it relies on an instance and its object base
// sharing one address. Null stays null.
QXObjectBase* AsObject(CInstance* instance)
{
    return reinterpret_cast<QXObjectBase*>(instance);
}

// A name's slot without creating one: its built-in index, else its game
// slot, else -1.
int FindSlot(const char* name)
{
    // Built-in names are looked up first, so a built-in wins over a game variable of the same
    // name.
    const int builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_Find_Slot_From_Name(nullptr, name);
}

// The same, handing a new slot to a new name.
int FindAllocSlot(const char* name)
{
    // Used on the writing side and by variable_get_hash only: a mere lookup through it would use
    // up a slot for each unknown name asked about.
    const int builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
}

// The first object a target names: a struct value directly (struct or
// instance), else the first record the instance walk yields.
QXObjectBase* FirstTarget(RValue* args, int index, CInstance* self, CInstance* other)
{
    // A struct value that holds a null pointer comes back as null, so callers have to test the
    // result in both cases.
    if (args[index].Kind() == VALUE_OBJECT) return args[index].pObj;
    // The walk is read once and not advanced. When it yields nothing the answer is null.
    WithObjIterator it(QXGetInt32(args, index), AsObject(self), AsObject(other), false);
    return AsObject(*it);
}

// Shared read of the getters: result ends as the value found, or as undefined when the object is
// null, the slot is negative, the read fails or the variable is unset.
void ReadInto(QXObjectBase* object, int slot, RValue& result)
{
    // What result held has to be let go before it is overwritten, or its reference would be lost.
    RELEASE_RValue(&result);
    SetUndefined(&result);
    if (!object || slot < 0) return;
    // A read can succeed and still deliver the internal unset kind. Both that and a failed read
    // are turned into undefined, so the unset kind does not reach the script.
    if (!Variable_GetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, &result, false, false) ||
        result.Kind() == VALUE_UNSET)
        SetUndefined(&result);
}

// Uses two methods: an instance is asked through the ordinary variable read, any other object by
// looking for the cell itself along its prototype chain. The object must not be null.
bool ObjectHas(QXObjectBase* object, int slot)
{
    if (object->m_kind == OBJECT_KIND_INSTANCE) {
        // The value starts as unset, so a read that reports success without storing anything still
        // counts as absent.
        RValue value;
        SetUndefined(&value);
        value.kind = VALUE_UNSET;
        const bool read = Variable_GetValue_Direct(object, slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
        const bool has = read && value.Kind() != VALUE_UNSET;
        // The read may have put a counted value here, which this function then owns and has to
        // release before it returns.
        RELEASE_RValue(&value);
        return has;
    }
    // The first object on the chain that holds the slot decides.
    for (QXObjectBase* o = object; o; o = o->m_prototype)
        if (const RValue* cell = o->InternalReadQXVar(slot)) return cell->Kind() != VALUE_UNSET;
    return false;
}

// Whether the target has the slot: a struct value is tested alone; an
// instance target tests every active, live instance it names.
bool TargetHas(RValue* args, int index, int slot, CInstance* self, CInstance* other)
{
    // An unknown name ends here, before the target is looked at.
    if (slot < 0) return false;
    if (args[index].Kind() == VALUE_OBJECT) return args[index].pObj && ObjectHas(args[index].pObj, slot);
    for (WithObjIterator it(QXGetInt32(args, index), AsObject(self), AsObject(other), false); *it; it.Next()) {
        QXObjectBase* object = AsObject(*it);
        // The kind is tested first because the walk can also yield objects that are not instances,
        // and Skipped is asked of instances only.
        if (object->m_kind == OBJECT_KIND_INSTANCE && (*it)->Skipped()) continue;
        // One match is enough: with three instances of which only the second has the variable, the
        // third is not visited.
        if (ObjectHas(object, slot)) return true;
    }
    return false;
}

// The name checks of the setters, made before the target is resolved.
bool NameAllowed(const char* name, const char* emptyText)
{
    // An empty name is refused first, with the caller's own wording, since the setters report it
    // differently.
    if (!*name) {
        QXError("%s", emptyText);
        return false;
    }
    // Reading the second character is valid because the first is known not to be the terminator.
    // "@@x" is refused, while "@x" passes.
    if (name[0] == '@' && name[1] == '@') {
        QXError("illegal to use internal names (names that start with @@)");
        return false;
    }
    return true;
}

bool IsGlobalObject(const QXObjectBase* object)
{
    return object == pGlobal;
}

// Removes the target's own member at slot (never a prototype's).
void RemoveOwn(QXObjectBase* object, int slot)
{
    // An object may have no variable table yet, in which case there is nothing to remove.
    if (!object || slot < 0 || !object->m_pVars) return;
    RValue** cell = object->m_pVars->Find(slot);
    if (!cell) return;
    // The cell's address is copied out before the entry is removed, because the pointer from Find
    // leads into the table and must not be used after Remove.
    RValue* value = *cell;
    object->m_pVars->Remove(slot);
    object->VarRemoved();
    if (!value) return;
    // The order matters: the contents are released, the cell is marked undefined so that it no
    // longer refers to them, and only then is the cell itself given back.
    RELEASE_RValue(value);
    SetUndefined(value);
    FreeRValue(value, nullptr);
}

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBool(&result, false);
    if (argc < 1) return;
    const int slot = FindSlot(QXGetString(args, 0));
    // With no slot or no global object the answer stays the false set above.
    if (slot < 0 || !pGlobal) return;
    SetBool(&result, ObjectHas(pGlobal, slot));
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    if (argc < 1) return;
    const char* name = QXGetString(args, 0);
    // The built-in index is kept apart from the game slot here, since its position decides the
    // outcome: indices below nStartGlobalVariables belong to instances and read as undefined,
    // those from it upwards are read from the global object.
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0 && builtin < nStartGlobalVariables) return;  // an instance variable
    ReadInto(pGlobal, builtin >= 0 ? builtin : Code_Variable_Find_Slot_From_Name(nullptr, name), result);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;
    const char* name = QXGetString(args, 0);
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) {
        // A built-in name never falls through to the game variables. An instance built-in is
        // dropped without an error, and so is a global one while there is no global object.
        if (builtin >= nStartGlobalVariables && pGlobal)
            Variable_SetValue_Direct(pGlobal, builtin, ARRAY_INDEX_NO_INDEX, &args[1]);
        return;
    }
    Variable_Global_SetVar(Code_Variable_FindAlloc_Slot_From_Name(nullptr, name), ARRAY_INDEX_NO_INDEX, &args[1]);
}

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    // From here on args has to be the padded list, since the lines below index it without looking
    // at argc.
    args = PadArguments(args, argc, padded, kMaxArgs);
    const int slot = FindSlot(QXGetString(args, 1));
    SetBool(&result, TargetHas(args, 0, slot, self, other));
}

void F_VariableInstanceExistsFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    // The hash is the slot number itself, as variable_get_hash returns it, so no name lookup is
    // needed. TargetHas answers false for a negative one.
    const int slot = QXGetInt32(args, 1);
    SetBool(&result, TargetHas(args, 0, slot, self, other));
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    const int slot = FindSlot(QXGetString(args, 1));
    // Where the target names several instances, only the first one the walk yields is read, unlike
    // the exists functions, which go on to the others.
    ReadInto(FirstTarget(args, 0, self, other), slot, result);
}

void F_VariableInstanceGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    // The number is taken as it comes; ReadInto turns a negative slot into undefined.
    const int slot = QXGetInt32(args, 1);
    ReadInto(FirstTarget(args, 0, self, other), slot, result);
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    const char* name = QXGetString(args, 1);
    // The name is checked before FindAllocSlot is reached, so a refused name does not take up a
    // slot.
    if (!NameAllowed(name, "variable_struct_set: illegal to use empty names")) return;
    QXObjectBase* target = FirstTarget(args, 0, self, other);
    if (!target) return;
    // The slot is allocated only once a target is known to exist; a call on a missing target
    // leaves the name table as it was.
    Variable_SetValue_Direct(target, FindAllocSlot(name), ARRAY_INDEX_NO_INDEX, &args[2]);
}

// variable_struct_set_pre (pre) and variable_struct_set_post: members of
// ordinary slots are written straight into their cells, so no setter runs.
void SetPreOrPost(bool pre, RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    const char* name = QXGetString(args, 1);
    if (!NameAllowed(name, pre ? "illegal to use empty names" : "variable_struct_set: illegal to use empty names")) return;
    QXObjectBase* target = FirstTarget(args, 0, self, other);
    if (!target) return;
    const int slot = FindAllocSlot(name);
    RValue previous;
    SetUndefined(&previous);
    // Ordinary slots of anything but the global object take the direct route through the cell. All
    // else goes through the general get and set calls.
    if (!IsGlobalObject(target) && slot > nStartGlobalVariables) {
        // The push must be matched by the pop below on every path, so nothing between them may
        // return early.
        PushContextStack(target);
        RValue* cell = target->InternalGetQXVar(slot);
        // The old value is copied before SET_RValue overwrites the cell. With 5 stored and 8
        // written, the post form returns this 5 and the pre form returns 8, like x++ and ++x.
        if (!pre && cell->Kind() != VALUE_UNSET) ASSIGN_RValue(&previous, cell);
        SET_RValue(cell, &args[2], target, ARRAY_INDEX_NO_INDEX);
        PopContextStack(1);
    } else {
        // Same capture as above, through the general read. It too must come before the write, and
        // a failed or unset read becomes undefined.
        if (!pre && (!Variable_GetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, &previous, false, false) ||
                     previous.Kind() == VALUE_UNSET))
            SetUndefined(&previous);
        Variable_SetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, &args[2]);
    }
    RELEASE_RValue(&result);
    if (pre) {
        SetUndefined(&result);
        // The new value is returned from the argument and not read back from the target.
        ASSIGN_RValue(&result, &args[2]);
        RELEASE_RValue(&previous);
    } else {
        // A plain copy that takes no reference: ownership passes from previous to result, which is
        // why previous is released in the other branch only.
        result = previous;
    }
}

void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetPreOrPost(true, result, self, other, argc, args);
}

void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetPreOrPost(false, result, self, other, argc, args);
}

void F_VariableInstanceSetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    SetUndefined(&result);
    const int slot = QXGetInt32(args, 1);
    QXObjectBase* target = FirstTarget(args, 0, self, other);
    // Neither a name check nor an allocation happens on this route, so a negative slot has to be
    // turned away here.
    if (!target || slot < 0) return;
    Variable_SetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, &args[2]);
}

void F_VariableInstanceRemove(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    // The finder that creates nothing is enough: a name never used gives -1, and RemoveOwn then
    // does nothing.
    const int slot = FindSlot(QXGetString(args, 1));
    RemoveOwn(FirstTarget(args, 0, self, other), slot);
}

void F_VariableInstanceRemoveFromHash(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    const int slot = QXGetInt32(args, 1);
    RemoveOwn(FirstTarget(args, 0, self, other), slot);
}

// Tells slots with a name from those without by comparing with the placeholder text that the name
// lookup returns. The text here must match that placeholder exactly, or nameless slots would be
// listed.
bool NamedSlot(int slot)
{
    return std::strcmp(Code_Variable_Find_Name(-1, slot), "<unknown variable>") != 0;
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    // The two empty cases differ: a missing target gives -1, while a target without a variable
    // table gives 0.
    SetReal(&result, -1);
    QXObjectBase* target = FirstTarget(args, 0, self, other);
    if (!target) return;
    int count = 0;
    if (target->m_pVars)
        for (const auto& element : *target->m_pVars)
            if (element.v && element.v->Kind() != VALUE_UNSET && NamedSlot(element.k)) ++count;
    SetReal(&result, count);
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    // The array is made before the target is resolved, so a missing target or an empty object
    // yields an empty array and not undefined.
    MakeResultArray(result);
    result.pRefArray->m_owner = 0;
    QXObjectBase* target = FirstTarget(args, 0, self, other);
    if (!target || !target->m_pVars) return;
    // The table's count is an upper bound, since some entries are skipped below. With 5 entries of
    // which 2 are skipped, room is made for 6, 3 names are stored and the final resize cuts the
    // array to 3.
    PresizeResultArray(result, target->m_pVars->GetCount() + 1);
    int32_t names = 0;
    for (const auto& element : *target->m_pVars) {
        if (!element.v || element.v->Kind() == VALUE_UNSET || element.k == kStaticInitialisedSlot) continue;
        if (!NamedSlot(element.k)) continue;
        RValue name;
        name.pRefString = RefString_Create(Code_Variable_Find_Name(-1, element.k));
        name.flags = 0;
        name.kind = VALUE_STRING;
        // The index counts the names stored and not the entries visited, so skipped entries leave
        // no gaps.
        SET_RValue_Array(&result, &name, nullptr, names++);
        // The local string reference is dropped after each store; keeping it would leak one string
        // per name.
        RELEASE_RValue(&name);
    }
    ResizeArray(result.pRefArray, names);
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (argc < 1) return;
    const char* name = QXGetString(args, 0);
    // This name gets -1 and no slot, so the FromHash functions treat its hash as an unknown
    // variable.
    if (std::strcmp(name, "@@Dispose@@") == 0) return;
    // A double holds every 32-bit integer exactly, so the slot survives the trip through a script
    // number.
    SetReal(&result, double(FindAllocSlot(name)));
}

// Calls the function with (name, value as stored) for each own member. The
// table is looked at afresh after every call, since the function may add or
// remove members.
void F_VariableInstanceForeach(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    SetUndefined(&result);
    // Only a struct value is accepted: an instance number, which the other functions resolve
    // through FirstTarget, is an error here.
    if (args[0].Kind() != VALUE_OBJECT) {
        QXError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    QXObjectBase* object = args[0].pObj;
    RValue* method = QXGetMethod(args, 1, self, other);
    if (!object || !method) return;
    RValue call[2];
    RValue returned;
    SetUndefined(&call[0]);
    SetUndefined(&returned);
    // Releases the last name and the last return value however the function is left, including by
    // an exception out of the script call. call[1] is left out because it holds no reference of
    // its own.
    struct Release {
        RValue* a;
        RValue* b;
        ~Release()
        {
            RELEASE_RValue(a);
            RELEASE_RValue(b);
        }
    } release{&call[0], &returned};
    // The index runs over the table's positions, used or not, up to its capacity. Both the table
    // pointer and the capacity are read again on each round, since a callback can change them.
    for (int i = 0; object->m_pVars && i < object->m_pVars->GetCapacity(); ++i) {
        if (!object->m_pVars->IsUsed(i)) continue;
        const auto& element = object->m_pVars->GetElements()[i];
        if (!element.v) continue;
        // The name of the previous round is released before its cell is reused. In the first round
        // it is undefined.
        RELEASE_RValue(&call[0]);
        call[0].pRefString = RefString_Create(Code_Variable_Find_Name(-1, element.k));
        call[0].flags = 0;
        call[0].kind = VALUE_STRING;
        call[1] = *element.v;  // as stored: no reference is taken
        // The callback's return value is not looked at: it is dropped before the next call and
        // does not stop the walk.
        RELEASE_RValue(&returned);
        SetUndefined(&returned);
        CALL_RValue(AsObject(self), AsObject(other), &returned, method, 2, call);
    }
}

void F_StaticGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetUndefined(&result);
    if (argc < 1) return;
    QXObjectBase* found = nullptr;
    if (args[0].Kind() == VALUE_OBJECT) {
        QXObjectBase* object = args[0].pObj;
        // An instance has no statics to give, so the result stays undefined.
        if (!object || object->m_kind == OBJECT_KIND_INSTANCE) return;
        // A method value keeps its statics in a field of its own, while for other structs the
        // prototype is the static struct. The class name is tested for null before it is compared.
        if (object->m_class && std::strcmp(object->m_class, "method") == 0 && object->m_kind == OBJECT_KIND_SCRIPTREF) {
            const RValue& statics = static_cast<CScriptRef*>(object)->m_staticValue;
            if (statics.Kind() == VALUE_OBJECT) found = statics.pObj;
        } else {
            found = object->m_prototype;
        }
    } else {
        // A function index: the statics of that script, made on first use.
        found = QXQBL_GetStaticObject(QXGetInt32(args, 0));
    }
    // Every way of finding nothing ends here with result still undefined.
    if (!found) return;
    result.pObj = found;
    result.flags = 0;
    result.kind = VALUE_OBJECT;
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    RValue padded[kMaxArgs];
    args = PadArguments(args, argc, padded, kMaxArgs);
    QXObjectBase* object = QXGetStruct(args, 0);
    if (!object) return;
    QXObjectBase* statics = QXGetStruct(args, 1);
    if (!statics) return;
    // Walks the chain of the new statics, starting with the statics themselves, so a struct cannot
    // become its own static either. If B's prototype is A, setting B as A's static would give A,
    // B, A and so on, and prototype walks such as the one in ObjectHas would never end.
    for (QXObjectBase* o = statics; o; o = o->m_prototype) {
        if (o == object) {
            QXError("static_set :: infinite loop detected, unable to set");
            return;
        }
    }
    PushContextStack(object);
    // Replaces the previous static struct as a whole; members of the old one are not carried over.
    object->m_prototype = statics;
    PopContextStack(1);
}

} // namespace

void AddVariableFunctions()
{
    // A new start: statics handed out for the last game's scripts are gone.
    QXQBL_ResetStaticObjects();
    Function_Add("variable_global_exists", F_VariableGlobalExists, 1, true);
    Function_Add("variable_global_get", F_VariableGlobalGet, 1, true);
    Function_Add("variable_global_set", F_VariableGlobalSet, 2, true);
    // The instance, variable_struct and struct names share one handler here and below, so a change
    // to a handler shows under each of its names.
    Function_Add("variable_instance_exists", F_VariableInstanceExists, 2, true);
    Function_Add("variable_struct_exists", F_VariableInstanceExists, 2, true);
    Function_Add("struct_exists", F_VariableInstanceExists, 2, true);
    Function_Add("struct_exists_from_hash", F_VariableInstanceExistsFromHash, 2, true);
    Function_Add("variable_instance_get", F_VariableInstanceGet, 2, true);
    Function_Add("variable_struct_get", F_VariableInstanceGet, 2, true);
    Function_Add("struct_get", F_VariableInstanceGet, 2, true);
    Function_Add("struct_get_from_hash", F_VariableInstanceGetFromHash, 2, true);
    Function_Add("variable_instance_set", F_VariableInstanceSet, 3, true);
    Function_Add("variable_struct_set", F_VariableInstanceSet, 3, true);
    Function_Add("struct_set", F_VariableInstanceSet, 3, true);
    Function_Add("variable_struct_set_pre", F_VariableInstanceSetPre, 3, true);
    Function_Add("variable_struct_set_post", F_VariableInstanceSetPost, 3, true);
    Function_Add("struct_set_from_hash", F_VariableInstanceSetFromHash, 3, true);
    Function_Add("variable_struct_remove", F_VariableInstanceRemove, 2, true);
    Function_Add("struct_remove", F_VariableInstanceRemove, 2, true);
    Function_Add("struct_remove_from_hash", F_VariableInstanceRemoveFromHash, 2, true);
    Function_Add("variable_instance_names_count", F_VariableInstanceNamesCount, 1, true);
    Function_Add("variable_struct_names_count", F_VariableInstanceNamesCount, 1, true);
    Function_Add("struct_names_count", F_VariableInstanceNamesCount, 1, true);
    Function_Add("variable_instance_get_names", F_VariableInstanceGetNames, 1, true);
    Function_Add("variable_struct_get_names", F_VariableInstanceGetNames, 1, true);
    Function_Add("struct_get_names", F_VariableInstanceGetNames, 1, true);
    Function_Add("variable_get_hash", F_VariableGetHash, 1, true);
    Function_Add("struct_foreach", F_VariableInstanceForeach, 2, true);
    Function_Add("static_get", F_StaticGet, 1, true);
    Function_Add("static_set", F_StaticSet, 2, true);
}
