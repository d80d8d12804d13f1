/*
 * Builds the effects that room layers ask for and runs them through steps and room and layer
 * events. Setup picks an effect name from the layer's stored settings or its name, creates a
 * filter or script object wrapped in a CEffectInstance, stores it in the layer and lists the
 * layer's id in the room. Stepping and room events walk that id list, while layer begin and end
 * calls go straight to the given layer. The host instance, the temporary surfaces and the frame
 * counter are shared through g_effects. EffectsManager_Clean undoes all this, starting with the
 * layers' effects.
 */
#include "room/LayerEffects.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/Console.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "gfx/EffectDefs.h"
#include "gfx/Shader.h"
#include "gfx/Surface.h"
#include "object/EventDispatch.h"
#include "object/Instance.h"
#include "room/EffectObjects.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomTable.h"
#include "room/ScriptInstance.h"
#include "vm/Script.h"
#include "vm/StructRuntime.h"

namespace {

// An entry stays in the pool while its surface is lent out. releasedFrame is -1 until the first
// release and counts for nothing while inUse is set.
struct PooledSurface {
    int width, height, id, releasedFrame;
    bool inUse;
};

struct Manager {
    CInstance* host = nullptr;    // self of the effects' constructors
    std::vector<PooledSurface> pool;
    // Goes up by one per EffectsManager_StepEffectsForRoom call. It keeps an effect from stepping
    // twice in one call and gives the age of released surfaces.
    int32_t frame = 0;
} g_effects;

// Made on first use and registered as a global object; EffectsManager_Clean takes it out again,
// after which the next call makes a new one.
CInstance* HostInstance()
{
    if (!g_effects.host) {
        g_effects.host = ScriptInstance_Create();
        AddGlobalObject(g_effects.host);
    }
    return g_effects.host;
}

// An effect struct's "@@Dispose@@": its own "cleanup", when it has one.
void EffectDispose(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    CallObjectFunc(reinterpret_cast<QXObjectBase*>(self), "cleanup", 0, nullptr);
}

// The struct an effect's constructor script makes, or null.
QXObjectBase* ConstructEffect(const EffectInfo& info)
{
    const int script = Script_Find_Id(info.shaderOrScript.c_str());
    if (script < 0) return nullptr;
    CInstance* host = HostInstance();
    RValue made, index;
    SetUndefined(&made);
    SetInt32(&index, script);
    F_JSNewQBLObject(made, host, host, 1, &index);
    // A constructor that yields anything but a struct counts as failure, and its value is released
    // here.
    if (made.Kind() != VALUE_OBJECT || !made.pObj) {
        RELEASE_RValue(&made);
        return nullptr;
    }
    QXObjectBase* object = made.pObj;
    CScriptRef* dispose = JS_SetupFunction(EffectDispose, 0, false);
    dispose->m_name = "@@Dispose@@";
    object->Add("@@Dispose@@", dispose, int(ERV_WRITABLE | ERV_CONFIGURABLE));
    // The caller's EffectInstance holds the struct from here on.
    made.kind = VALUE_UNDEFINED;
    return object;
}

// A parameter's defaults in the raw form SetParam takes.
void SetDefaults(CEffectInstance& effect, const EffectParameterInfo& p)
{
    // SetParam gets a bare pointer plus a type, so each case builds an array whose element width
    // fits that type. The length passed is the number of defaults held, not Total().
    if (!p.hasDefaults) return;
    const int32_t count = p.Total();
    if (count < 1) return;
    switch (p.type) {
    case kEffectFloat: {
        std::vector<float> v(p.defaults.begin(), p.defaults.end());
        effect.SetParam(p.name.c_str(), p.type, int32_t(v.size()), v.data());
        break;
    }
    case kEffectInt: {
        std::vector<int32_t> v;
        // The cast cuts toward zero, so 2.9 gives 2 and -2.9 gives -2.
        for (double d : p.defaults) v.push_back(int32_t(d));
        effect.SetParam(p.name.c_str(), p.type, int32_t(v.size()), v.data());
        break;
    }
    case kEffectBool: {
        std::vector<uint8_t> v;
        // Tested against zero, not cast: 0.5 becomes 1, where a cast to an integer would give 0.
        for (double d : p.defaults) v.push_back(d != 0 ? 1 : 0);
        effect.SetParam(p.name.c_str(), p.type, int32_t(v.size()), v.data());
        break;
    }
    case kEffectSampler: {
        std::vector<const char*> v;
        // These pointers lead into the strings of p, which stay in place for the length of the
        // call.
        for (const std::string& s : p.samplerDefaults) v.push_back(s.c_str());
        effect.SetParam(p.name.c_str(), p.type, int32_t(v.size()), v.data());
        break;
    }
    default: break;
    }
}

void SetSingleLayer(QXObjectBase* object, bool single)
{
    if (RValue* cell = object->FindOrAllocValue("qbAffectsSingleLayerOnly")) {
        // The field may already hold a value, which has to be released before it is overwritten.
        RELEASE_RValue(cell);
        SetInt32(cell, single ? 1 : 0);
    }
}

bool HasPrefix(const char* name, const char* prefix) { return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0; }

// The effect a layer named "effect_..." or "filter_..." asks for.
std::string ConventionName(const char* layerName)
{
    // A layer named "effect_glow" asks for "_effect_glow". The name must not be null; callers make
    // sure of that with HasPrefix.
    std::string name(1, '_');
    name.append(layerName);
    return name;
}

// Gives an applied effect to the room's layers that ask for one and have none.
void SetUpRoomLayers(CRoom* room)
{
    for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next) {
        // A layer that already has an effect keeps it, so going over a room again doesn't rebuild
        // it.
        if (IsRValueAnEffect(&layer->m_effect)) continue;
        if (!layer->m_effectInfo && (HasPrefix(layer->m_name, "effect_") || HasPrefix(layer->m_name, "filter_")))
            GetEffectInfo(ConventionName(layer->m_name).c_str());
        EffectsManager_SetupLayerEffect(room, layer);
    }
}

