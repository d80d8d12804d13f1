/*
 * Builds a particle-system asset from a script struct, checking each key's type and range on the
 * way. The struct is read from the outside in: the system's keys, then each entry of its emitters
 * array, then that emitter's particle type. A missing key keeps the value the target already has,
 * so defaults must be set before the keys are read. The first refusal writes one error text that
 * travels up through false returns, and the entry function then removes the asset and the types
 * made so far before it reports.
 */
#include "physics/particles/ParticleAssetStruct.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Array.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/Saturate.h"
#include "physics/particles/ParticleAssetInstance.h"
#include "physics/particles/ParticleAssets.h"
#include "physics/particles/ParticleTypes.h"
#include "vm/ArgumentReaders.h"

namespace {

// The category goes into the top byte and the number into the low bits. The result is compared
// with, or stored as, the upper half of a reference value.
constexpr uint32_t kStructParticleTypeRef = REFCAT_RUNTIME_OBJECT << 24 | 16;
constexpr uint32_t kStructParticleAssetRef = REFCAT_ASSET << 24 | 11;

bool IsParticleStructValue(const RValue* v)
{
    // The kind is tested first because pObj is meaningful just for object values; objects that are
    // not plain structs are turned down too.
    return v->Kind() == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_STRUCT;
}

// A reference packs its type into the upper 32 bits and its index into the lower 32.
uint32_t ParticleStructRefType(const RValue* v) { return uint32_t(uint64_t(v->v64) >> 32); }
// The step through uint32_t keeps just the low half, so 0xFFFFFFFF there comes out as index -1.
int32_t ParticleStructRefIndex(const RValue* v) { return int32_t(uint32_t(uint64_t(v->v64))); }

// Reads the keys of one struct; the first refusal keeps its text in
// `error` and every later read answers false.
class ParticleStructKeys {
public:
    // Holds the caller's error text by reference, so that string must outlive the reader. The
    // object must not be null, since Find goes straight to it.
    ParticleStructKeys(QXObjectBase* object, std::string prefix, std::string& error)
        : m_object(object), m_prefix(std::move(prefix)), m_error(error)
    {
    }

    // The key's value, or null when the struct has no such key.
    RValue* Find(const char* key) const { return m_object->FindValue(key); }

