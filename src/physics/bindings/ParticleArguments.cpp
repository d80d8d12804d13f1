/*
 * Turns script arguments into the indices, ids and layer pointers that the particle functions work
 * with. Apart from layers, each reader hands QXGetRef the kind of reference it expects together
 * with either a slot count or a predicate that tells whether the index exists. The strict and
 * lenient readers differ in the two flags that end the call. Emitters belong to a system, so the
 * system's id has to be read before its emitter. Layers are looked up by name or id in the target
 * room, and a failed lookup is reported here.
 */
#include "physics/bindings/ParticleArguments.h"

#include "core/Error.h"
#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleSystem.h"
#include "physics/particles/ParticleTypes.h"
#include "room/LayerManager.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"

namespace {

bool ParticleSystemIdExists(int32_t id) { return ParticleSystem_Exists(id); }
bool ParticleAssetIndexExists(int32_t index) { return ParticleSystemAsset_Exists(index); }
bool ParticleSpriteIndexExists(int32_t index) { return Sprite_Exists(index); }

} // namespace

int32_t PartTypeArg(RValue* args, int index)
{
    return QXGetRef(args, index, kParticleTypeRef, ParticleType_Number(), static_cast<void* const*>(nullptr), false,
                    false);
}

int32_t PartTypeArgLenient(RValue* args, int index)
{
    const int32_t type = QXGetRef(args, index, kParticleTypeRef, ParticleType_Number(),
                                  static_cast<void* const*>(nullptr), true, true);
    // The lenient read can hand back an index that names no type, so it is checked again and
    // callers have only -1 to test for.
    return ParticleType_Exists(type) ? type : -1;
}

int32_t PartSystemArg(RValue* args, int index)
{
    return QXGetRef(args, index, kParticleSystemRef, ParticleSystemIdExists, false, false);
}

int32_t PartSystemArgLenient(RValue* args, int index)
{
    return QXGetRef(args, index, kParticleSystemRef, ParticleSystemIdExists, true, true);
}

int32_t PartEmitterArg(RValue* args, int index, int32_t system)
{
    const RParticleSystem* s = ParticleSystem_Get(system);
    // A missing system counts as having zero emitter slots, which leaves no index in range and
    // avoids reading through null.
    return QXGetRef(args, index, kParticleEmitterRef, s ? s->emitterCount : 0, static_cast<void* const*>(nullptr),
                    false, false);
}

int32_t PartEmitterArgUnchecked(RValue* args, int index)
{
    return QXGetRef(args, index, kParticleEmitterRef, 0, static_cast<void* const*>(nullptr), true, false);
}

int32_t PartAssetArg(RValue* args, int index)
{
    return QXGetRef(args, index, kParticleAssetRef, ParticleAssetIndexExists, false, false);
}

int32_t PartAssetArgLenient(RValue* args, int index)
{
    return QXGetRef(args, index, kParticleAssetRef, ParticleAssetIndexExists, true, true);
}

int32_t PartSpriteArg(RValue* args, int index)
{
    return QXGetRef(args, index, REF_SPRITE, ParticleSpriteIndexExists, false, false);
}

CLayer* PartLayerArg(const char* name, RValue* args, int index)
{
    CRoom* room = CLayerManager::GetTargetRoomObj();
    // The kind is tested first because a string is a name, even one made of digits. With no target
    // room both lookups give null and end in the same report as a missing layer.
    if (args[index].Kind() == VALUE_STRING) {
        const char* layerName = QXGetString(args, index);
        CLayer* layer = room ? CLayerManager::GetLayerFromName(room, layerName) : nullptr;
        // Messages count arguments from 1, so args[0] is reported as argument 1.
        if (!layer) QXError("%s invalid argument %d layer name (%s) does not exist", name, index + 1, layerName);
        return layer;
    }
    const int32_t id = QXGetInt32(args, index);
    CLayer* layer = room ? CLayerManager::GetLayerFromID(room, id) : nullptr;
    if (!layer) QXError("%s invalid argument %d layer ID (%d) does not exist", name, index + 1, id);
    return layer;
}
