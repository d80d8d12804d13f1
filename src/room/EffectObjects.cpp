/*
 * Connects layer effects to script: a wrapper object reads and writes an effect's parameters as
 * named members of the object that implements it, and a filter host offers built-in handlers as
 * methods under the names the room calls. Parameter names come from the effect's definition, which
 * decides what the parameter calls accept. The host's handlers work together through its fields:
 * the step handler keeps the clock, and the room end handler frees the temporary surface. Both
 * object types belong to the garbage collector, so links between objects are reported to it and
 * the wrapper never frees what it points to.
 */
#include "room/EffectObjects.h"

#include <cstring>

#include "core/Array.h"
#include "core/GCObjectContainer.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "core/ScriptRef.h"
#include "core/Timing.h"
#include "core/VariableSlots.h"
#include "gfx/EffectDefs.h"
#include "gfx/Shader.h"
#include "gfx/Surface.h"
#include "sprite/SpriteTable.h"
#include "vm/Calls.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace {

// The number the next effect instance gets; after INT32_MAX it starts again at 0.
int32_t g_instanceCounter = 0;

// The order must match the enum in CFilterHost: the constructor stores the handle of entry i in
// m_common[i], which is then read by enum name.
const char* const kCommonNames[CFilterHost::kCommonCount] = {"qb_vTime", "qb_pTime", "qb_pSurfaceDimensions",
                                                             "qb_pSurfaceTexelSize", "qb_pCamOffset",
                                                             "qb_pPreMultiplyAlpha"};

// Built-in handlers receive self typed as an instance, whatever object the method was called on.
// The kind is checked before the downcast, and any other object gives null, which makes the
// handlers do nothing.
CFilterHost* HostOf(CInstance* self)
{
    auto* object = reinterpret_cast<QXObjectBase*>(self);
    return object && object->m_kind == OBJECT_KIND_FILTER_HOST ? static_cast<CFilterHost*>(object) : nullptr;
}

// Drops only the surface id; FilterRoomEnd is the handler that frees the surface.
void FilterForget(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    if (CFilterHost* host = HostOf(self)) host->m_tempSurface = -1;
}

void FilterStep(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    CFilterHost* host = HostOf(self);
    if (!host) return;
    const int64_t now = Timing_Time();
    // A negative start means no step has run yet. The first step only records the time, so steps
    // at 1000 and 1016 leave m_elapsed at 0 and then 16.
    if (host->m_start < 0) host->m_start = now;
    else host->m_elapsed = now - host->m_start;
}

void FilterNothing(RValue& result, CInstance*, CInstance*, int, RValue*) { SetUndefined(&result); }

void FilterRoomEnd(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    CFilterHost* host = HostOf(self);
    if (!host) return;
    // The surface may already be gone, so its existence is checked first. The id is then reset
    // either way, which keeps a later call from freeing a surface that has since taken the same
    // id.
    if (host->m_tempSurface != -1 && GR_Surface_Exists(host->m_tempSurface)) GR_Surface_Free(host->m_tempSurface, true);
    host->m_tempSurface = -1;
}

void FilterLayerBegin(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    if (CFilterHost* host = HostOf(self)) FilterHost_LayerBegin(host);
}

void FilterLayerEnd(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    if (CFilterHost* host = HostOf(self)) FilterHost_LayerEnd(host);
}

void AddMethod(QXObjectBase* object, const char* name, CScriptRef::BuiltInHandler handler, int argc)
{
    CScriptRef* method = JS_SetupFunction(handler, argc, false);
    method->m_name = name;
    // Not enumerable, unlike the members Assign writes, so the methods stay apart from the
    // parameters when members are listed.
    object->Add(name, method, int(ERV_WRITABLE | ERV_CONFIGURABLE));
}