    // A number key holds a plain number (whole-number kinds are refused).
    bool Number(const char* key, double& out)
    {
        const RValue* v = Find(key);
        // A missing key counts as success and leaves out alone; this is how defaults survive in
        // all the readers of this class.
        if (!v) return true;
        if (v->Kind() != VALUE_REAL) return Refuse(key, v, "a number");
        out = v->val;
        return true;
    }
    bool Number(const char* key, float& out)
    {
        // Starts from the present value, so a missing key writes the same number back.
        double d = out;
        if (!Number(key, d)) return false;
        out = float(d);
        return true;
    }
    // Whole-number fields keep the number truncated.
    bool Number(const char* key, int32_t& out)
    {
        double d = out;
        if (!Number(key, d)) return false;
        // 2.9 becomes 2 and -2.9 becomes -2; numbers beyond the 32-bit range stop at its ends.
        out = TruncSaturated32(d);
        return true;
    }
    // A bool key holds a number or a bool.
    bool Flag(const char* key, bool& out)
    {
        const RValue* v = Find(key);
        if (!v) return true;
        if (v->Kind() != VALUE_REAL && v->Kind() != VALUE_BOOL) return Refuse(key, v, "a bool");
        // Any number but 0 is true, 0.5 included.
        out = v->val != 0;
        return true;
    }
    // A whole number from `min` to `max`; `constant` names the set.
    bool Choice(const char* key, int32_t& out, int32_t min, int32_t max, const char* constant)
    {
        // Asked first because d starts at 0: without this test a missing mode would be stored as 0
        // and lose its default of -1.
        if (!Find(key)) return true;
        double d = 0;
        if (!Number(key, d)) return false;
        const int32_t value = TruncSaturated32(d);
        // Both ends are allowed, and the test sees the truncated number: with a maximum of 13,
        // 13.9 passes as 13 and 14 is refused. On refusal out keeps its old value.
        if (value < min || value > max) {
            m_error = Path(key) + " invalid value (" + std::to_string(value) + ") needs to be a valid " + constant +
                      " constant";
            return false;
        }
        out = value;
        return true;
    }
    // A reference of one type; its index is stored.
    bool Ref(const char* key, uint32_t type, int32_t& out, const char* what)
    {
        const RValue* v = Find(key);
        if (!v) return true;
        // The whole type word must match, so a reference to another kind of thing is refused even
        // if its index would fit.
        if (v->Kind() != VALUE_REF || ParticleStructRefType(v) != type) return Refuse(key, v, what);
        out = ParticleStructRefIndex(v);
        return true;
    }
    bool Refuse(const char* key, const RValue* v, const char* needs)
    {
        // Returns false in every case, so a reader can report and leave in one statement.
        m_error = Path(key) + " invalid type (" + KindName(v) + ") needs to be " + needs;
        return false;
    }
    std::string Path(const char* key) const { return m_prefix + key; }

private:
    QXObjectBase* m_object;
    std::string m_prefix;
    std::string& m_error;
};

// The caller fills t with defaults first. After a refusal t is partly overwritten and is not to be
// used.
bool ReadParticleTypeStruct(QXObjectBase* object, const std::string& prefix, ParticleAssetType& t,
                            std::string& error)
{
    ParticleStructKeys k(object, prefix, error);
    // The three colours are read in the three-colour mode.
    t.colourMode = 2;
    // Read as doubles because a colour can use all 32 bits: 0xFF0000FF is 4278190335, which the
    // whole-number reader would cut to 2147483647.
    double colour[3] = {double(t.colour[0]), double(t.colour[1]), double(t.colour[2])};
    // The chain stops at the first key that is refused, so no later key can replace the error
    // text.
    const bool ok =
        k.Ref("sprite", REF_SPRITE, t.sprite, "a sprite ref") && k.Number("frame", t.frame) &&
        k.Flag("animate", t.animate) && k.Flag("stretch", t.stretch) && k.Flag("random", t.random) &&
        k.Choice("shape", t.shape, 0, 13, "particle shape") && k.Number("size_xmin", t.sizeMinX) &&
        k.Number("size_xmax", t.sizeMaxX) && k.Number("size_ymin", t.sizeMinY) && k.Number("size_ymax", t.sizeMaxY) &&
        k.Number("size_xincr", t.sizeIncrX) && k.Number("size_yincr", t.sizeIncrY) &&
        k.Number("size_xwiggle", t.sizeWiggleX) && k.Number("size_ywiggle", t.sizeWiggleY) &&
        k.Number("xscale", t.xscale) && k.Number("yscale", t.yscale) && k.Number("life_min", t.lifeMin) &&
        k.Number("life_max", t.lifeMax) && k.Ref("death_type", kStructParticleTypeRef, t.deathType, "a particle type ref") &&
        k.Number("death_number", t.deathNumber) &&
        k.Ref("step_type", kStructParticleTypeRef, t.stepType, "a particle type ref") &&
        k.Number("step_number", t.stepNumber) && k.Number("speed_min", t.speedMin) &&
        k.Number("speed_max", t.speedMax) && k.Number("speed_incr", t.speedIncr) &&
        k.Number("speed_wiggle", t.speedWiggle) && k.Number("dir_min", t.directionMin) &&
        k.Number("dir_max", t.directionMax) && k.Number("dir_incr", t.directionIncr) &&
        k.Number("dir_wiggle", t.directionWiggle) && k.Number("grav_amount", t.gravityAmount) &&
        k.Number("grav_dir", t.gravityDirection) && k.Number("ang_min", t.orientationMin) &&
        k.Number("ang_max", t.orientationMax) && k.Number("ang_incr", t.orientationIncr) &&
        k.Number("ang_wiggle", t.orientationWiggle) && k.Flag("ang_relative", t.orientationRelative) &&
        k.Number("color1", colour[0]) && k.Number("color2", colour[1]) &&
        k.Number("color3", colour[2]) && k.Number("alpha1", t.alpha[0]) && k.Number("alpha2", t.alpha[1]) &&
        k.Number("alpha3", t.alpha[2]) && k.Flag("additive", t.additive);
    // Going through 64 bits keeps the low 32 bits of the number, so -1 becomes 0xFFFFFFFF.
    for (int i = 0; i < 3; ++i) t.colour[i] = uint32_t(TruncSaturated64(colour[i]));
    return ok;
}

// A type described by a struct is made at once and owned by the asset.
bool ReadParticleEmitterStruct(QXObjectBase* object, const std::string& prefix, ParticleEmitterAsset& e,
                               std::vector<int32_t>& ownedTypes, std::string& error)
{
    ParticleStructKeys k(object, prefix, error);
    if (const RValue* name = k.Find("name")) {
        if (name->Kind() != VALUE_STRING) return k.Refuse("name", name, "a string");
        e.hasName = true;
        // A string value without text still counts as a name, an empty one.
        e.name = name->pRefString && name->pRefString->m_thing ? name->pRefString->m_thing : "";
    }
    if (!(k.Choice("mode", e.mode, -1, 1, "particle emitter mode") && k.Number("number", e.number) &&
          k.Flag("relative", e.relative) && k.Number("delay_min", e.delayMin) && k.Number("delay_max", e.delayMax) &&
          k.Choice("delay_unit", e.delayUnit, 0, 1, "time source unit") &&
          k.Number("interval_min", e.intervalMin) && k.Number("interval_max", e.intervalMax) &&
          k.Choice("interval_unit", e.intervalUnit, 0, 1, "time source unit") && k.Number("xmin", e.xmin) &&
          k.Number("xmax", e.xmax) && k.Number("ymin", e.ymin) && k.Number("ymax", e.ymax) &&
          k.Choice("distribution", e.distribution, 0, 2, "particle emitter distribution") &&
          k.Choice("shape", e.shape, 0, 3, "particle emitter shape") && k.Flag("enabled", e.enabled)))
        return false;
    // Without a type the description emits type 0.
    e.typeIndex = 0;
    // The 0 set above also makes ParticleEmitterAsset_LiveType return type 0 directly instead of
    // making a type from e.type.
    const RValue* type = k.Find("parttype");
    if (!type) return true;
    if (type->Kind() == VALUE_REF) {
        if (ParticleStructRefType(type) != kStructParticleTypeRef) return k.Refuse("parttype", type, "a particle type ref");
        e.typeIndex = ParticleStructRefIndex(type);
        return true;
    }
    if (!IsParticleStructValue(type)) return k.Refuse("parttype", type, "a particle type ref or a struct");
    // Keys the struct leaves out keep a new type's settings.
    e.type = ParticleAssetType_Defaults();
    if (!ReadParticleTypeStruct(type->pObj, prefix + "parttype.", e.type, error)) return false;
    // Made after every key has been accepted, so a refused type struct adds nothing to the type
    // table.
    e.typeIndex = ParticleType_CreateFromAsset(e.type);
    // Noted in the asset's own list at once, so a refusal in a later emitter can still find this
    // type and destroy it.
    ownedTypes.push_back(e.typeIndex);
    return true;
}

// Fills the new asset; false with the refusal's text in `error`.
bool ReadParticleSystemStruct(QXObjectBase* object, const char* name, ParticleSystemAsset& asset, std::string& error)
{
    ParticleStructKeys k(object, std::string(name) + " ", error);
    // Stands when the key is missing. It becomes draw order 0, which
    // ParticleSystemAsset_MakeInstance reads as old to new.
    bool oldToNew = true;
    if (!(k.Number("xorigin", asset.xorigin) && k.Number("yorigin", asset.yorigin) &&
          k.Flag("oldtonew", oldToNew) && k.Flag("global_space", asset.globalSpace)))
        return false;
    asset.drawOrder = oldToNew ? 0 : 1;
    const RValue* emitters = k.Find("emitters");
    // A struct without emitters is accepted and gives an asset that has none.
    if (!emitters) return true;
    if (emitters->Kind() != VALUE_ARRAY) return k.Refuse("emitters", emitters, "an array");
    const RefDynamicArrayOfRValue* array = emitters->pRefArray;
    const int32_t count = array ? array->m_length : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The prefix grows with the depth, so a bad key in the third emitter's type is reported
        // under "emitters[2].parttype." and the key's name.
        const std::string prefix = std::string(name) + " emitters[" + std::to_string(i) + "]";
        const RValue* item = &array->m_pItems[i];
        if (!IsParticleStructValue(item)) {
            error = prefix + " invalid type (" + KindName(item) + ") needs to be a struct";
            return false;
        }
        auto description = std::make_unique<ParticleEmitterAsset>();
        // Defaults for the keys an emitter may leave out: it is enabled, and its mode of -1 is not
        // 0, so it bursts instead of streaming.
        description->enabled = true;
        description->mode = -1;
        description->delayUnit = description->intervalUnit = 1;
        // A refused description is freed here, before it joins the table.
        if (!ReadParticleEmitterStruct(item->pObj, prefix + ".", *description, asset.ownedTypes, error)) return false;
        // The index goes into two lists: emitterIndices says what the system emits and in which
        // order, ownedEmitters what is deleted with the asset. Assets loaded from the game file
        // fill the first list alone, as their descriptions come from the common table.
        const int32_t index = ParticleEmitterAsset_Add(std::move(description));
        asset.emitterIndices.push_back(index);
        asset.ownedEmitters.push_back(index);
    }
    return true;
}

} // namespace

