// Pieces that variable reads and writes share: value copies, self's plain
// cells, argument and enclosing-scope cells, pointer targets and the names
// that messages show.
#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/ObjectBase.h"
#include "core/Saturate.h"
#include "vm/BuiltinVariables.h"
#include "vm/InstanceServices.h"
#include "vm/VM.h"
#include "vm/VarInstructions.h"
#include "vm/VariableTable.h"
#include "vm/VmNeighbourState.h"

void CopyScriptValue(RValue* dest, const RValue* src)
{
    dest->flags = src->flags;
    dest->kind = src->kind;
    if (src->IsOwning())
        ADDREF_RValue(dest, src);
    else
        dest->v64 = src->v64;
}

RValue* Var_PlainSelfCell(const QXObjectBase* self, int slot)
{
    if (slot < kBuiltinSlotLimit || !self) return nullptr;
    RValue* cell = self->InternalReadQXVar(slot);
    if (!cell || cell->IsOwning()) return nullptr;
    const uint32_t kind = cell->Kind();
    if (kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_UNDEFINED || kind == VALUE_UNSET) return nullptr;
    return cell;
}

bool Var_ArgumentCell(int slot, int32_t& index, RValue*& cell)
{
    cell = nullptr;
    if (slot <= nStartGlobalVariables) return false;
    int32_t number;
    if (slot == nStartGlobalVariables + 1) {
        // `argument[i]`: the index picks the argument.
        number = index;
        index = ARRAY_INDEX_NO_INDEX;
    } else {
        number = slot - nStartGlobalVariables - 2;
    }
    if (number >= 0 && number < ArgumentCount && pCurrentArgs) cell = &pCurrentArgs[number];
    return true;
}

namespace {

// The object held in variable slot of object, or null.
QXObjectBase* HeldObject(QXObjectBase* object, int slot)
{
    const RValue* cell = object->InternalReadQXVar(slot);
    return (cell && cell->Kind() == VALUE_OBJECT) ? cell->pObj : nullptr;
}

} // namespace

RValue* Var_ScopeCell(VMExec* exec, int slot, bool create)
{
    const int number = slot & 0xFF;
    const int depth = (slot >> 8) & 0xFF;
    if (depth == 0) {
        // Only the arguments the call has: the area holds no more.
        return (pCurrentArgs && number < ArgumentCount) ? &pCurrentArgs[number] : nullptr;
    }
    QXObjectBase* scope = exec->pLocals;
    // The outer-scope link of a locals object is its previous link.
    for (int step = 0; step < depth && scope; ++step) scope = scope->m_pPrevObject;
    if (!scope) return nullptr;
    QXObjectBase* holder = HeldObject(scope, 0);
    QXObjectBase* owner = holder ? HeldObject(holder, 1) : nullptr;
    if (!owner) return nullptr;
    return create ? owner->InternalGetQXVar(number) : owner->InternalReadQXVar(number);
}

QXObjectBase* Var_PointerObject(const RValue* target)
{
    QXObjectBase* object = static_cast<QXObjectBase*>(target->ptr);
    if (fDoWallpaper) {
        if (target->flags != flagBitPattern) object = pGlobal;
        SetElementReferenceStamp(flagBitPattern + 16);
    }
    return object;
}

const char* Var_OwnerName(VMExec* exec, const VarAccess& access)
{
    return Variable_GetObjectName(exec->pSelf, exec->pOther, access.kind, access.slot);
}

const char* Var_VariableName(const VarAccess& access) { return Code_Variable_Find_Name(access.kind, access.slot); }

const char* Var_ObjectName(int objectIndex)
{
    return Instances_ObjectExists(objectIndex) ? Instances_ObjectName(objectIndex) : "(null)";
}

int32_t Var_KeyIndex(const RValue* key) { return TruncSaturated32(REAL_RValue_Ex(key)); }
