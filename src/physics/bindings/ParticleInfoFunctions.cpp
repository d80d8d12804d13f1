// particle_get_info and part_system_get_info: a live particle system or a
// particle-system asset read as a plain struct of its settings, its
// emitters and their particle types.
#include "core/Array.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "physics/bindings/ParticleArguments.h"
#include "physics/bindings/ParticleFunctionFamilies.h"
#include "physics/particles/ParticleAssetInstance.h"
#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "vm/ArgumentReaders.h"
#include "vm/StructRuntime.h"

namespace {

// Packs a typed reference: the type in the upper 32 bits, the index in the lower 32. The cast of
// index to uint32_t matters, since a negative index would otherwise be sign-extended over the
// type. Type 2 with index -1 gives 0x00000002FFFFFFFF. F_ParticleGetInfo takes the type back out
// with the matching shift.
long long PartInfoRef(uint32_t refType, int32_t index) { return (long long)(uint64_t(refType) << 32 | uint32_t(index)); }

// Adds the key "parttype" to parent in either case: a struct of settings when the index names a
// type, undefined when it does not. Scripts can therefore test the value without first testing for
// the key.
void AddPartTypeInfo(QXObjectBase* parent, int32_t index)
{
    const RParticleType* t = ParticleType_Get(index);
    if (!t) {
        RValue undefined;
        SetUndefined(&undefined);
        parent->Add("parttype", undefined, 0);
        return;
    }
    // holder keeps the new struct alive while its members are added through o. It is released only
    // after parent has been given the value, and o must not be used past that point.
    RValue holder;
    QXObjectBase* o = JS_NewPlainStruct(&holder);
    // Indices of particle types and sprites go out as typed references, not plain numbers, so that
    // a script can tell what kind of thing they name.
    o->AddRef("ind", PartInfoRef(kParticleTypeRef, index), 0);
    o->AddRef("sprite", PartInfoRef(REF_SPRITE, t->sprite), 0);
    // The casts here and below pick the kind of number the script sees: int for counts and modes,
    // double for measures. Widening a float is exact, so it shows the float's own rounding: a
    // stored 0.1f reads as about 0.100000001.
    o->Add("frame", int(t->subimage), 0);
    o->Add("animate", t->animate, 0);
    o->Add("stretch", t->stretch, 0);
    o->Add("random", t->random, 0);
    o->Add("shape", int(t->shape), 0);
    o->Add("size_xmin", double(t->sizeMinX), 0);
    o->Add("size_xmax", double(t->sizeMaxX), 0);
    o->Add("size_ymin", double(t->sizeMinY), 0);
    o->Add("size_ymax", double(t->sizeMaxY), 0);
    o->Add("size_xincr", double(t->sizeIncrX), 0);
    o->Add("size_yincr", double(t->sizeIncrY), 0);
    o->Add("size_xwiggle", double(t->sizeWiggleX), 0);
    o->Add("size_ywiggle", double(t->sizeWiggleY), 0);
    o->Add("xscale", double(t->xscale), 0);
    o->Add("yscale", double(t->yscale), 0);
    o->Add("life_min", int(t->lifeMin), 0);
    o->Add("life_max", int(t->lifeMax), 0);
    o->AddRef("death_type", PartInfoRef(kParticleTypeRef, t->deathType), 0);
    o->Add("death_number", int(t->deathNumber), 0);
    o->AddRef("step_type", PartInfoRef(kParticleTypeRef, t->stepType), 0);
    o->Add("step_number", int(t->stepNumber), 0);
    o->Add("speed_min", double(t->speedMin), 0);
    o->Add("speed_max", double(t->speedMax), 0);
    o->Add("speed_incr", double(t->speedIncr), 0);
    o->Add("speed_wiggle", double(t->speedWiggle), 0);
    o->Add("dir_min", double(t->dirMin), 0);
    o->Add("dir_max", double(t->dirMax), 0);
    o->Add("dir_incr", double(t->dirIncr), 0);
    o->Add("dir_wiggle", double(t->dirWiggle), 0);
    o->Add("grav_amount", double(t->gravAmount), 0);
    o->Add("grav_dir", double(t->gravDir), 0);
    o->Add("ang_min", double(t->angMin), 0);
    o->Add("ang_max", double(t->angMax), 0);
    o->Add("ang_incr", double(t->angIncr), 0);
    o->Add("ang_wiggle", double(t->angWiggle), 0);
    o->Add("ang_relative", t->angRelative, 0);
    o->Add("color_mode", int(t->colourMode), 0);
    // The keys count from one and the array from zero, so colour[0] is "color1" and colour[5] is
    // "color6". The values go out as double, which holds any 32-bit unsigned number exactly, where
    // an int would turn those from 0x80000000 up negative.
    static const char* const kColourKeys[6] = {"color1", "color2", "color3", "color4", "color5", "color6"};
    for (int i = 0; i < 6; ++i) o->Add(kColourKeys[i], double(t->colour[i]), 0);
    o->Add("alpha1", double(t->alpha1), 0);
    o->Add("alpha2", double(t->alpha2), 0);
    o->Add("alpha3", double(t->alpha3), 0);
    o->Add("additive", t->additive, 0);
    parent->Add("parttype", holder, 0);
    RELEASE_RValue(&holder);
}

// The settings of an emitter record (a live emitter or a description).
struct EmitterInfoFields {
    // Borrowed from the emitter record, so this struct must not outlive it. May be null, which
    // AppendEmitterInfo turns into an empty string.
    const char* name;
    // Both builders below fill this struct by position. The order of the fields must match their
    // brace lists, because swapping two fields of the same type would still compile and mix up the
    // values.
    int32_t mode;
    double number;
    bool relative;
    double delayMin, delayMax;
    int32_t delayUnit;
    double intervalMin, intervalMax;
    int32_t intervalUnit;
    double xmin, xmax, ymin, ymax;
    int32_t distribution, shape;
    bool enabled;
};

// Builds one emitter's struct and stores it in array at position. The same position becomes the
// "ind" reference, so the two cannot disagree. The particle type comes in separately because live
// systems and assets find it in different ways.
void AppendEmitterInfo(RValue& array, int32_t position, const EmitterInfoFields& f, int32_t type)
{
    RValue holder;
    QXObjectBase* o = JS_NewPlainStruct(&holder);
    o->AddRef("ind", PartInfoRef(kParticleEmitterRef, position), 0);
    o->Add("name", f.name ? f.name : "", 0);
    o->Add("mode", int(f.mode), 0);
    o->Add("number", f.number, 0);
    o->Add("relative", f.relative, 0);
    o->Add("delay_min", f.delayMin, 0);
    o->Add("delay_max", f.delayMax, 0);
    o->Add("delay_unit", int(f.delayUnit), 0);
    o->Add("interval_min", f.intervalMin, 0);
    o->Add("interval_max", f.intervalMax, 0);
    o->Add("interval_unit", int(f.intervalUnit), 0);
    o->Add("xmin", f.xmin, 0);
    o->Add("xmax", f.xmax, 0);
    o->Add("ymin", f.ymin, 0);
    o->Add("ymax", f.ymax, 0);
    o->Add("distribution", int(f.distribution), 0);
    o->Add("shape", int(f.shape), 0);
    o->Add("enabled", f.enabled, 0);
    // The nested type struct is added before the emitter struct goes into the array, so the entry
    // is complete when it is stored.
    AddPartTypeInfo(o, type);
    SET_RValue_Array(&array, &holder, nullptr, position);
    RELEASE_RValue(&holder);
}

// Makes an empty array value by hand: the storage, then the flags and the kind that marks it as an
// array. The caller holds the result and has to release it once it has been added to a struct.
RValue NewPartInfoArray()
{
    RValue array;
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    return array;
}

// Expects a system that is not null; both callers test for that first. The old content of result
// is released before the new struct takes its place, as overwriting it would lose that reference.
void PartSystemInfoStruct(RValue& result, const RParticleSystem* s)
{
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    // The name is that of the asset the system's assetIndex points to. Where the lookup yields no
    // name, the key is still added with an empty string.
    const char* name = ParticleSystemAsset_Name(s->assetIndex);
    info->Add("name", name ? name : "", 0);
    info->Add("xorigin", double(s->xorigin), 0);
    info->Add("yorigin", double(s->yorigin), 0);
    info->Add("xdraw", double(s->x), 0);
    info->Add("ydraw", double(s->y), 0);
    info->Add("oldtonew", s->oldToNew, 0);
    info->Add("global_space", s->globalSpace, 0);
    info->Add("angle", double(s->angle), 0);
    info->Add("color", double(s->colour), 0);
    RValue emitters = NewPartInfoArray();
    // Empty slots are skipped but positions are kept: with emitters in slots 0 and 2, the entries
    // are written at 0 and 2 and nothing is written at 1. The array index thus equals the
    // emitter's slot.
    for (int32_t i = 0; i < s->emitterCount; ++i) {
        const SEmitter* e = s->emitters[i];
        if (!e) continue;
        const EmitterInfoFields f{e->name,         e->mode,         e->number,      e->relative,    e->delayMin,
                                  e->delayMax,     e->delayUnit,    e->intervalMin, e->intervalMax, e->intervalUnit,
                                  e->xmin,         e->xmax,         e->ymin,        e->ymax,        e->distribution,
                                  e->shape,        e->enabled};
        // A number that is 0 (or no number) makes no particles: no type.
        const bool emits = e->number == e->number && e->number != 0;
        // The self-comparison fails only for NaN. A number of 0.5 or -3 counts as emitting and
        // keeps its type; 0 and NaN pass -1 instead, which leaves "parttype" undefined.
        AppendEmitterInfo(emitters, i, f, emits ? e->type : -1);
    }
    info->Add("emitters", emitters, 0);
    RELEASE_RValue(&emitters);
}

// Mirrors the live system's struct for an asset, so scripts can read most keys the same way from
// both. The "angle" and "color" keys belong to the live struct only.
void PartAssetInfoStruct(RValue& result, const ParticleSystemAsset* a)
{
    RELEASE_RValue(&result);
    QXObjectBase* info = JS_NewPlainStruct(&result);
    info->Add("name", a->hasName ? a->name.c_str() : "", 0);
    info->Add("xorigin", int(a->xorigin), 0);
    info->Add("yorigin", int(a->yorigin), 0);
    // An asset has not been placed anywhere, so its draw position is reported as zero to keep the
    // keys present.
    info->Add("xdraw", 0, 0);
    info->Add("ydraw", 0, 0);
    // A draw order of 0 means old to new; any other value reads as false.
    info->Add("oldtonew", a->drawOrder == 0, 0);
    info->Add("global_space", a->globalSpace, 0);
    RValue emitters = NewPartInfoArray();
    // Counts only the emitters that were found, so unlike the live version the array has no gaps.
    // With emitterIndices {7, 8, 9} and 8 missing, the backward walk puts 9 at position 0 and 7 at
    // position 1.
    int32_t position = 0;
    for (auto it = a->emitterIndices.rbegin(); it != a->emitterIndices.rend(); ++it) {
        ParticleEmitterAsset* d = ParticleEmitterAsset_Get(*it);
        if (!d) continue;
        const EmitterInfoFields f{d->hasName ? d->name.c_str() : nullptr,
                                  d->mode,
                                  d->number,
                                  d->relative,
                                  d->delayMin,
                                  d->delayMax,
                                  d->delayUnit,
                                  d->intervalMin,
                                  d->intervalMax,
                                  d->intervalUnit,
                                  d->xmin,
                                  d->xmax,
                                  d->ymin,
                                  d->ymax,
                                  d->distribution,
                                  d->shape,
                                  d->enabled};
        // position moves on only here, after the null test, which is what closes the gaps. The
        // asset's type is turned into a live particle type, because AddPartTypeInfo looks up live
        // types.
        AppendEmitterInfo(emitters, position++, f, ParticleEmitterAsset_LiveType(d));
    }
    info->Add("emitters", emitters, 0);
    RELEASE_RValue(&emitters);
}

} // namespace

// Chooses by the argument's kind. Only a reference whose upper half is the particle-system type is
// read as a live system; everything else, plain numbers included, goes to the asset reader. The
// number 3 therefore means asset 3 even while a live system 3 exists. When nothing is found,
// result is left as it came in.
void F_ParticleGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (args[0].Kind() == VALUE_REF && uint32_t(uint64_t(args[0].v64) >> 32) == kParticleSystemRef) {
        const RParticleSystem* s = ParticleSystem_Get(PartSystemArg(args, 0));
        if (s) PartSystemInfoStruct(result, s);
        return;
    }
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(PartAssetArg(args, 0));
    if (a) PartAssetInfoStruct(result, a);
}

// Takes live systems only, with no fallback to assets, so here a plain 3 does mean system 3. It
// sits outside the unnamed namespace because AddParticleSystemFunctions registers it from another
// file.
void F_PartSystemGetInfo(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    const RParticleSystem* s = ParticleSystem_Get(PartSystemArg(args, 0));
    if (s) PartSystemInfoStruct(result, s);
}
