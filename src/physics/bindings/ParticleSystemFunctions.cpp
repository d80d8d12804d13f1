// part_system_*: making live particle systems (empty or from an asset),
// placing, tinting, updating and drawing them.
#include "core/Error.h"
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleAssetInstance.h"
#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleDraw.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleUpdate.h"
#include "room/Layer.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Args = RValue*;

// The asset args[index] names; -1 after the report when there is none.
int32_t PartCreationAsset(const char* name, Args a, int index)
{
    // The lenient reader leaves the decision to the existence test below, so the report can carry
    // the name of the script function that was called. Callers treat a negative result as already
    // reported and simply return.
    const int32_t asset = PartAssetArgLenient(a, index);
    if (ParticleSystemAsset_Exists(asset)) return asset;
    QXError("%s particle system resource %d does not exist", name, asset);
    return -1;
}

// With no argument it makes an empty system, otherwise an instance of the asset in a[0]. The first
// -1 stands where the layer version passes a layer id, and true stands where that version passes
// persistent, so systems made here are persistent.
void F_PartSystemCreate(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    // Set before anything can fail, so that an early return still hands the script a
    // particle-system reference, with index -1, instead of an unset value.
    SetRef(&r, kParticleSystemRef, -1);
    if (argc < 1) {
        SetRef(&r, kParticleSystemRef, ParticleSystem_Create(-1, true, -1));
        return;
    }
    const int32_t asset = PartCreationAsset("part_system_create", a, 0);
    if (asset < 0) return;
    SetRef(&r, kParticleSystemRef, ParticleSystemAsset_MakeInstance(asset, -1, true, nullptr, -1));
}

// The arguments are layer, persistent and asset, the last two optional. One argument gives an
// empty system that is not persistent, two let the script choose persistence, and three make an
// instance of the asset on that layer.
void F_PartSystemCreateLayer(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    constexpr const char* kName = "part_system_create_layer";
    SetRef(&r, kParticleSystemRef, -1);
    // This function is registered without a fixed count, so it has to check for its one required
    // argument itself before reading a[0].
    if (argc < 1) {
        QXError("%s: Illegal argument count expected 1 got %d", kName, argc);
        return;
    }
    CLayer* layer = PartLayerArg(kName, a, 0);
    // PartLayerArg is given the function's name for its messages, so a null layer needs no further
    // report here. The result stays at the -1 set above.
    if (!layer) return;
    // The argc test must come first: it stops the read of a[1] when the script passed only a
    // layer.
    const bool persistent = argc > 1 && QXGetBool(a, 1);
    if (argc < 3) {
        SetRef(&r, kParticleSystemRef, ParticleSystem_Create(layer->m_id, persistent, -1));
        return;
    }
    const int32_t asset = PartCreationAsset(kName, a, 2);
    // The asset helper has already reported the problem; no empty system is made in its place.
    if (asset < 0) return;
    SetRef(&r, kParticleSystemRef, ParticleSystemAsset_MakeInstance(asset, layer->m_id, persistent, nullptr, -1));
}