// One value of a parameter as the member holds it.
void ParamValue(RValue* out, int32_t type, const void* values, int32_t i)
{
    // Writes only numbers or undefined, never a counted value, so callers need not release what
    // they get. An unknown type gives undefined.
    switch (type) {
    case kEffectFloat: SetReal(out, static_cast<const float*>(values)[i]); break;
    case kEffectInt: SetInt32(out, static_cast<const int32_t*>(values)[i]); break;
    case kEffectBool: SetInt32(out, static_cast<const uint8_t*>(values)[i]); break;
    case kEffectSampler: {
        const char* name = static_cast<const char* const*>(values)[i];
        SetInt32(out, name ? Sprite_Find(name) : -1);
        break;
    }
    default: SetUndefined(out); break;
    }
}

constexpr const char* kParameterPrototypeClass = "[[EffectParameterObject]]";
QXObjectBase* g_parameterPrototype = nullptr;
int g_parameterPrototypeSlot = -1;  // the slot "toString" had when it was made

// The shared prototype of parameter structs, made once per run (a restart
// may have freed every object and renumbered the variables since).
QXObjectBase* ParameterPrototype()
{
    QXObjectBase* p = g_parameterPrototype;
    // The order matters: p may point to freed memory, so the container is asked about the address
    // before anything is read through it. Kind and class then rule out another object that was
    // given the same address, and the slot check rules out a prototype made under an older
    // variable numbering.
    if (p && pGCObjectContainer && pGCObjectContainer->m_pObjects->Contains(p) &&
        p->m_kind == OBJECT_KIND_SHARED_PROTOTYPE && p->m_class == kParameterPrototypeClass &&
        Code_Variable_Find_Slot_From_Name(nullptr, "toString") == g_parameterPrototypeSlot)
        return p;
    RValue holder;
    p = QXSetInstance(&holder);
    p->m_kind = OBJECT_KIND_SHARED_PROTOTYPE;
    p->m_class = kParameterPrototypeClass;
    p->m_flags |= QXOBJ_EXTENSIBLE;
    AddGlobalObject(p);
    CScriptRef* text = JS_SetupFunction(F_QBL_Object_prototype_toString, 0, false);
    text->m_name = "toString";
    // Flags of 0 leave "toString" neither writable, enumerable nor configurable.
    p->Add("toString", text, 0);
    g_parameterPrototype = p;
    g_parameterPrototypeSlot = Code_Variable_Find_Slot_From_Name(nullptr, "toString");
    return p;
}

// An exact, case-sensitive match against the definition. Without a definition no name is a
// parameter.
bool IsParameter(const EffectInfo* info, const char* name)
{
    if (!info || !name) return false;
    for (const EffectParameterInfo& p : info->params)
        if (p.name == name) return true;
    return false;
}

void Assign(QXObjectBase* object, const char* name, const RValue* value)
{
    RValue* cell = object->FindOrAllocValue(name);
    if (!cell) return;
    ASSIGN_RValue(cell, value);
    // Set after the assignment, so the member has these attributes whatever flags the source value
    // carried.
    cell->flags = ERV_ENUMERABLE | ERV_CONFIGURABLE | ERV_WRITABLE;
}

} // namespace

CEffectInstance::CEffectInstance(QXObjectBase* object, const EffectInfo* info)
    : QXObjectBase(0, OBJECT_KIND_EFFECT_INSTANCE), m_object(object), m_info(info)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_EFFECT_INSTANCE;
    m_class = "EffectInstance";
    m_number = g_instanceCounter;
    g_instanceCounter = g_instanceCounter == INT32_MAX ? 0 : g_instanceCounter + 1;
    // Reports the new link to the collector, as GetParamVars does for the prototype it sets.
    if (m_object) DeterminePotentialRoot(this, m_object);
}

bool CEffectInstance::Mark4GC(uint32_t* bits, int bitCount)
{
    // The held object is queued only when the base class answers true. This link keeps the
    // implementing object alive for as long as the wrapper is reachable.
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    if (m_object) AddGCRefObj(m_object, false, this, false);
    return true;
}

