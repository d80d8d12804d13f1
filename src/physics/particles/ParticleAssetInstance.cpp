/*
 * Turns the stored descriptions of particle systems into running ones. Settings pass from a
 * description into a live particle type, which is made on first need and remembered in the
 * description, so several systems made from one asset share its types. A system can be built
 * whole, with an emitter per description, or the descriptions can be fired once into a system that
 * already exists. Both ways get their types through ParticleEmitterAsset_LiveType, and the asset
 * and emitter tables must be filled before either is used.
 */
#include "physics/particles/ParticleAssetInstance.h"

#include <vector>

#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleEmitters.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "room/LayerElements.h"

namespace {

// Carries the settings into a live type field by field. ParticleAssetType_Defaults does the same
// in the other direction, so a new setting has to be added to both or it is lost on the way.
void FillTypeFromAsset(RParticleType* t, const ParticleAssetType& a)
{
    t->sprite = a.sprite;
    t->subimage = a.frame;
    t->animate = a.animate;
    t->stretch = a.stretch;
    t->random = a.random;
    t->shape = a.shape;
    t->sizeMinX = a.sizeMinX;
    t->sizeMaxX = a.sizeMaxX;
    t->sizeMinY = a.sizeMinY;
    t->sizeMaxY = a.sizeMaxY;
    t->sizeIncrX = a.sizeIncrX;
    t->sizeIncrY = a.sizeIncrY;
    t->sizeWiggleX = a.sizeWiggleX;
    t->sizeWiggleY = a.sizeWiggleY;
    t->xscale = a.xscale;
    t->yscale = a.yscale;
    t->lifeMin = a.lifeMin;
    t->lifeMax = a.lifeMax;
    t->deathType = a.deathType;
    t->deathNumber = a.deathNumber;
    t->stepType = a.stepType;
    t->stepNumber = a.stepNumber;
    t->speedMin = a.speedMin;
    t->speedMax = a.speedMax;
    t->speedIncr = a.speedIncr;
    t->speedWiggle = a.speedWiggle;
    t->dirMin = a.directionMin;
    t->dirMax = a.directionMax;
    t->dirIncr = a.directionIncr;
    t->dirWiggle = a.directionWiggle;
    t->gravAmount = a.gravityAmount;
    t->gravDir = a.gravityDirection;
    t->angMin = a.orientationMin;
    t->angMax = a.orientationMax;
    t->angIncr = a.orientationIncr;
    t->angWiggle = a.orientationWiggle;
    t->angRelative = a.orientationRelative;
    t->colourMode = a.colourMode;
    for (int i = 0; i < 3; ++i) t->colour[i] = a.colour[i];
    // The description holds its alphas as doubles, the live type as floats.
    t->alpha1 = float(a.alpha[0]);
    t->alpha2 = float(a.alpha[1]);
    t->alpha3 = float(a.alpha[2]);
    t->additive = a.additive;
}

// The emitter record a description stands for, its particles unused.
SEmitter DescriptionRecord(ParticleEmitterAsset* d)
{
    // Fields that are not set below keep their initial values, so no delay or interval is counting
    // down in this record.
    SEmitter e{};
    e.live = true;
    e.enabled = d->enabled;
    e.mode = d->mode;
    e.number = d->number;
    e.relative = d->relative;
    e.delayMin = d->delayMin;
    e.delayMax = d->delayMax;
    e.delayUnit = d->delayUnit;
    e.intervalMin = d->intervalMin;
    e.intervalMax = d->intervalMax;
    e.intervalUnit = d->intervalUnit;
    e.xmin = d->xmin;
    e.xmax = d->xmax;
    e.ymin = d->ymin;
    e.ymax = d->ymax;
    e.distribution = d->distribution;
    e.shape = d->shape;
    // May create a particle type, so building a record can change the type table.
    e.type = ParticleEmitterAsset_LiveType(d);
    return e;
}

} // namespace

ParticleAssetType ParticleAssetType_Defaults()
{
    // A temporary type that never enters the type table. The defaults are taken from
    // ParticleType_SetDefaults, so they are written down in one place.
    RParticleType t;
    ParticleType_SetDefaults(&t);
    ParticleAssetType a;
    a.sprite = t.sprite;
    a.frame = t.subimage;
    a.animate = t.animate;
    a.stretch = t.stretch;
    a.random = t.random;
    a.shape = t.shape;
    a.sizeMinX = t.sizeMinX;
    a.sizeMaxX = t.sizeMaxX;
    a.sizeMinY = t.sizeMinY;
    a.sizeMaxY = t.sizeMaxY;
    a.sizeIncrX = t.sizeIncrX;
    a.sizeIncrY = t.sizeIncrY;
    a.sizeWiggleX = t.sizeWiggleX;
    a.sizeWiggleY = t.sizeWiggleY;
    a.xscale = t.xscale;
    a.yscale = t.yscale;
    a.lifeMin = t.lifeMin;
    a.lifeMax = t.lifeMax;
    a.deathType = t.deathType;
    a.deathNumber = t.deathNumber;
    a.stepType = t.stepType;
    a.stepNumber = t.stepNumber;
    a.speedMin = t.speedMin;
    a.speedMax = t.speedMax;
    a.speedIncr = t.speedIncr;
    a.speedWiggle = t.speedWiggle;
    a.directionMin = t.dirMin;
    a.directionMax = t.dirMax;
    a.directionIncr = t.dirIncr;
    a.directionWiggle = t.dirWiggle;
    a.gravityAmount = t.gravAmount;
    a.gravityDirection = t.gravDir;
    a.orientationMin = t.angMin;
    a.orientationMax = t.angMax;
    a.orientationIncr = t.angIncr;
    a.orientationWiggle = t.angWiggle;
    a.orientationRelative = t.angRelative;
    a.colourMode = t.colourMode;
    for (int i = 0; i < 3; ++i) a.colour[i] = t.colour[i];
    a.alpha[0] = t.alpha1;
    a.alpha[1] = t.alpha2;
    a.alpha[2] = t.alpha3;
    a.additive = t.additive;
    return a;
}

