// variable_clone: a deep copy of a value to a depth. Arrays, plain structs
// and methods are duplicated; a container met twice (shared or cyclic) is
// cloned once and stays shared in the copy; methods bound to a cloned
// struct are re-bound to its clone; everything else is shared. The same run
// copies every variable of one object into another (struct and instance
// copies).
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/ObjectServices.h"
#include "core/RValue.h"
#include "core/ScriptRef.h"
#include "core/ValuePool.h"
#include "lib/ArrayRuns.h"
#include "lib/MiscFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/BuiltinVariables.h"
#include "vm/FunctionTable.h"
#include "vm/StructRuntime.h"

namespace {

constexpr int kDefaultDepth = 128;

// One cloning run. Its maps live only as long as the run, so a run that
// ends with an error leaves nothing behind for the next one.
class CloneRun {
public:
    // The depth only bounds the walk: the maps grow with what is really
    // copied, so a huge depth reserves no more than the default one.
    explicit CloneRun(int depth) { m_visited.reserve(size_t(std::clamp(depth, 1, kDefaultDepth))); }

    void Clone(RValue& result, const RValue& source, int depth);
    void Fixup(const RValue& value, int depth);
    void CopyAll(QXObjectBase* destination, QXObjectBase* source, int depth, RValue* (*allocate)());

private:
    static const void* Identity(const RValue& v) { return v.Kind() == VALUE_ARRAY ? static_cast<const void*>(v.pRefArray) : v.pObj; }
    void CloneObject(RValue& result, const RValue& source, int depth);
    void Rebind(RValue& element);

    std::unordered_map<const void*, RValue> m_visited;             // source container -> its clone (bits)
    std::unordered_map<QXObjectBase*, QXObjectBase*> m_clones;     // source struct or method -> clone
    std::unordered_set<const void*> m_fixed;                       // containers the fix-up walk has seen
};

void CloneRun::Clone(RValue& result, const RValue& source, int depth)
{
    const uint32_t kind = source.Kind();
    if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT) && Identity(source)) {
        const auto seen = m_visited.find(Identity(source));
        if (seen != m_visited.end()) {
            ASSIGN_RValue(&result, &seen->second);
            return;
        }
    }
    if (depth < 0 && kind != VALUE_UNSET) {
        ASSIGN_RValue(&result, &source);
        return;
    }
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        ASSIGN_RValue(&result, &source);
        return;
    case VALUE_ARRAY: {
        MakeResultArray(result);
        m_visited.emplace(Identity(source), result);
        RefDynamicArrayOfRValue* from = source.pRefArray;
        for (int32_t i = from ? Array_GetLength(from) : 0; i-- > 0;) {
            RValue element;
            element.v64 = 0;
            element.flags = 0;
            element.kind = VALUE_UNSET;
            try {
                Clone(element, *Array_GetEntry(from, i), depth - 1);
            } catch (...) {
                RELEASE_RValue(&element);
                throw;
            }
            SET_RValue_Array(&result, &element, nullptr, i);
            RELEASE_RValue(&element);
        }
        return;
    }
    case VALUE_OBJECT:
        CloneObject(result, source, depth);
        return;
    case VALUE_UNSET:
        QXError("variable_clone :: argument is unset");
        return;
    default:
        return;  // vectors, accessors, null and iterators are not copied
    }
}