void CEffectInstance::PreFree()
{
    // The link is dropped without freeing the object, which the collector owns. From here on the
    // parameter methods find null and answer null or false.
    m_object = nullptr;
    QXObjectBase::PreFree();
}

void CEffectInstance::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CEffectInstance::ThreadFree(bool keepMap, GCContext* context)
{
    // PreFree is not called on this path, so the link is cleared here as well.
    m_object = nullptr;
    FreeVars(this, keepMap, context);
    delete this;
}

void CEffectInstance::SetParam(const char* name, int32_t type, int32_t count, const void* values)
{
    if (!m_object || !name || !values || count < 1) return;
    RValue* cell = m_object->FindOrAllocValue(name);
    if (!cell) return;
    // The old value is released first, and the cell is left undefined so that SET_RValue below
    // starts a new array instead of writing into a previous one. A call rejected above leaves the
    // member as it was.
    RELEASE_RValue(cell);
    SetUndefined(cell);
    if (count < 2) {
        ParamValue(cell, type, values, 0);
        return;
    }
    // The last element first: the array grows once.
    for (int32_t i = count - 1; i >= 0; --i) {
        RValue v;
        ParamValue(&v, type, values, i);
        SET_RValue(cell, &v, m_object, i);
    }
}

// Gives the member's own cell, not a copy, so writing through it changes the effect.
RValue* CEffectInstance::GetVar(const char* name) { return GetObjectVar(m_object, name, nullptr); }

RValue* CEffectInstance::GetParamVar(const char* name)
{
    if (!m_object || !IsParameter(m_info, name)) return nullptr;
    return m_object->FindOrAllocValue(name);
}

bool CEffectInstance::GetParamVars(RValue* out)
{
    if (!m_object || !m_info || m_info->params.empty()) return false;
    QXObjectBase* prototype = ParameterPrototype();
    QXObjectBase* values = JS_NewPlainStruct(out);
    values->m_prototype = prototype;
    DeterminePotentialRoot(values, prototype);
    values->m_class = "EffectParameterObject";
    for (const EffectParameterInfo& p : m_info->params) {
        RValue undefined;
        SetUndefined(&undefined);
        const RValue* current = GetObjectVar(m_object, p.name.c_str(), nullptr);
        // A parameter that was never set still appears in the struct, holding undefined, so the
        // struct has a member for each parameter.
        Assign(values, p.name.c_str(), current ? current : &undefined);
    }
    return true;
}

bool CEffectInstance::GetParamNames(RValue* result)
{
    if (!m_object || !m_info || m_info->params.empty()) return false;
    std::vector<RValue> names(m_info->params.size());
    for (size_t i = 0; i < names.size(); ++i) {
        names[i].pRefString = RefString_Create(m_info->params[i].name.c_str());
        names[i].flags = 0;
        names[i].kind = VALUE_STRING;
    }
    result->pRefArray = ARRAY_RefAlloc();
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    Array_Append(result->pRefArray, names.data(), int32_t(names.size()));
    // The references made by RefString_Create belong to names, and are given up once the array has
    // been filled.
    for (RValue& name : names) RELEASE_RValue(&name);
    return true;
}

bool CEffectInstance::SetParamVar(const char* name, const RValue* value)
{
    if (!m_object || !value || !IsParameter(m_info, name)) return false;
    Assign(m_object, name, value);
    return true;
}

bool CEffectInstance::SetParamVars(QXObjectBase* values)
{
    if (!m_object || !m_info || !values || m_info->params.empty()) return false;
    // Walks the definition, not the members of values: extra members are ignored, and parameters
    // that values lacks keep what they had. The result is true even when nothing matched.
    for (const EffectParameterInfo& p : m_info->params)
        if (const RValue* v = GetObjectVar(values, p.name.c_str(), nullptr)) Assign(m_object, p.name.c_str(), v);
    return true;
}

