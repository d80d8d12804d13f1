// effect_*: the built-in effects made below or above the scene, on a layer
// or at a depth.
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleEffects.h"
#include "physics/particles/ParticleSystem.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;

// Reads five arguments in a row from first: kind, x, y, size and colour. first is 0 for the below
// and above functions and 1 where the leading argument names a layer or depth.
void CreateScriptEffect(int32_t system, Args a, int first)
{
    const int32_t kind = QXGetInt32(a, first);
    const float x = QXGetFloat(a, first + 1), y = QXGetFloat(a, first + 2);
    const int32_t size = QXGetInt32(a, first + 3);
    Effect_Create(system, kind, x, y, size, uint32_t(QXGetInt32(a, first + 4)));
}

// Keeps one particle system per layer, so repeated effects on a layer share it. The layer must not
// be null; both callers test it.
void CreateScriptEffectOnLayer(CLayer* layer, Args a, int first)
{
    // A kept system that is gone, or that another layer holds now (ids are
    // reused), is replaced.
    int32_t kept = Effect_LayerSystem(layer->m_id);
    if (!ParticleSystem_Exists(kept) || ParticleSystem_GetLayer(kept) != layer->m_id) {
        kept = ParticleSystem_Create(layer->m_id, false, -1);
        // Recorded so that the next effect on this layer finds the system instead of making
        // another.
        Effect_SetLayerSystem(layer->m_id, kept);
    }
    CreateScriptEffect(kept, a, first);
}

void F_EffectCreateBelow(RValue&, CInstance*, CInstance*, int, Args a)
{
    // The id is asked for again after the check, not kept from before it, so that a system made by
    // the check is the one used.
    if (!ParticleSystem_Exists(Effect_BelowSystem())) Eff_Check_Systems();
    CreateScriptEffect(Effect_BelowSystem(), a, 0);
}
void F_EffectCreateAbove(RValue&, CInstance*, CInstance*, int, Args a)
{
    if (!ParticleSystem_Exists(Effect_AboveSystem())) Eff_Check_Systems();
    CreateScriptEffect(Effect_AboveSystem(), a, 0);
}
void F_EffectCreateLayer(RValue&, CInstance*, CInstance*, int, Args a)
{
    if (CLayer* layer = PartLayerArg("effect_create_layer", a, 0)) CreateScriptEffectOnLayer(layer, a, 1);
}
void F_EffectCreateDepth(RValue&, CInstance*, CInstance*, int, Args a)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    if (!room) return;
    const int32_t depth = QXGetInt32(a, 0);
    // An existing layer at that depth is preferred; a dynamic one is added only when there is
    // none, or each call could pile up another layer.
    CLayer* layer = CLayerManager::GetLayerWithDepth(room, depth, false);
    if (!layer) layer = CLayerManager::AddDynamicLayer(room, depth);
    if (layer) CreateScriptEffectOnLayer(layer, a, 1);
}
void F_EffectClear(RValue&, CInstance*, CInstance*, int, Args) { Effect_Clear(); }

} // namespace

void AddEffectFunctions()
{
    Function_Add("effect_create_below", F_EffectCreateBelow, 5, true);
    Function_Add("effect_create_above", F_EffectCreateAbove, 5, true);
    // Six arguments here and for depth: the place comes first, then the same five as above.
    Function_Add("effect_create_layer", F_EffectCreateLayer, 6, true);
    Function_Add("effect_create_depth", F_EffectCreateDepth, 6, true);
    Function_Add("effect_clear", F_EffectClear, 0, true);
}
