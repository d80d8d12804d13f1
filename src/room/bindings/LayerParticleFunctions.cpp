// The particle-system element functions: placing, scaling, turning and
// tinting the elements that host particle systems, and the system and
// asset behind them.
#include "core/RValue.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerParticleHooks.h"
#include "room/bindings/LayerElementCalls.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

using Particles = CLayerParticleElement;

// Marks the system id that layer_particle_get_instance answers with.
constexpr uint32_t kLayerParticleSystemRef = 0x4000004;
// Marks the asset that layer_particle_get_system answers with. That function returns the asset
// behind the system, while the system's own id comes from layer_particle_get_instance.
constexpr uint32_t kLayerParticleAssetRef = 0x100000B;

// Every call of the family answers -1 when nothing is found.
Particles* FindParticles(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    // The fixed -1 is the answer for a wrong argument count, `missing` the one for an element that
    // isn't found. This function is also passed to SetField and GetField as a template argument,
    // so its signature must stay in the form those templates call.
    return ElementCall<Particles>(result, name, argc, wanted, args, -1, missing);
}

// Finds an element by layer and element name, where the other calls of the family take the element
// itself.
void F_LayerParticleGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_particle_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    CLayerElementBase* e = FirstElementNamed(layer, QXGetString(args, 1));
    // The kind is checked only after the lookup by name. If the element found under that name is
    // of another kind, the answer stays -1 and no further element is tried.
    if (e && e->m_type == kElementParticleSystem) SetReal(&result, e->m_id);
}

void F_LayerParticleGetInstance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Particles* e = FindParticles(result, "layer_particle_get_instance", argc, 1, args, -1);
    // This overwrites the plain -1 left by FindParticles, so a missing element gives a
    // particle-system reference holding -1 and not a bare number.
    SetRef(&result, kLayerParticleSystemRef, e ? e->m_systemID : -1);
}

// Goes from the element to its system id and from there, through a query hook, to the asset.
void F_LayerParticleGetSystem(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    Particles* e = FindParticles(result, "layer_particle_get_system", argc, 1, args, -1);
    int32_t asset = -1;
    // The asset stays -1 when there is no element, when the element has no system yet (id -1),
    // when no query hook is set, or when the query reports failure. The last case resets it
    // explicitly, so a value the query may have written before failing isn't passed on.
    if (e && e->m_systemID != -1)
        if (ParticleSystemAssetQuery query = LayerParticles_AssetQuery())
            if (!query(e->m_systemID, &asset)) asset = -1;
    SetRef(&result, kLayerParticleAssetRef, asset);
}

// Written by hand because the colour goes through SetColourResult, which the GetField getters
// below don't use.
void F_LayerParticleGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (Particles* e = FindParticles(result, "layer_particle_get_blend", argc, 1, args, -1))
        SetColourResult(result, e->m_blend);
}

// The names are arrays because a string literal can't be a template argument, while a constexpr
// array at namespace scope can. The same arrays are used for registering, so a handler's name and
// its registered name can't drift apart.
constexpr char kParticleXscale[] = "layer_particle_xscale", kParticleYscale[] = "layer_particle_yscale",
               kParticleAngle[] = "layer_particle_angle", kParticleBlend[] = "layer_particle_blend", kParticleAlpha[] = "layer_particle_alpha",
               kParticleX[] = "layer_particle_x", kParticleY[] = "layer_particle_y";
constexpr char kParticleGetXscale[] = "layer_particle_get_xscale", kParticleGetYscale[] = "layer_particle_get_yscale",
               kParticleGetAngle[] = "layer_particle_get_angle", kParticleGetAlpha[] = "layer_particle_get_alpha",
               kParticleGetX[] = "layer_particle_get_x", kParticleGetY[] = "layer_particle_get_y";

// Each constant is a template instance bound to the finder, the function name and one member,
// which gives a plain function pointer that Function_Add can take.
constexpr TRoutine F_LayerParticleXScale = SetField<FindParticles, kParticleXscale, &Particles::m_xscale>;
constexpr TRoutine F_LayerParticleYScale = SetField<FindParticles, kParticleYscale, &Particles::m_yscale>;
constexpr TRoutine F_LayerParticleAngle = SetField<FindParticles, kParticleAngle, &Particles::m_angle>;
constexpr TRoutine F_LayerParticleBlend = SetField<FindParticles, kParticleBlend, &Particles::m_blend>;
constexpr TRoutine F_LayerParticleAlpha = SetField<FindParticles, kParticleAlpha, &Particles::m_alpha>;
constexpr TRoutine F_LayerParticleX = SetField<FindParticles, kParticleX, &Particles::m_x>;
constexpr TRoutine F_LayerParticleY = SetField<FindParticles, kParticleY, &Particles::m_y>;
// The last template argument is the answer for a missing element. It is -1 for all of these
// getters, so an element whose x is really -1 reads the same as one that doesn't exist.
constexpr TRoutine F_LayerParticleGetXScale = GetField<FindParticles, kParticleGetXscale, &Particles::m_xscale, -1>;
constexpr TRoutine F_LayerParticleGetYScale = GetField<FindParticles, kParticleGetYscale, &Particles::m_yscale, -1>;
constexpr TRoutine F_LayerParticleGetAngle = GetField<FindParticles, kParticleGetAngle, &Particles::m_angle, -1>;
constexpr TRoutine F_LayerParticleGetAlpha = GetField<FindParticles, kParticleGetAlpha, &Particles::m_alpha, -1>;
constexpr TRoutine F_LayerParticleGetX = GetField<FindParticles, kParticleGetX, &Particles::m_x, -1>;
constexpr TRoutine F_LayerParticleGetY = GetField<FindParticles, kParticleGetY, &Particles::m_y, -1>;

} // namespace

// The number given with each name is its argument count: 2 for the setters (element and value) and
// for the id lookup (layer and name), 1 for the other getters. It has to agree with the count the
// handler checks itself.
void AddParticleLayerFunctions()
{
    Function_Add(kParticleXscale, F_LayerParticleXScale, 2, true);
    Function_Add(kParticleYscale, F_LayerParticleYScale, 2, true);
    Function_Add(kParticleAngle, F_LayerParticleAngle, 2, true);
    Function_Add(kParticleBlend, F_LayerParticleBlend, 2, true);
    Function_Add(kParticleAlpha, F_LayerParticleAlpha, 2, true);
    Function_Add(kParticleX, F_LayerParticleX, 2, true);
    Function_Add(kParticleY, F_LayerParticleY, 2, true);
    Function_Add("layer_particle_get_id", F_LayerParticleGetID, 2, true);
    Function_Add("layer_particle_get_instance", F_LayerParticleGetInstance, 1, true);
    Function_Add("layer_particle_get_system", F_LayerParticleGetSystem, 1, true);
    Function_Add(kParticleGetXscale, F_LayerParticleGetXScale, 1, true);
    Function_Add(kParticleGetYscale, F_LayerParticleGetYScale, 1, true);
    Function_Add(kParticleGetAngle, F_LayerParticleGetAngle, 1, true);
    Function_Add("layer_particle_get_blend", F_LayerParticleGetBlend, 1, true);
    Function_Add(kParticleGetAlpha, F_LayerParticleGetAlpha, 1, true);
    Function_Add(kParticleGetX, F_LayerParticleGetX, 1, true);
    Function_Add(kParticleGetY, F_LayerParticleGetY, 1, true);
}