// Needs a definition: info is read here without a null test, unlike in CEffectInstance.
CFilterHost::CFilterHost(Shader* shader, const EffectInfo* info)
    : QXObjectBase(0, OBJECT_KIND_FILTER_HOST), m_shader(shader), m_info(info)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_FILTER_HOST;
    m_class = "FilterHost";
    m_flags |= QXOBJ_EXTENSIBLE;
    for (int i = 0; i < kCommonCount; ++i) m_common[i] = Shader_Get_Uniform_Handle(shader, kCommonNames[i]);
    // Each pass adds one entry to all three vectors, so index i means info->params[i] in each. The
    // -1 for other types keeps them aligned: a float followed by a sampler gives m_dimensions a -1
    // and then the sampler's handle.
    for (const EffectParameterInfo& p : info->params) {
        const bool sampler = p.type == kEffectSampler;
        m_handles.push_back(sampler ? Shader_Get_Sampler_Index(shader, p.name.c_str())
                                    : Shader_Get_Uniform_Handle(shader, p.name.c_str()));
        m_dimensions.push_back(sampler ? Shader_Get_Uniform_Handle(shader, (p.name + "Dimensions").c_str()) : -1);
        m_texelSizes.push_back(sampler ? Shader_Get_Uniform_Handle(shader, (p.name + "TexelSize").c_str()) : -1);
    }
    AddMethod(this, "cleanup", FilterForget, 0);
    AddMethod(this, "step", FilterStep, 0);
    AddMethod(this, "layer_begin", FilterLayerBegin, 1);
    AddMethod(this, "layer_end", FilterLayerEnd, 1);
    // Registered although it does nothing, so the host answers to all the method names the room
    // calls.
    AddMethod(this, "room_start", FilterNothing, 0);
    AddMethod(this, "room_end", FilterRoomEnd, 0);
    AddMethod(this, "@@Dispose@@", FilterForget, 0);
}

void CFilterHost::Free(bool keepMap)
{
    PreFree();
    FreeVars(this, keepMap, nullptr);
    // The object is gone after this line, so callers must not touch it once Free returns.
    delete this;
}

void CFilterHost::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

bool IsRValueAnEffect(const RValue* value)
{
    return value && value->Kind() == VALUE_OBJECT && value->pObj && value->pObj->m_kind == OBJECT_KIND_EFFECT_INSTANCE;
}

QXObjectBase* GetEffectFromRValue(const RValue* value)
{
    // The kind test makes the cast valid. The result is also null for an effect whose implementing
    // object has been dropped.
    return IsRValueAnEffect(value) ? static_cast<CEffectInstance*>(value->pObj)->m_object : nullptr;
}

RValue* GetObjectVar(QXObjectBase* object, const char* name, bool* found)
{
    RValue* cell = object && name ? object->FindValue(name) : nullptr;
    if (found) *found = cell != nullptr;
    return cell;
}

void CallObjectFunc(QXObjectBase* object, const char* name, int argc, RValue* args)
{
    RValue* member = GetObjectVar(object, name, nullptr);
    // A missing member is no error, so an effect's struct may define just the methods it needs.
    if (!member || !MethodOf(member)) return;
    // The call may replace the member: call a counted copy.
    RValue method, result;
    SetUndefined(&method);
    SetUndefined(&result);
    ASSIGN_RValue(&method, member);
    std::vector<RValue*> pointers;
    // The callee takes an array of pointers, so args must hold at least argc values. With argc 0 a
    // null pointer is passed instead.
    for (int i = 0; i < argc; ++i) pointers.push_back(&args[i]);
    try {
        QXQBL_CallMethod(object, object, &result, argc, &method, pointers.empty() ? nullptr : pointers.data());
    } catch (...) {
        RELEASE_RValue(&method);
        RELEASE_RValue(&result);
        throw;
    }
    RELEASE_RValue(&method);
    RELEASE_RValue(&result);
}
