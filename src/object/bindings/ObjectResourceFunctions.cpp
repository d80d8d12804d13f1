// The object resource functions: existence, name, sprite, mask, parent and
// flags of an object, its ancestry, and changing its sprite, mask and flags
// for instances created afterwards. An object argument outside the table is
// refused; an index inside it without an object answers as "missing".
#include "object/bindings/ObjectResourceFunctions.h"

#include "core/RValue.h"
#include "object/Object.h"
#include "object/ObjectTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/AssetArguments.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

constexpr uint32_t kSpriteRef = REFCAT_ASSET << 24 | 1;

int32_t ObjectArg(RValue* args, int i, AssetArgMode mode = AssetArgMode::Checked)
{
    return QXGetAssetRef(args, i, REF_OBJECT, g_ObjectNumber, mode);
}

CObjectQB* ObjectOf(RValue* args, int i) { return Object_Data(ObjectArg(args, i)); }

void F_ObjectExists(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    SetBool(&r, Object_Exists(ObjectArg(a, 0, AssetArgMode::Quiet)));
}

void F_ObjectGetName(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    QXCreateString(&r, Object_Name(ObjectArg(a, 0, AssetArgMode::Names)));
}

// A reference of the given type to the index read from the object; the
// number -1 when the slot holds no object.
template <int32_t CObjectQB::*Field, uint32_t RefType>
void F_ObjectGetRef(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CObjectQB* object = ObjectOf(a, 0);
    if (!object) return SetReal(&r, -1);
    SetRef(&r, RefType, object->*Field);
}

template <uint32_t Flag>
void F_ObjectGetFlag(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CObjectQB* object = ObjectOf(a, 0);
    SetReal(&r, object && (object->m_flags & Flag) ? 1 : 0);
}

void F_ObjectGetPhysics(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CObjectQB* object = ObjectOf(a, 0);
    SetReal(&r, object && object->m_usesPhysics ? 1 : 0);
}

void F_ObjectIsAncestor(RValue& r, CInstance*, CInstance*, int, RValue* a)
{
    const CObjectQB* object = ObjectOf(a, 0);
    const int32_t ancestor = ObjectArg(a, 1);
    SetReal(&r, 0);
    if (!object) return;
    // Parent chains were checked for loops when the objects loaded; the walk
    // is still bounded by the table, so no chain can hold it.
    int32_t parent = object->m_parentIndex;
    for (int32_t steps = 0; parent >= 0 && steps < g_ObjectNumber; ++steps) {
        if (parent == ancestor) return SetReal(&r, 1);
        const CObjectQB* up = Object_Data(parent);
        if (!up) return;
        parent = up->m_parentIndex;
    }
}

template <int32_t CObjectQB::*Field>
void F_ObjectSetIndex(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CObjectQB* object = ObjectOf(a, 0);
    const int32_t value = QXGetInt32(a, 1);
    if (object) object->*Field = value;
}

template <uint32_t Flag>
void F_ObjectSetFlag(RValue&, CInstance*, CInstance*, int, RValue* a)
{
    CObjectQB* object = ObjectOf(a, 0);
    const bool on = QXGetBool(a, 1);
    if (!object) return;
    if (on)
        object->m_flags |= Flag;
    else
        object->m_flags &= ~Flag;
}

} // namespace

void InitObjectResourceFunctions()
{
    Function_Add("object_exists", F_ObjectExists, 1, true);
    Function_Add("object_get_name", F_ObjectGetName, 1, true);
    Function_Add("object_get_sprite", F_ObjectGetRef<&CObjectQB::m_spriteIndex, kSpriteRef>, 1, true);
    Function_Add("object_get_solid", F_ObjectGetFlag<OBJECT_FLAG_SOLID>, 1, true);
    Function_Add("object_get_visible", F_ObjectGetFlag<OBJECT_FLAG_VISIBLE>, 1, true);
    Function_Add("object_get_persistent", F_ObjectGetFlag<OBJECT_FLAG_PERSISTENT>, 1, true);
    Function_Add("object_get_mask", F_ObjectGetRef<&CObjectQB::m_maskIndex, kSpriteRef>, 1, true);
    Function_Add("object_get_parent", F_ObjectGetRef<&CObjectQB::m_parentIndex, REF_OBJECT>, 1, true);
    Function_Add("object_get_physics", F_ObjectGetPhysics, 1, true);
    Function_Add("object_is_ancestor", F_ObjectIsAncestor, 2, true);
    Function_Add("object_set_sprite", F_ObjectSetIndex<&CObjectQB::m_spriteIndex>, 2, true);
    Function_Add("object_set_solid", F_ObjectSetFlag<OBJECT_FLAG_SOLID>, 2, true);
    Function_Add("object_set_visible", F_ObjectSetFlag<OBJECT_FLAG_VISIBLE>, 2, true);
    Function_Add("object_set_persistent", F_ObjectSetFlag<OBJECT_FLAG_PERSISTENT>, 2, true);
    Function_Add("object_set_mask", F_ObjectSetIndex<&CObjectQB::m_maskIndex>, 2, true);
}