int32_t ParticleType_CreateFromAsset(const ParticleAssetType& settings)
{
    const int32_t type = ParticleType_Create();
    // If the new type cannot be looked up the settings are dropped, and the index from
    // ParticleType_Create is returned unchanged.
    if (RParticleType* t = ParticleType_Get(type)) FillTypeFromAsset(t, settings);
    return type;
}

int32_t ParticleEmitterAsset_LiveType(ParticleEmitterAsset* d)
{
    if (!d) return -1;
    // A type named by the description wins and is returned without a look at the table. Just
    // descriptions with a negative typeIndex get a type made from their settings.
    if (d->typeIndex >= 0) return d->typeIndex;
    const int32_t generation = ParticleType_TableGeneration();
    // Both tests are needed. Suppose type 5 was made in generation 1: in generation 2 an index 5
    // may exist again but belong to another type, and within one generation type 5 may have been
    // destroyed.
    if (d->madeGeneration == generation && ParticleType_Exists(d->madeType)) return d->madeType;
    const int32_t type = ParticleType_CreateFromAsset(d->type);
    d->madeType = type;
    d->madeGeneration = generation;
    return type;
}

int32_t ParticleSystemAsset_MakeInstance(int32_t asset, int32_t layerId, bool persistent,
                                         CLayerParticleElement* element, int32_t id)
{
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    // Tested before anything is created, so a missing asset leaves no empty system behind.
    if (!a) return -1;
    const int32_t system = element ? ParticleSystem_CreateOnElement(element, persistent, id)
                                   : ParticleSystem_Create(layerId, persistent, id);
    RParticleSystem* s = ParticleSystem_Get(system);
    if (!s) return -1;
    s->assetIndex = a->index;
    s->xorigin = float(a->xorigin);
    s->yorigin = float(a->yorigin);
    // Draw order 0 means older particles first; any other value is the reverse.
    s->oldToNew = a->drawOrder == 0;
    s->globalSpace = a->globalSpace;
    // With indices 4, 7, 9 emitter 0 comes from description 9, emitter 1 from 7 and emitter 2 from
    // 4. A missing description takes no emitter number, so the later ones move up.
    for (auto it = a->emitterIndices.rbegin(); it != a->emitterIndices.rend(); ++it) {
        ParticleEmitterAsset* d = ParticleEmitterAsset_Get(*it);
        if (!d) continue;
        const int32_t emitter = ParticleSystem_Emitter_Create(system);
        SEmitter* e = ParticleSystem_GetEmitter(ParticleSystem_Get(system), emitter);
        if (!e) continue;
        ParticleSystem_Emitter_Name(system, emitter, d->hasName ? d->name.c_str() : nullptr);
        e->enabled = d->enabled;
        e->mode = d->mode;
        e->number = d->number;
        e->relative = d->relative;
        e->xmin = d->xmin;
        e->xmax = d->xmax;
        e->ymin = d->ymin;
        e->ymax = d->ymax;
        e->distribution = d->distribution;
        e->shape = d->shape;
        e->type = ParticleEmitterAsset_LiveType(d);
        // The delay has to be set before the start below, which reads delayLeft to decide whether
        // a burst is due now.
        ParticleSystem_Emitter_Delay(system, emitter, d->delayMin, d->delayMax, d->delayUnit);
        ParticleSystem_Emitter_Interval(system, emitter, d->intervalMin, d->intervalMax, d->intervalUnit);
        // A disabled emitter is still made and filled in, so it keeps its number and settings; it
        // is just not started.
        if (!e->enabled) continue;
        // Mode 0 starts streaming whatever the delay is. Other modes burst here if no delay is
        // left; otherwise nothing is emitted at this point.
        if (e->mode == 0) ParticleSystem_Emitter_Stream(system, emitter, e->type, e->number);
        else if (e->delayLeft <= 0) ParticleSystem_Emitter_Burst(system, emitter, e->type, e->number);
    }
    return system;
}

void ParticleSystemAsset_BurstInto(int32_t system, float x, float y, int32_t asset)
{
    const ParticleSystemAsset* a = ParticleSystemAsset_Get(asset);
    if (!a || !ParticleSystem_Get(system)) return;
    // Authored order; the burst takes them from the last to the first.
    std::vector<SEmitter> records;
    // Missing descriptions are left out, but disabled ones are passed on with their enabled flag.
    for (int32_t index : a->emitterIndices)
        if (ParticleEmitterAsset* d = ParticleEmitterAsset_Get(index)) records.push_back(DescriptionRecord(d));
    // Filled in a second pass, because records may move its elements while it grows and earlier
    // pointers would then dangle.
    std::vector<const SEmitter*> pointers;
    for (const SEmitter& r : records) pointers.push_back(&r);
    // The pointers lead into the local records, so they hold no longer than this call.
    ParticleSystem_Particles_Burst(system, x, y, pointers.data(), int32_t(pointers.size()));
}

void ParticleSystemAsset_BuildRoomElement(CLayerParticleElement* element)
{
    // For a room's element m_systemIndex is the index of the asset, while m_systemID is the id the
    // live system is to have.
    if (!element || !ParticleSystemAsset_Exists(element->m_systemIndex)) return;
    ParticleSystemAsset_MakeInstance(element->m_systemIndex, -1, false, element, element->m_systemID);
}