// The result is set on success alone; each refusal reports an error and returns before it.
void ParticleSystemAsset_FromStruct(RValue& result, const char* name, int argc, RValue* args)
{
    if (argc != 1) {
        QXError("%s: Illegal argument count expected 1 got %d", name, argc);
        return;
    }
    if (!IsParticleStructValue(&args[0])) {
        QXError("%s argument 0 invalid type (%s) needs to be a struct", name, KindName(&args[0]));
        return;
    }
    // The asset joins the table before its struct is read, so each refusal after this point has to
    // take it out again.
    ParticleSystemAsset* asset = ParticleSystemAsset_Add();
    const int32_t index = asset->index;
    std::string error;
    if (!ReadParticleSystemStruct(args[0].pObj, name, *asset, error)) {
        // Deleting the asset deletes the descriptions it took as well; the
        // types made for it go with it.
        const std::vector<int32_t> types = asset->ownedTypes;
        // The list of types is copied above because the asset's own list is gone after this call.
        ParticleSystemAsset_Delete(index);
        for (int32_t t : types) ParticleType_Destroy(t);
        // Passed as an argument, so a percent sign in the text is not taken for a format.
        QXError("%s", error.c_str());
        return;
    }
    SetRef(&result, kStructParticleAssetRef, index);
}