// Read leniently, as in the exists handler, so the particle code gets to decide what an index that
// names no system means.
void F_PartSystemDestroy(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Destroy(PartSystemArgLenient(a, 0));
}
// Gives the real 1 or 0. The strict reader would be wrong here, since a system that is gone is an
// expected answer and not a mistake.
void F_PartSystemExists(RValue& r, CInstance*, CInstance*, int, Args a)
{
    SetReal(&r, ParticleSystem_Exists(PartSystemArgLenient(a, 0)) ? 1 : 0);
}
void F_PartSystemClear(RValue&, CInstance*, CInstance*, int, Args a) { ParticleSystem_Clear(PartSystemArg(a, 0), true); }
void F_PartSystemDrawOrder(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_DrawOrder(PartSystemArg(a, 0), QXGetBool(a, 1));
}
// The depth passes through a float, which holds whole numbers exactly only up to 16777216.
void F_PartSystemDepth(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Depth(PartSystemArg(a, 0), QXGetFloat(a, 1));
}
// The colour is read as a signed integer and then reinterpreted, so all 32 bits survive: -1
// becomes 0xFFFFFFFF.
void F_PartSystemColor(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Color(PartSystemArg(a, 0), uint32_t(QXGetInt32(a, 1)), QXGetFloat(a, 2));
}
void F_PartSystemPosition(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Position(PartSystemArg(a, 0), QXGetFloat(a, 1), QXGetFloat(a, 2));
}
void F_PartSystemAngle(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_Angle(PartSystemArg(a, 0), QXGetFloat(a, 1));
}
void F_PartSystemAutomaticUpdate(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_AutomaticUpdate(PartSystemArg(a, 0), QXGetBool(a, 1));
}
void F_PartSystemAutomaticDraw(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_AutomaticDraw(PartSystemArg(a, 0), QXGetBool(a, 1));
}
void F_PartSystemUpdate(RValue&, CInstance*, CInstance*, int, Args a) { ParticleSystem_Update(PartSystemArg(a, 0)); }
void F_PartSystemDrawIt(RValue&, CInstance*, CInstance*, int, Args a) { ParticleSystem_DrawIt(PartSystemArg(a, 0)); }
// The layer comes back as a plain real, not as a typed reference like the ones the create
// functions return.
void F_PartSystemGetLayer(RValue& r, CInstance*, CInstance*, int, Args a)
{
    SetReal(&r, ParticleSystem_GetLayer(PartSystemArg(a, 0)));
}
void F_PartSystemLayer(RValue&, CInstance*, CInstance*, int, Args a)
{
    // Read in its own statement so that the system is checked before the layer. If no layer is
    // found, the system stays where it is.
    const int32_t system = PartSystemArg(a, 0);
    if (CLayer* layer = PartLayerArg("part_system_layer", a, 1)) ParticleSystem_Layer(system, layer->m_id);
}
void F_PartSystemGlobalSpace(RValue&, CInstance*, CInstance*, int, Args a)
{
    ParticleSystem_GlobalSpace(PartSystemArg(a, 0), QXGetBool(a, 1));
}

} // namespace

// The two create functions are registered with -1 because their handlers accept a varying number
// of arguments and test argc. The others have a fixed count and read their arguments without
// looking at argc. Both spellings of color share one handler but take a table entry each, and
// neither entry can be dropped without moving the indices that follow.
void AddParticleSystemFunctions()
{
    Function_Add("part_system_create", F_PartSystemCreate, -1, true);
    Function_Add("part_system_create_layer", F_PartSystemCreateLayer, -1, true);
    Function_Add("part_system_destroy", F_PartSystemDestroy, 1, true);
    Function_Add("part_system_exists", F_PartSystemExists, 1, true);
    Function_Add("part_system_clear", F_PartSystemClear, 1, true);
    Function_Add("part_system_draw_order", F_PartSystemDrawOrder, 2, true);
    Function_Add("part_system_depth", F_PartSystemDepth, 2, true);
    Function_Add("part_system_color", F_PartSystemColor, 3, true);
    Function_Add("part_system_colour", F_PartSystemColor, 3, true);
    Function_Add("part_system_position", F_PartSystemPosition, 3, true);
    Function_Add("part_system_angle", F_PartSystemAngle, 2, true);
    Function_Add("part_system_automatic_update", F_PartSystemAutomaticUpdate, 2, true);
    Function_Add("part_system_automatic_draw", F_PartSystemAutomaticDraw, 2, true);
    Function_Add("part_system_update", F_PartSystemUpdate, 1, true);
    Function_Add("part_system_drawit", F_PartSystemDrawIt, 1, true);
    Function_Add("part_system_get_layer", F_PartSystemGetLayer, 1, true);
    Function_Add("part_system_layer", F_PartSystemLayer, 2, true);
    Function_Add("part_system_global_space", F_PartSystemGlobalSpace, 2, true);
    Function_Add("part_system_get_info", F_PartSystemGetInfo, 1, true);
}
