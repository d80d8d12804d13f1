/*
 * Hands nine-slice settings to game code as a collected object whose property reads and writes go
 * straight to the settings. NineSlice_ToValue reuses the object that m_script remembers, and the
 * object holds a counted reference to the settings, while m_script is a bare back pointer that has
 * to be cleared before the object goes. The accessors sit on one shared prototype, made on first
 * use and made again once it is no longer current.
 */
#include "sprite/NineSliceObject.h"

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/GCObjectContainer.h"
#include "core/HashMap.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"
#include "sprite/NineSlice.h"
#include "vm/StringResult.h"

namespace {

constexpr const char* kPrototypeClass = "NineSlicePrototype";

QXObjectBase* g_prototype = nullptr;
int g_prototypeLeftSlot = -1;  // the slot "left" had when the prototype was made

CNineSliceData* SettingsOf(QXObjectBase* self)
{
    // The accessors can be reached with some other object as self, so the kind is checked before
    // the cast.
    if (!self || self->m_kind != OBJECT_KIND_NINESLICE) return nullptr;
    return static_cast<CNineSliceObject*>(self)->m_settings;
}

// The index the script used: the getter's first argument, the setter's
// second (after the value).
int32_t IndexArg(RValue** args, int at)
{
    if (!args || !args[at]) return ARRAY_INDEX_NO_INDEX;
    return int32_t(args[at]->v64);
}

template <NineSliceProperty P>
RValue& Get(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    CNineSliceData* s = SettingsOf(self);
    if (!s) {
        SetUndefined(&result);
        return result;
    }
    NineSlice_GetProperty(*s, P, IndexArg(args, 0), &result);
    return result;
}

template <NineSliceProperty P>
RValue& Set(QXObjectBase* self, QXObjectBase*, RValue& result, int, RValue** args)
{
    CNineSliceData* s = SettingsOf(self);
    // A self without settings, or a call without a value, is ignored without an error, where the
    // getter answers undefined.
    if (s && args && args[0]) NineSlice_SetProperty(*s, P, args[0], IndexArg(args, 1));
    return result;
}

// Still one of the objects kept for the run (a restart may have freed the
// whole object world since), made under the current variable numbering.
bool PrototypeIsCurrent()
{
    // The pointer may be stale, so membership is tested before any field is read through it.
    if (!g_prototype || !pGCObjectContainer || !pGCObjectContainer->m_pObjects->Contains(g_prototype)) return false;
    // The address may have been taken by another object since, so kind and class are compared too.
    if (g_prototype->m_kind != OBJECT_KIND_SHARED_PROTOTYPE || g_prototype->m_class != kPrototypeClass) return false;
    // The slot of "left" stands for the whole numbering: if it has moved, the names the accessors
    // were stored under no longer match.
    return Code_Variable_Find_Slot_From_Name(nullptr, "left") == g_prototypeLeftSlot;
}

QXObjectBase* Prototype()
{
    if (PrototypeIsCurrent()) return g_prototype;
    RValue holder;
    QXObjectBase* prototype = QXSetInstance(&holder);
    prototype->m_kind = OBJECT_KIND_SHARED_PROTOTYPE;
    prototype->m_class = kPrototypeClass;
    prototype->m_flags |= QXOBJ_EXTENSIBLE;
    AddGlobalObject(prototype);
    const int attributes = int(ERV_CONFIGURABLE | ERV_WRITABLE);
    using P = NineSliceProperty;
    prototype->SetProperty("left", true, Get<P::Left>, Set<P::Left>, attributes);
    prototype->SetProperty("top", true, Get<P::Top>, Set<P::Top>, attributes);
    prototype->SetProperty("right", true, Get<P::Right>, Set<P::Right>, attributes);
    prototype->SetProperty("bottom", true, Get<P::Bottom>, Set<P::Bottom>, attributes);
    prototype->SetProperty("enabled", true, Get<P::Enabled>, Set<P::Enabled>, attributes);
    prototype->SetProperty("tilemode", true, Get<P::TileMode>, Set<P::TileMode>, attributes);
    g_prototype = prototype;
    // Looked up after the properties are set, so it is the slot in force once the name is in use.
    g_prototypeLeftSlot = Code_Variable_Find_Slot_From_Name(nullptr, "left");
    return prototype;
}

void Forget(CNineSliceObject* object)
{
    // A doomed object can be freed after NineSlice_ToValue has made a newer one for the same
    // settings. The comparison keeps the old object from wiping the new one's link.
    if (object->m_settings && object->m_settings->m_script == object) object->m_settings->m_script = nullptr;
}

} // namespace

CNineSliceObject::CNineSliceObject(CNineSliceData* settings) : QXObjectBase(0, VALUE_UNSET), m_settings(settings)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_NINESLICE;
    m_class = "NineSlice";
    m_prototype = Prototype();
    DeterminePotentialRoot(this, m_prototype);
    if (m_settings) m_settings->Retain();
}

CNineSliceObject::~CNineSliceObject()
{
    // Forget writes into the settings, so it has to run before Release, which may give up their
    // last reference.
    Forget(this);
    if (m_settings) m_settings->Release();
    m_settings = nullptr;
}

void CNineSliceObject::PreFree()
{
    // Only the back pointer goes here; the reference stays until the destructor releases it.
    Forget(this);
    QXObjectBase::PreFree();
}

void CNineSliceObject::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CNineSliceObject::ThreadFree(bool keepMap, GCContext* context)
{
    // This path does not go through PreFree, so it breaks the link itself before the variables are
    // freed.
    Forget(this);
    FreeVars(this, keepMap, context);
    delete this;
}

void NineSlice_ToValue(CNineSliceData* settings, RValue* out)
{
    if (!settings) return SetUndefined(out);
    CNineSliceObject* object = settings->m_script;
    // An object already marked for collection must not be handed out again, so a new one takes its
    // place in m_script.
    if (!object || GC_IsDoomed(object)) {
        object = new CNineSliceObject(settings);
        settings->m_script = object;
    }
    out->pObj = object;
    out->flags = 0;
    out->kind = VALUE_OBJECT;
}

CNineSliceData* NineSlice_FromValue(const RValue* value)
{
    // The settings come back without an added reference; a caller that keeps them has to retain
    // them.
    if (!value || value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
    return SettingsOf(value->pObj);
}