// The game's end: the rooms' layers let go of their effects.
void ClearEffectsFromRooms()
{
    RValue none;
    SetUndefined(&none);
    for (int32_t i = 0; i < Room_Number(); ++i) {
        CRoom* room = Room_Data(i);
        if (!room) continue;
        for (int32_t n = 0; n < room->m_effectLayerIds.m_count; ++n)
            if (CLayer* layer = CLayerManager::GetLayerFromID(room, room->m_effectLayerIds.m_data[n]))
                EffectsManager_SetLayerEffect(layer, &none);
        // Emptied only after the loop, which reads the ids from this list.
        room->ClearEffectLayerIDs();
    }
}

void CallLayerEffect(CLayer* layer, const char* method, int type, int subtype)
{
    if (!layer || layer->m_effect.Kind() == VALUE_UNDEFINED || !layer->m_effectEnabled) return;
    QXObjectBase* object = GetEffectFromRValue(&layer->m_effect);
    if (!object) return;
    // Stays in scope until the function returns, so it covers the effect's method call below. The
    // layer's id is also that method's one argument.
    CurrentEventScope scope(layer->m_id, type, subtype);
    RValue id;
    SetInt32(&id, layer->m_id);
    CallObjectFunc(object, method, 1, &id);
}

void FreePool()
{
    // The surface may have been freed elsewhere in the meantime, hence the check.
    for (const PooledSurface& p : g_effects.pool)
        if (GR_Surface_Exists(p.id)) GR_Surface_Free(p.id, true);
    g_effects.pool.clear();
}

} // namespace

// Reuses a free surface of exactly this size, or creates one. Two requests for 640 by 360 with no
// release between them give two surfaces. A negative id means creation failed, and nothing is
// pooled then.
int EffectsManager_AcquireTempSurface(int width, int height)
{
    for (PooledSurface& p : g_effects.pool) {
        if (p.inUse || p.width != width || p.height != height || !GR_Surface_Exists(p.id)) continue;
        p.inUse = true;
        return p.id;
    }
    const int id = GR_Surface_Create(width, height, -1, eTextureFormat_A8R8G8B8);
    if (id >= 0) g_effects.pool.push_back({width, height, id, -1, true});
    return id;
}