void CloneRun::CloneObject(RValue& result, const RValue& source, int depth)
{
    QXObjectBase* from = source.pObj;
    if (!from) {
        QXError("variable_clone(): Trying to clone variable of object type but object pointer is null");
        return;
    }
    QXObjectBase* to = nullptr;
    RELEASE_RValue(&result);
    if (from->m_kind == OBJECT_KIND_STRUCT) {
        to = JS_NewPlainStruct(&result);
    } else if (from->m_kind == OBJECT_KIND_SCRIPTREF) {
        auto* method = static_cast<CScriptRef*>(from);
        auto* copy = new CScriptRef(0, VALUE_UNSET);
        copy->m_pScript = method->m_pScript;
        copy->m_builtIn = method->m_builtIn;
        copy->m_native = method->m_native;
        ASSIGN_RValue(&copy->m_staticValue, &method->m_staticValue);
        ASSIGN_RValue(&copy->m_boundSelf, &method->m_boundSelf);
        copy->m_name = method->m_name;
        // A method of an extension function calls through its index, so the
        // clone keeps it.
        copy->m_extensionIndex = method->m_extensionIndex;
        to = copy;
        result.pObj = to;
        result.flags = 0;
        result.kind = VALUE_OBJECT;
    } else if (from->m_kind == OBJECT_KIND_SHARED_PROTOTYPE) {
        SetUndefined(&result);
        QXError("variable_clone(): Unable to clone a static structure");
        return;
    } else {
        DebugConsoleOutput("variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        SetUndefined(&result);
        ASSIGN_RValue(&result, &source);
        return;
    }
    to->m_class = from->m_class;
    to->m_prototype = from->m_prototype;
    m_visited.emplace(Identity(source), result);
    m_clones.emplace(from, to);
    if (!from->m_pVars) return;
    for (const auto& member : *from->m_pVars) {
        if (!member.v || member.v->Kind() == VALUE_UNSET) continue;
        RValue value;
        value.v64 = 0;
        value.flags = 0;
        value.kind = VALUE_UNSET;
        try {
            Clone(value, *member.v, depth - 1);
        } catch (...) {
            RELEASE_RValue(&value);
            throw;
        }
        Variable_SetValue_Direct(to, member.k, ARRAY_INDEX_NO_INDEX, &value);
        RELEASE_RValue(&value);
    }
}

void CloneRun::Rebind(RValue& element)
{
    auto* method = static_cast<CScriptRef*>(element.pObj);
    m_fixed.insert(method);
    if (method->m_boundSelf.Kind() != VALUE_OBJECT) return;
    const auto clone = m_clones.find(method->m_boundSelf.pObj);
    if (clone == m_clones.end()) return;
    method->m_boundSelf.pObj = clone->second;
    DeterminePotentialRoot(method, clone->second);
}

void CloneRun::Fixup(const RValue& value, int depth)
{
    if (depth <= 0) return;
    const auto visit = [&](RValue& element) {
        if (element.Kind() == VALUE_OBJECT && element.pObj && element.pObj->m_kind == OBJECT_KIND_SCRIPTREF)
            Rebind(element);
        else
            Fixup(element, depth - 1);
    };
    if (value.Kind() == VALUE_ARRAY) {
        if (!value.pRefArray) {
            QXError("Fixup_Scriptrefs: NULL array pointer");
            return;
        }
        if (!m_fixed.insert(value.pRefArray).second) return;
        for (int32_t i = Array_GetLength(value.pRefArray); i-- > 0;) visit(*Array_GetEntry(value.pRefArray, i));
    } else if (value.Kind() == VALUE_OBJECT) {
        if (!value.pObj) {
            QXError("Fixup_Scriptrefs: NULL object pointer");
            return;
        }
        if (!m_fixed.insert(value.pObj).second || !value.pObj->m_pVars) return;
        for (auto& member : *value.pObj->m_pVars)
            if (member.v) visit(*member.v);
    }
}

void SetUnset(RValue* value)
{
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
}

void CopyAllVariablesInto(QXObjectBase* destination, int slot, RValue* cell)
{
    const bool builtInInstanceVariable =
        destination->m_kind == OBJECT_KIND_INSTANCE && slot > 0 && slot < nStartGlobalVariables;
    if (builtInInstanceVariable) {
        // Instances keep these outside their map: only the setter reaches them.
        Variable_SetValue_Direct(destination, slot, ARRAY_INDEX_NO_INDEX, cell);
        RELEASE_RValue(cell);
        SetUndefined(cell);
        FreeRValue(cell, nullptr);
        return;
    }
    if (RValue** old = destination->m_pVars->Find(slot)) {
        RELEASE_RValue(*old);
        SetUndefined(*old);
        FreeRValue(*old, nullptr);
        destination->m_pVars->Remove(slot);
        destination->VarRemoved();
    }
    const int32_t places = destination->m_pVars->GetCapacity();
    destination->m_pVars->Insert(slot, cell);
    destination->VarInserted(places);
}

void CloneRun::CopyAll(QXObjectBase* destination, QXObjectBase* source, int depth, RValue* (*allocate)())
{
    // Methods bound to the source end up bound to the destination.
    m_clones.emplace(source, destination);
    if (!destination->m_pVars) destination->m_pVars = new StructVarsMap();
    PushContextStack(destination);
    struct Pop {
        ~Pop() { PopContextStack(1); }
    } pop;
    for (const auto& member : *source->m_pVars) {
        if (!member.v) continue;
        RValue* cell = allocate();
        SetUnset(cell);
        // A variable that exists without a value is copied as such.
        if (member.v->Kind() != VALUE_UNSET) {
            RValue value;
            SetUnset(&value);
            try {
                Clone(value, *member.v, depth);
            } catch (...) {
                RELEASE_RValue(&value);
                FreeRValue(cell, nullptr);
                throw;
            }
            ASSIGN_RValue(cell, &value);  // through the write barrier of the destination
            RELEASE_RValue(&value);
        }
        cell->flags = member.v->flags;
        CopyAllVariablesInto(destination, member.k, cell);
    }
    RValue self;
    self.pObj = destination;
    self.flags = 0;
    self.kind = VALUE_OBJECT;
    Fixup(self, depth);
}

void F_VariableClone(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    int depth = argc >= 2 ? QXGetInt32(args, 1) : kDefaultDepth;
    if (depth < 0) depth = 0;
    CloneRun run(depth);
    run.Clone(result, args[0], depth);
    run.Fixup(result, depth);
}

} // namespace

void InstanceCopyAllVariables(QXObjectBase* destination, QXObjectBase* source, int depth, RValue* (*allocate)())
{
    if (!destination || !source || destination == source || !source->m_pVars) return;
    CloneRun run(depth);
    run.CopyAll(destination, source, depth, allocate);
}

void AddCloneFunctions()
{
    Function_Add("variable_clone", F_VariableClone, -1, true);
}