// Frees nothing: the surface goes back for reuse, and the step call frees it later if nobody takes
// it. A second release just logs and leaves releasedFrame alone; an id the pool doesn't know is
// ignored.
void EffectsManager_ReleaseTempSurface(int id)
{
    for (PooledSurface& p : g_effects.pool) {
        if (p.id != id) continue;
        if (!p.inUse) {
            DebugConsoleOutput("Releasing temporary surface %d which is not in use\n", id);
            continue;
        }
        p.inUse = false;
        p.releasedFrame = g_effects.frame;
    }
}

void EffectsManager_CreateNewEffectInstance(const char* name, RValue* out)
{
    // Set first, so that on every early return the caller finds undefined and can test for it with
    // IsRValueAnEffect.
    SetUndefined(out);
    if (!name) return;
    const EffectInfo* info = GetEffectInfo(name);
    QXObjectBase* object = nullptr;
    if (info->type == kEffectFilter) {
        // A filter without its shader draws its layer unchanged.
        Shader* shader = GetShader(Shader_Find(info->shaderOrScript.c_str()));
        if (shader) object = new CFilterHost(shader, info);
    } else if (info->type == kEffectScript) {
        object = ConstructEffect(*info);
    }
    if (!object) return;
    auto* effect = new CEffectInstance(object, info);
    SetObject(out, effect);
    // Defaults go in at creation, before EffectsManager_SetupLayerEffect writes a layer's stored
    // parameters over them.
    for (const EffectParameterInfo& p : info->params) SetDefaults(*effect, p);
    SetSingleLayer(object, false);
}

void EffectsManager_SetLayerEffect(CLayer* layer, const RValue* value) { Layer_StoreScriptValue(layer, &layer->m_effect, value); }

// Stored settings win over the layer's name. If they are present but name no type, the layer gets
// no effect, even when its name starts with "effect_" or "filter_".
void EffectsManager_SetupLayerEffect(CRoom* room, CLayer* layer)
{
    const CLayerEffectInfo* stored = layer->m_effectInfo;
    std::string name;
    if (stored) {
        if (!stored->m_effectType) return;
        name = stored->m_effectType;
    } else if ((HasPrefix(layer->m_name, "effect_") || HasPrefix(layer->m_name, "filter_")) &&
               layer->m_effect.Kind() == VALUE_UNDEFINED) {
        name = ConventionName(layer->m_name);
    } else {
        return;
    }
    RValue value;
    EffectsManager_CreateNewEffectInstance(name.c_str(), &value);
    // On failure the layer stays as it was and its id isn't listed, so stepping doesn't look at
    // it.
    if (!IsRValueAnEffect(&value)) return;
    EffectsManager_SetLayerEffect(layer, &value);
    room->AddEffectLayerID(layer->m_id);
    auto* effect = static_cast<CEffectInstance*>(value.pObj);
    // The layer took the value above, which keeps the effect alive after this release. Releasing
    // before that would leave the pointer used below dangling.
    RELEASE_RValue(&value);
    if (!stored) return;
    for (int32_t i = 0; i < stored->m_numParams; ++i) {
        const CLayerEffectParam& p = stored->m_params[i];
        effect->SetParam(p.m_name, p.m_type, p.m_count, p.m_values);
    }
    SetSingleLayer(effect->m_object, stored->m_affectsSingleLayer);
}

void EffectsManager_StepEffectsForRoom(CRoom* room)
{
    // With no room at all the effects are skipped, but the pool is still trimmed and the frame
    // still counted.
    if (!room) room = g_RunningRoom;
    if (room) {
        // A copy: a step may change the room's list.
        const std::vector<int32_t> ids(room->m_effectLayerIds.m_data, room->m_effectLayerIds.m_data + room->m_effectLayerIds.m_count);
        for (int32_t id : ids) {
            CLayer* layer = CLayerManager::GetLayerFromID(room, id);
            if (!layer) continue;
            // A requested change of the enabled state takes hold here, for hidden layers too, so
            // CallLayerEffect sees it from this step on.
            layer->m_effectEnabled = layer->m_effectToBeEnabled;
            if (!layer->m_visible || !layer->m_effectEnabled || !IsRValueAnEffect(&layer->m_effect)) continue;
            auto* effect = static_cast<CEffectInstance*>(layer->m_effect.pObj);
            // Two listed layers can share one effect, as DuplicateRoomLayers shows. The mark is
            // set before the call, so the effect steps once per pass.
            if (effect->m_lastStepped == g_effects.frame || !effect->m_object) continue;
            effect->m_lastStepped = g_effects.frame;
            CallObjectFunc(effect->m_object, "step", 0, nullptr);
        }
    }
    auto& pool = g_effects.pool;
    for (size_t i = 0; i < pool.size();) {
        const PooledSurface& p = pool[i];
        // A surface released in frame 10 survives the passes of frames 10 and 11 and is freed in
        // frame 12, where the difference is 2. An entry whose surface no longer exists is dropped
        // even while in use.
        if ((p.inUse || g_effects.frame - p.releasedFrame <= 1) && GR_Surface_Exists(p.id)) {
            ++i;
            continue;
        }
        if (GR_Surface_Exists(p.id)) GR_Surface_Free(p.id, true);
        // The last entry fills the gap and i stays put, so the moved entry is checked next. p
        // refers to this slot and must not be used from here on.
        pool[i] = pool.back();
        pool.pop_back();
    }
    ++g_effects.frame;
}

// Doesn't look at m_effectEnabled, so a disabled effect gets the call as well; visibleOnly is the
// one filter on the layer's state.
void EffectsManager_ExecuteEffectEventsForRoom(const char* method, CRoom* room, bool visibleOnly)
{
    if (!room) room = g_RunningRoom;
    if (!room || !method) return;
    const std::vector<int32_t> ids(room->m_effectLayerIds.m_data, room->m_effectLayerIds.m_data + room->m_effectLayerIds.m_count);
    for (int32_t id : ids) {
        // Looked up anew for each id, so a layer removed by an earlier effect's method is passed
        // over.
        CLayer* layer = CLayerManager::GetLayerFromID(room, id);
        if (!layer || (visibleOnly && !layer->m_visible)) continue;
        if (QXObjectBase* object = GetEffectFromRValue(&layer->m_effect)) CallObjectFunc(object, method, 0, nullptr);
    }
}

void LayerEffect_Begin(CLayer* layer, int eventType, int eventSubtype)
{
    CallLayerEffect(layer, "layer_begin", eventType, eventSubtype);
}

void LayerEffect_End(CLayer* layer, int eventType, int eventSubtype)
{
    CallLayerEffect(layer, "layer_end", eventType, eventSubtype);
}

void EffectsManager_Init()
{
    // Goes through the whole room table, not just the running room, so the rooms have to be loaded
    // by now.
    for (int32_t i = 0; i < Room_Number(); ++i)
        if (CRoom* room = Room_Data(i)) SetUpRoomLayers(room);
}

void EffectsManager_RoomStart() { EffectsManager_ExecuteEffectEventsForRoom("room_start", g_RunningRoom, false); }

void EffectsManager_RoomEnd() { EffectsManager_ExecuteEffectEventsForRoom("room_end", g_RunningRoom, false); }

void EffectsManager_Clean()
{
    // Effects go first, while the host and the pool are still there for any cleanup they run.
    ClearEffectsFromRooms();
    // Without automatic collection this frees the instance at once.
    RemoveGlobalObject(g_effects.host);
    g_effects.host = nullptr;
    FreePool();
    // The pool is empty by now, so no entry is left with a releasedFrame from the old count.
    g_effects.frame = 0;
}
