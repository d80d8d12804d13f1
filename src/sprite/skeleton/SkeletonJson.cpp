/*
 * Builds a skeleton's data from JSON text. The entry points at the end parse the text with json-c,
 * pass the tree to SkeletonJsonReader and return the filled spSkeletonData, or null with the
 * reason in self->error. The reader takes the sections in a fixed order, because later ones look
 * up by name what earlier ones stored: slots need bones, skins need slots and constraints,
 * animations need everything before them. An optional field that is missing or of the wrong type
 * takes a fallback, while a broken reference or malformed geometry throws SkeletonJsonRefusal,
 * upon which the entry point disposes the half-built data.
 */
#include "sprite/skeleton/SkeletonJson.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "sprite/skeleton/Animation.h"

namespace {

// Raised inside the reader, caught at its entry point.
struct SkeletonJsonRefusal {
    // Becomes self->error word for word, so it is written for whoever supplied the file.
    std::string text;
};

// The noreturn mark matters to callers: ConstraintIndex ends in this call without a return, and
// ReadAttachment relies on it to leave its type variable assigned on the paths that go on.
[[noreturn]] void Refuse(std::string text) { throw SkeletonJsonRefusal{std::move(text)}; }

// Gives null for a missing key, for an o that is null or not an object, and for an explicit JSON
// null, which json-c represents as a null pointer. Callers can therefore chain lookups without
// testing the parent. The result is borrowed from the tree and must not be released.
json_object* Field(json_object* o, const char* key)
{
    json_object* v = nullptr;
    if (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)) return v;
    return nullptr;
}

// Checked before json_object_get_double because that function also converts strings and booleans;
// here a quoted "5" does not count as a number.
bool IsNumber(json_object* v) { return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int)); }

// Falls back on a non-number as well as on a number a float should not carry.
float NumberOf(json_object* v, float fallback)
{
    if (!IsNumber(v)) return fallback;
    double d = json_object_get_double(v);
    // json-c can yield NaN or infinity, which would spread through later arithmetic. The 1e30
    // bound also keeps the cast to float inside float's range, about 3.4e38.
    if (!std::isfinite(d) || std::fabs(d) > 1e30) return fallback;
    return static_cast<float>(d);
}

float Num(json_object* o, const char* key, float fallback) { return NumberOf(Field(o, key), fallback); }

// Reads through double, so 3.0 is accepted and a fraction is cut towards zero: 2.9 gives 2 and
// -2.9 gives -2.
int Int(json_object* o, const char* key, int fallback)
{
    json_object* v = Field(o, key);
    if (!IsNumber(v)) return fallback;
    double d = json_object_get_double(v);
    // Converting an out-of-range double to int is undefined, hence the test before the cast. It is
    // written as a negated range so that NaN, which fails both comparisons, also takes the
    // fallback.
    if (!(d > -2147483648.0 && d < 2147483647.0)) return fallback;
    return static_cast<int>(d);
}

// The returned pointer belongs to the JSON tree and lasts until the root is released, so whatever
// outlives the read has to be copied into a std::string. Passing a null fallback lets a caller
// tell a missing string from an empty one.
const char* Str(json_object* o, const char* key, const char* fallback)
{
    json_object* v = Field(o, key);
    if (v && json_object_is_type(v, json_type_string)) return json_object_get_string(v);
    return fallback;
}

// Accepts a JSON true or false; the numbers 0 and 1 give the fallback.
bool Bool(json_object* o, const char* key, bool fallback)
{
    json_object* v = Field(o, key);
    if (v && json_object_is_type(v, json_type_boolean)) return json_object_get_boolean(v) != 0;
    return fallback;
}

// A value of another type is treated like a missing one, so callers have a single null case to
// handle.
json_object* ArrayField(json_object* o, const char* key)
{
    json_object* v = Field(o, key);
    return v && json_object_is_type(v, json_type_array) ? v : nullptr;
}

// Needed before json_object_object_foreach, which works on the object's table directly and must
// not be given null or another type.
bool IsObject(json_object* v) { return v && json_object_is_type(v, json_type_object); }

// Returns -1 for a character that is not a hex digit, which ReadColour takes as a reason to give
// up.
int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBB" or "RRGGBBAA"; anything else leaves the colour as it was.
void ReadColour(const char* text, spColor& out, bool withAlpha)
{
    if (!text) return;
    // With alpha wanted, a six-digit colour is too short and changes nothing. Without it, digits
    // after the sixth are ignored and the alpha already in out stays.
    size_t need = withAlpha ? 8 : 6;
    if (std::strlen(text) < need) return;
    // Work on a copy and store it at the end: a bad digit in the third channel must not leave the
    // first two already changed.
    float channels[4] = {out.r, out.g, out.b, out.a};
    for (size_t i = 0; i < need / 2; ++i) {
        int hi = HexDigitValue(text[2 * i]), lo = HexDigitValue(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        // Two hex digits make 0 to 255, scaled to 0 to 1: "80" is 8 * 16 + 0 = 128, or about
        // 0.502.
        channels[i] = static_cast<float>(hi * 16 + lo) / 255.0f;
    }
    out = {channels[0], channels[1], channels[2], channels[3]};
}

// Missing or unknown text gives the normal mode rather than a refusal.
spTransformMode ReadTransformMode(const char* text)
{
    if (!text) return SP_TRANSFORMMODE_NORMAL;
    if (!std::strcmp(text, "onlyTranslation")) return SP_TRANSFORMMODE_ONLYTRANSLATION;
    if (!std::strcmp(text, "noRotationOrReflection")) return SP_TRANSFORMMODE_NOROTATIONORREFLECTION;
    if (!std::strcmp(text, "noScale")) return SP_TRANSFORMMODE_NOSCALE;
    if (!std::strcmp(text, "noScaleOrReflection")) return SP_TRANSFORMMODE_NOSCALEORREFLECTION;
    return SP_TRANSFORMMODE_NORMAL;
}

// As with transform modes, an unknown name falls back to normal blending.
spBlendMode ReadBlendMode(const char* text)
{
    if (!text) return SP_BLEND_MODE_NORMAL;
    if (!std::strcmp(text, "additive")) return SP_BLEND_MODE_ADDITIVE;
    if (!std::strcmp(text, "multiply")) return SP_BLEND_MODE_MULTIPLY;
    if (!std::strcmp(text, "screen")) return SP_BLEND_MODE_SCREEN;
    return SP_BLEND_MODE_NORMAL;
}

// Mesh indices are 16-bit.
constexpr size_t kMaxSkeletonVertices = 65535;

// A null array gives an empty vector, so a missing list and an empty one look the same to the
// caller.
std::vector<float> ReadFloats(json_object* array)
{
    std::vector<float> out;
    if (!array) return out;
    size_t n = json_object_array_length(array);
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        json_object* v = json_object_array_get_idx(array, i);
        // Skipping the entry would shift the numbers after it and give them the wrong meaning, so
        // the file is refused. A number that is too large or not finite keeps its place as 0.
        if (!IsNumber(v)) Refuse("Vertex data holds a value that is not a number");
        out.push_back(NumberOf(v, 0));
    }
    return out;
}

// A linked mesh whose geometry is still to be copied from its parent. The parent may belong to a
// skin that comes later in the file, so these wait until the skins have been read.
struct LinkedMeshPending {
    // Borrowed: the mesh is handed on to the skin, and this address is used to fill it in
    // afterwards.
    spMeshAttachment* mesh;
    std::string skin, parent;
    // The parent is looked up in this same slot, possibly in another skin.
    int slotIndex;
    bool inheritTimelines;
};

// Serves one read of one file. Besides the data being filled it carries state from section to
// section: the format flag, the animation being read, the linked meshes still waiting and a
// running total of expanded numbers. That state is not reset, so a second file needs a new reader.
class SkeletonJsonReader {
public:
    // Both pointers are borrowed. The reader does not delete the data, even when it throws.
    SkeletonJsonReader(spSkeletonJson* json, spSkeletonData* data) : m_json(json), m_data(data) {}

    // Runs the whole read, throwing SkeletonJsonRefusal on the first fatal problem. The order of
    // the calls below is part of the format's rules and cannot be changed freely.
    void Read(json_object* root)
    {
        if (!IsObject(root)) Refuse("Skeleton file is not a JSON object");
        json_object* skeleton = Field(root, "skeleton");
        if (skeleton) {
            m_data->hash = Str(skeleton, "hash", "");
            m_data->version = Str(skeleton, "spine", "");
            m_data->x = Num(skeleton, "x", 0);
            m_data->y = Num(skeleton, "y", 0);
            m_data->width = Num(skeleton, "width", 0);
            m_data->height = Num(skeleton, "height", 0);
            m_data->fps = Num(skeleton, "fps", 30);
        }
        // Selects the older field names and curve format for major versions up to 3. "3.8" passes,
        // "4.1" fails on its first character, and "10.2" fails because its second character is not
        // a dot. It must be settled before the constraints are read, since their mixes depend on
        // it.
        m_older = m_data->version.size() >= 2 && m_data->version[0] <= '3' && m_data->version[1] == '.';
        // Bones go first because slots and constraints refer to them; slots precede path
        // constraints, which target a slot.
        ReadBones(ArrayField(root, "bones"));
        ReadSlots(ArrayField(root, "slots"));
        ReadIkConstraints(ArrayField(root, "ik"));
        ReadTransformConstraints(ArrayField(root, "transform"));
        ReadPathConstraints(ArrayField(root, "path"));
        // Each constraint may pose every bone again after it: the update
        // order grows with constraints times bones.
        const size_t constraints =
            m_data->ikConstraints.size() + m_data->transformConstraints.size() + m_data->pathConstraints.size();
        // Dividing the limit avoids overflow in constraints times bones, and the test for zero
        // constraints protects the division. With a limit of 4194304, 100 constraints leave room
        // for 41943 bones.
        if (constraints && m_data->bones.size() > kMaxConstraintWork / constraints)
            Refuse("Constraints pose the bones again more often than a skeleton may");
        // Needs slots, bones and constraints in place: attachments are filed by slot index,
        // weights name bone indices, and a skin can list constraints.
        ReadSkins(Field(root, "skins"));
        // Must come after the last skin, so that parents in later skins are found, and before
        // animations, because deform keys are sized by the attachment's vertices.
        ResolveLinkedMeshes();
        ReadEvents(Field(root, "events"));
        ReadAnimations(Field(root, "animations"));
    }

private:
    // Parents are looked up among the bones read so far, so a parent has to stand before its
    // children in the file. The finished list thus has a parent's index below its child's.
    void ReadBones(json_object* bones)
    {
        if (!bones) return;
        size_t n = json_object_array_length(bones);
        for (size_t i = 0; i < n; ++i) {
            json_object* b = json_object_array_get_idx(bones, i);
            const char* name = Str(b, "name", nullptr);
            if (!name) Refuse("Bone name missing");
            // Names are the keys by which slots, constraints and timelines find a bone, so a
            // duplicate would be ambiguous.
            if (spSkeletonData_findBone(m_data, name)) Refuse(std::string("Bone defined twice: ") + name);
            auto* bone = new spBoneData;
            bone->index = static_cast<int>(m_data->bones.size());
            bone->name = name;
            // Stored before the remaining fields are read, so that a refusal further down leaves
            // the bone reachable from the data that the entry point disposes.
            m_data->bones.push_back(bone);
            if (const char* parent = Str(b, "parent", nullptr)) {
                bone->parent = spSkeletonData_findBone(m_data, parent);
                // The bone is already in the list at this point, so one that names itself as
                // parent would be found; the second test rejects that cycle.
                if (!bone->parent || bone->parent == bone) Refuse(std::string("Parent bone not found: ") + parent);
            }
            bone->length = Num(b, "length", 0);
            bone->x = Num(b, "x", 0);
            bone->y = Num(b, "y", 0);
            bone->rotation = Num(b, "rotation", 0);
            // Scale is a factor and defaults to 1, where the other numbers default to 0.
            bone->scaleX = Num(b, "scaleX", 1);
            bone->scaleY = Num(b, "scaleY", 1);
            bone->shearX = Num(b, "shearX", 0);
            bone->shearY = Num(b, "shearY", 0);
            // Two field names are understood for the same setting; "inherit" wins when both are
            // present.
            const char* mode = Str(b, "inherit", nullptr);
            bone->transformMode = ReadTransformMode(mode ? mode : Str(b, "transform", nullptr));
        }
    }

    // A slot's index is its place in this list. Skins, timelines and draw orders refer to slots by
    // that number, so the file order has to be kept.
    void ReadSlots(json_object* slots)
    {
        if (!slots) return;
        size_t n = json_object_array_length(slots);
        for (size_t i = 0; i < n; ++i) {
            json_object* s = json_object_array_get_idx(slots, i);
            const char* name = Str(s, "name", nullptr);
            if (!name) Refuse("Slot name missing");
            const char* boneName = Str(s, "bone", "");
            spBoneData* bone = spSkeletonData_findBone(m_data, boneName);
            // Checked before the slot is allocated, so a refusal here has nothing to free.
            if (!bone) Refuse(std::string("Slot bone not found: ") + boneName);
            auto* slot = new spSlotData;
            slot->index = static_cast<int>(m_data->slots.size());
            slot->name = name;
            slot->boneData = bone;
            m_data->slots.push_back(slot);
            ReadColour(Str(s, "color", nullptr), slot->color, true);
            if (const char* dark = Str(s, "dark", nullptr)) {
                // ReadColour leaves alpha alone in its six-digit form, and the whole colour when
                // the text is malformed. Starting from opaque black gives a defined result in both
                // cases; the field's presence alone turns the dark colour on.
                slot->darkColor = {0, 0, 0, 1};
                ReadColour(dark, slot->darkColor, false);
                slot->hasDarkColor = true;
            }
            if (const char* attachment = Str(s, "attachment", nullptr)) {
                slot->attachmentName = attachment;
                // The flag keeps "no attachment" apart from an attachment name that happens to be
                // empty.
                slot->hasAttachmentName = true;
            }
            slot->blendMode = ReadBlendMode(Str(s, "blend", nullptr));
        }
    }

    // Constraints -----------------------------------------------------

    // The named bones; each must exist (none: the constraint does nothing).
    std::vector<spBoneData*> ConstraintBones(json_object* c, const char* constraint)
    {
        std::vector<spBoneData*> bones;
        json_object* names = ArrayField(c, "bones");
        size_t n = names ? json_object_array_length(names) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* v = json_object_array_get_idx(names, i);
            const char* name = v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : "";
            spBoneData* bone = spSkeletonData_findBone(m_data, name);
            if (!bone) Refuse(std::string("Constraint bone not found: ") + constraint + " " + name);
            // The order of the names is kept. ReadIkConstraints depends on it to tell the parent
            // bone from the child.
            bones.push_back(bone);
        }
        return bones;
    }

    // For IK and transform constraints. A path constraint's target is a slot and is looked up in
    // its own reader.
    spBoneData* TargetBone(json_object* c, const char* constraint)
    {
        const char* name = Str(c, "target", "");
        spBoneData* bone = spSkeletonData_findBone(m_data, name);
        if (!bone) Refuse(std::string("Constraint target bone not found: ") + constraint + " " + name);
        return bone;
    }

    // The caller works out taken because the three kinds sit in lists of different types. Names
    // are unique within a kind, so an IK and a path constraint may share one.
    const char* ConstraintName(json_object* c, bool taken)
    {
        const char* name = Str(c, "name", nullptr);
        if (!name) Refuse("Constraint name missing");
        if (taken) Refuse(std::string("Constraint defined twice: ") + name);
        return name;
    }

    // Stores each constraint before validating its bones and target, so that a refusal leaves it
    // with the data. The other two constraint readers do the same.
    void ReadIkConstraints(json_object* list)
    {
        size_t n = list ? json_object_array_length(list) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* c = json_object_array_get_idx(list, i);
            const char* name = Str(c, "name", nullptr);
            // The null test comes first because FindNamedData compares against a std::string,
            // which a null pointer must not reach. ConstraintName then refuses the missing name.
            name = ConstraintName(c, name && FindNamedData(m_data->ikConstraints, name));
            auto* d = new spIkConstraintData;
            d->name = name;
            m_data->ikConstraints.push_back(d);
            d->order = Int(c, "order", 0);
            d->skinRequired = Bool(c, "skin", false);
            d->bones = ConstraintBones(c, name);
            // None, one or two bones are accepted.
            if (d->bones.size() > 2) Refuse(std::string("IK constraint with more than two bones: ") + name);
            // With two bones, the first must be the second's direct parent; a grandparent is not
            // enough.
            if (d->bones.size() == 2 && d->bones[1]->parent != d->bones[0])
                Refuse(std::string("IK constraint's second bone is not the first one's child: ") + name);
            d->target = TargetBone(c, name);
            d->mix = Num(c, "mix", 1);
            d->softness = Num(c, "softness", 0);
            // The file's yes or no is kept as a sign, 1 or -1, with positive as the default.
            d->bendDirection = Bool(c, "bendPositive", true) ? 1 : -1;
            d->compress = Bool(c, "compress", false);
            d->stretch = Bool(c, "stretch", false);
            d->uniform = Bool(c, "uniform", false);
        }
    }

    void ReadTransformConstraints(json_object* list)
    {
        size_t n = list ? json_object_array_length(list) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* c = json_object_array_get_idx(list, i);
            const char* name = Str(c, "name", nullptr);
            name = ConstraintName(c, name && FindNamedData(m_data->transformConstraints, name));
            auto* d = new spTransformConstraintData;
            d->name = name;
            m_data->transformConstraints.push_back(d);
            d->order = Int(c, "order", 0);
            d->skinRequired = Bool(c, "skin", false);
            d->bones = ConstraintBones(c, name);
            d->target = TargetBone(c, name);
            d->local = Bool(c, "local", false);
            d->relative = Bool(c, "relative", false);
            d->offsetRotation = Num(c, "rotation", 0);
            d->offsetX = Num(c, "x", 0);
            d->offsetY = Num(c, "y", 0);
            // Offsets default to 0 for scale too, unlike a bone's own scale, which defaults to 1.
            d->offsetScaleX = Num(c, "scaleX", 0);
            d->offsetScaleY = Num(c, "scaleY", 0);
            d->offsetShearY = Num(c, "shearY", 0);
            float mixes[6];
            // The same helper serves the timeline keys, so a constraint and its keys understand
            // the same field names and defaults.
            TransformMixes(c, {1, 1, 1, 1, 1, 1}, mixes);
            d->mixRotate = mixes[0], d->mixX = mixes[1], d->mixY = mixes[2];
            d->mixScaleX = mixes[3], d->mixScaleY = mixes[4], d->mixShearY = mixes[5];
        }
    }

    // The six mixes of a transform constraint or key: rotate, x, y, scale x,
    // scale y, shear y (older files give one translate and one scale mix).
    void TransformMixes(json_object* o, const std::array<float, 6>& fallback, float* out)
    {
        if (m_older) {
            out[0] = Num(o, "rotateMix", fallback[0]);
            // The single value of the older format is given to both axes.
            out[1] = out[2] = Num(o, "translateMix", fallback[1]);
            out[3] = out[4] = Num(o, "scaleMix", fallback[3]);
            out[5] = Num(o, "shearMix", fallback[5]);
            return;
        }
        out[0] = Num(o, "mixRotate", fallback[0]);
        out[1] = Num(o, "mixX", fallback[1]);
        // Falls back to the x mix just read, so x must be read before y. A file with mixX 0.5 and
        // no mixY gets 0.5 for both; the scale pair below works the same way.
        out[2] = Num(o, "mixY", out[1]);
        out[3] = Num(o, "mixScaleX", fallback[3]);
        out[4] = Num(o, "mixScaleY", out[3]);
        out[5] = Num(o, "mixShearY", fallback[5]);
    }

    // Rotate, x and y mixes of a path constraint or key.
    void PathMixes(json_object* o, float* out)
    {
        // A missing mix counts as full strength, 1, in both formats, and here too a missing y mix
        // follows x.
        if (m_older) {
            out[0] = Num(o, "rotateMix", 1);
            out[1] = out[2] = Num(o, "translateMix", 1);
            return;
        }
        out[0] = Num(o, "mixRotate", 1);
        out[1] = Num(o, "mixX", 1);
        out[2] = Num(o, "mixY", out[1]);
    }

    // Differs from the other constraint readers in that its target is a slot, which is why slots
    // have to be loaded by now.
    void ReadPathConstraints(json_object* list)
    {
        size_t n = list ? json_object_array_length(list) : 0;
        for (size_t i = 0; i < n; ++i) {
            json_object* c = json_object_array_get_idx(list, i);
            const char* name = Str(c, "name", nullptr);
            name = ConstraintName(c, name && FindNamedData(m_data->pathConstraints, name));
            auto* d = new spPathConstraintData;
            d->name = name;
            m_data->pathConstraints.push_back(d);
            d->order = Int(c, "order", 0);
            d->skinRequired = Bool(c, "skin", false);
            d->bones = ConstraintBones(c, name);
            const char* target = Str(c, "target", "");
            d->target = spSkeletonData_findSlot(m_data, target);
            if (!d->target) Refuse(std::string("Path constraint target slot not found: ") + name + " " + target);
            const char* position = Str(c, "positionMode", "percent");
            // Unknown mode names do not refuse the file: position falls back to percent, spacing
            // to length and rotation to tangent.
            d->positionMode = !std::strcmp(position, "fixed") ? SP_POSITION_MODE_FIXED : SP_POSITION_MODE_PERCENT;
            const char* spacing = Str(c, "spacingMode", "length");
            d->spacingMode = !std::strcmp(spacing, "fixed")          ? SP_SPACING_MODE_FIXED
                             : !std::strcmp(spacing, "percent")      ? SP_SPACING_MODE_PERCENT
                             : !std::strcmp(spacing, "proportional") ? SP_SPACING_MODE_PROPORTIONAL
                                                                     : SP_SPACING_MODE_LENGTH;
            const char* rotate = Str(c, "rotateMode", "tangent");
            d->rotateMode = !std::strcmp(rotate, "chain")        ? SP_ROTATE_MODE_CHAIN
                            : !std::strcmp(rotate, "chainScale") ? SP_ROTATE_MODE_CHAIN_SCALE
                                                                 : SP_ROTATE_MODE_TANGENT;
            d->offsetRotation = Num(c, "rotation", 0);
            d->position = Num(c, "position", 0);
            d->spacing = Num(c, "spacing", 0);
            float mixes[3];
            PathMixes(c, mixes);
            d->mixRotate = mixes[0], d->mixX = mixes[1], d->mixY = mixes[2];
        }
    }

    // Two layouts are accepted: an array of objects that carry their own name, or one object keyed
    // by skin name. The array layout is the one from which constraint lists are read.
    void ReadSkins(json_object* skins)
    {
        if (!skins) return;
        if (json_object_is_type(skins, json_type_array)) {
            size_t n = json_object_array_length(skins);
            for (size_t i = 0; i < n; ++i) {
                json_object* s = json_object_array_get_idx(skins, i);
                ReadSkin(Str(s, "name", nullptr), Field(s, "attachments"));
                // ReadSkin either appends a skin or throws, so the last skin in the list is the
                // one just read.
                ReadSkinConstraints(m_data->skins.back(), s);
            }
        } else if (IsObject(skins)) {
            json_object_object_foreach(skins, name, body) { ReadSkin(name, body); }
        }
    }

    // Throws or appends exactly one skin, which ReadSkins relies on. A skin without an attachments
    // object is valid and stays empty.
    void ReadSkin(const char* name, json_object* attachments)
    {
        if (!name) Refuse("Skin name missing");
        if (spSkeletonData_findSkin(m_data, name)) Refuse(std::string("Skin defined twice: ") + name);
        spSkin* skin = spSkin_create(name);
        // Stored before its attachments are read, so a refusal inside one of them does not strand
        // the skin.
        m_data->skins.push_back(skin);
        // The skin is kept in the list as well; defaultSkin is a second pointer to the same
        // object.
        if (!std::strcmp(name, "default")) m_data->defaultSkin = skin;
        if (!IsObject(attachments)) return;
        json_object_object_foreach(attachments, slotName, entries)
        {
            int slotIndex = spSkeletonData_findSlotIndex(m_data, slotName);
            // An unknown slot is refused even if its entry holds nothing usable, since the test
            // for an object comes after this one.
            if (slotIndex < 0) Refuse(std::string("Skin slot not found: ") + slotName);
            if (!IsObject(entries)) continue;
            json_object_object_foreach(entries, key, a)
            {
                spAttachment* attachment = ReadAttachment(a, skin, slotIndex, key);
                // Filed under the JSON key, even when the attachment has a name field of its own.
                // Linked mesh parents and deform sections must therefore use the key. Entries that
                // are not objects give null and are skipped.
                if (attachment) spSkin_setAttachment(skin, slotIndex, key, attachment);
            }
        }
    }

    // The constraints that act only while the skin shows.
    void ReadSkinConstraints(spSkin* skin, json_object* s)
    {
        // A generic lambda because the three lists hold different types. An entry that does not
        // match a loaded constraint refuses the file.
        auto take = [&](const char* key, auto& list) {
            json_object* names = ArrayField(s, key);
            size_t n = names ? json_object_array_length(names) : 0;
            for (size_t i = 0; i < n; ++i) {
                json_object* v = json_object_array_get_idx(names, i);
                const char* name = v && json_object_is_type(v, json_type_string) ? json_object_get_string(v) : "";
                const void* found = FindNamedData(list, name);
                if (!found) Refuse(std::string("Skin constraint not found: ") + name);
                // Stored as an untyped address. It points at the constraint object itself, so
                // later growth of the list does not disturb it.
                skin->constraints.push_back(found);
            }
        };
        take("ik", m_data->ikConstraints);
        take("transform", m_data->transformConstraints);
        take("path", m_data->pathConstraints);
    }

    // A linear search that returns the first match or null. The name must not be null.
    template <typename T>
    static T* FindNamedData(const std::vector<T*>& list, const char* name)
    {
        for (T* item : list)
            if (item->name == name) return item;
        return nullptr;
    }

    // Turns a loader failure into a refusal, preferring the loader's own message when it has one.
    // The attachment comes back as a raw pointer that nothing owns yet, so callers wrap it in a
    // unique_ptr at once.
    spAttachment* Make(spSkin* skin, spAttachmentType type, const char* name, const char* path)
    {
        spAttachment* a = spAttachmentLoader_createAttachment(m_json->attachmentLoader, skin, type, name, path);
        if (!a) Refuse(m_json->attachmentLoader->error.empty() ? std::string("Attachment not made: ") + name
                                                               : m_json->attachmentLoader->error);
        return a;
    }

    // Vertices given either as x,y pairs (verticesLength of them) or weighted.
    void ReadVertices(json_object* a, spVertexAttachment* out, size_t verticesLength)
    {
        // The form is told from the array's length alone. A weighted vertex takes one count plus
        // four numbers per bone, at least 5, against 2 for a plain one, so the two cannot be
        // confused: 4 vertices give 8 numbers plain and at least 20 weighted.
        std::vector<float> v = ReadFloats(ArrayField(a, "vertices"));
        // Counts the x and y numbers of the posed vertices, the same in both forms and unrelated
        // to how many bones a vertex has.
        out->worldVerticesLength = static_cast<int>(verticesLength);
        if (v.size() == verticesLength) {
            // The bones list stays empty here, and ReadDeformTimeline takes that as the sign of an
            // unweighted attachment.
            out->vertices = std::move(v);
            return;
        }
        size_t at = 0, vertexCount = verticesLength / 2;
        for (size_t vertex = 0; vertex < vertexCount; ++vertex) {
            if (at >= v.size()) Refuse("Weighted vertices end early: " + out->name);
            float countValue = v[at++];
            // The count drives the loop and the length test below, so it has to be a whole number
            // from 1 to 64 before it is cast.
            if (countValue < 1 || countValue > 64 || countValue != std::floor(countValue))
                Refuse("Weighted vertex has a bad bone count: " + out->name);
            int count = static_cast<int>(countValue);
            // The reads of v[at] to v[at + 3] below rely on this test. It subtracts instead of
            // adding, which cannot wrap because at is not past the end here.
            if (v.size() - at < static_cast<size_t>(count) * 4) Refuse("Weighted vertices end early: " + out->name);
            // The input is split into two lists. A vertex bound to bones 4 and 7 adds 2, 4, 7 to
            // bones and six floats to vertices: x, y and weight for each of the two.
            out->bones.push_back(count);
            float sum = 0;
            for (int k = 0; k < count; ++k) {
                float boneValue = v[at];
                // The index is checked while still a float, before the cast, and must be a whole
                // number below the bone count.
                if (boneValue < 0 || boneValue >= static_cast<float>(m_data->bones.size()) ||
                    boneValue != std::floor(boneValue))
                    Refuse("Weighted vertex names a bone that does not exist: " + out->name);
                float weight = v[at + 3];
                // A tiny negative value is let through as rounding noise from the exporter's
                // decimals.
                if (weight < -0.001f) Refuse("Weighted vertex has a negative weight: " + out->name);
                sum += weight;
                out->bones.push_back(static_cast<int>(boneValue));
                out->vertices.push_back(v[at + 1]);
                out->vertices.push_back(v[at + 2]);
                out->vertices.push_back(weight);
                at += 4;
            }
            // Weights written with few digits rarely add up to exactly 1: three times 0.333 gives
            // 0.999 and passes, while a sum of 0.95 is refused.
            if (std::fabs(sum - 1.0f) > 0.01f) Refuse("Vertex weights do not sum to 1: " + out->name);
        }
        // Numbers left over mean the declared vertex count and the data disagree, so the vertices
        // read so far cannot be relied on either.
        if (at != v.size()) Refuse("Vertex data does not match the vertex count: " + out->name);
    }

    // Makes one attachment from its JSON entry. The result belongs to the caller; null means the
    // entry was not an object, and other problems throw.
    spAttachment* ReadAttachment(json_object* a, spSkin* skin, int slotIndex, const char* key)
    {
        if (!IsObject(a)) return nullptr;
        // The defaults chain: the name falls back to the key and the path to the name. An entry
        // with neither field uses its key for both.
        const char* name = Str(a, "name", key);
        const char* path = Str(a, "path", name);
        const char* typeName = Str(a, "type", "region");
        spColor colour;
        ReadColour(Str(a, "color", nullptr), colour, true);
        if (!std::strcmp(typeName, "region")) {
            // The cast relies on the loader returning the type it was asked for.
            auto* r = static_cast<spRegionAttachment*>(Make(skin, SP_ATTACHMENT_REGION, name, path));
            // Owns the attachment until release hands it to the caller, so an exception in between
            // frees it. The other branches use the same pattern.
            std::unique_ptr<spAttachment> guard(r);
            r->x = Num(a, "x", 0);
            r->y = Num(a, "y", 0);
            r->rotation = Num(a, "rotation", 0);
            r->scaleX = Num(a, "scaleX", 1);
            r->scaleY = Num(a, "scaleY", 1);
            r->width = Num(a, "width", 32);
            r->height = Num(a, "height", 32);
            r->color = colour;
            // Has to follow the fields above, because the corner offsets are computed from them.
            spRegionAttachment_updateOffset(r);
            return guard.release();
        }
        bool linked = !std::strcmp(typeName, "linkedmesh");
        if (linked || !std::strcmp(typeName, "mesh")) {
            auto* m = static_cast<spMeshAttachment*>(
                Make(skin, linked ? SP_ATTACHMENT_LINKED_MESH : SP_ATTACHMENT_MESH, name, path));
            std::unique_ptr<spAttachment> guard(m);
            m->color = colour;
            m->width = Num(a, "width", 0);
            m->height = Num(a, "height", 0);
            // A linked mesh brings no vertices, uvs or triangles of its own. It leaves early with
            // its colour and size, and ResolveLinkedMeshes fills in the rest.
            if (linked) {
                const char* parent = Str(a, "parent", nullptr);
                if (!parent) Refuse(std::string("Linked mesh without a parent: ") + name);
                // "timelines" is looked at first, then "deform"; with neither present the mesh
                // follows its parent's timelines.
                bool inherit = Bool(a, "timelines", Bool(a, "deform", true));
                m_linked.push_back({m, Str(a, "skin", "default"), parent, slotIndex, inherit});
                return guard.release();
            }
            // Read before the vertices because the number of uvs defines how many vertices the
            // mesh has.
            m->regionUVs = ReadFloats(ArrayField(a, "uvs"));
            // An odd count would leave half a pair. The upper limit makes the highest index 65534,
            // which fits the 16-bit triangle list.
            if (m->regionUVs.size() % 2 || m->regionUVs.size() / 2 > kMaxSkeletonVertices)
                Refuse(std::string("Mesh has a bad uv list: ") + name);
            ReadVertices(a, m, m->regionUVs.size());
            std::vector<float> triangles = ReadFloats(ArrayField(a, "triangles"));
            if (triangles.size() % 3) Refuse(std::string("Mesh triangle list is not whole triangles: ") + name);
            size_t vertexCount = m->regionUVs.size() / 2;
            for (float t : triangles) {
                // Checked before narrowing, since a cast would silently turn an oversized index
                // into a valid-looking one. Floats hold whole numbers of this size exactly.
                if (t < 0 || t >= static_cast<float>(vertexCount) || t != std::floor(t))
                    Refuse(std::string("Mesh triangle names a vertex that does not exist: ") + name);
                m->triangles.push_back(static_cast<unsigned short>(t));
            }
            // The file counts hull vertices, the field counts their x and y numbers: a hull of 4
            // becomes 8.
            m->hullLength = Int(a, "hull", 0) * 2;
            // Needs regionUVs to be filled, as the final texture coordinates are derived from
            // them.
            spMeshAttachment_updateUVs(m);
            return guard.release();
        }
        spAttachmentType type;
        if (!std::strcmp(typeName, "boundingbox")) type = SP_ATTACHMENT_BOUNDING_BOX;
        else if (!std::strcmp(typeName, "clipping")) type = SP_ATTACHMENT_CLIPPING;
        else if (!std::strcmp(typeName, "path")) type = SP_ATTACHMENT_PATH;
        else if (!std::strcmp(typeName, "point")) type = SP_ATTACHMENT_POINT;
        else Refuse(std::string("Unknown attachment type: ") + typeName);
        spAttachment* made = Make(skin, type, name, path);
        std::unique_ptr<spAttachment> guard(made);
        made->color = colour;
        // A point has a position and a rotation but no vertex list, so it leaves before the vertex
        // count is read.
        if (type == SP_ATTACHMENT_POINT) {
            auto* p = static_cast<spPointAttachment*>(made);
            p->x = Num(a, "x", 0);
            p->y = Num(a, "y", 0);
            p->rotation = Num(a, "rotation", 0);
            return guard.release();
        }
        // These types have no uvs to count, so the file states the number. Left out it is 0, and
        // then a non-empty vertex array is refused by ReadVertices.
        int vertexCount = Int(a, "vertexCount", 0);
        // Bounding the count first keeps the doubling and the cast to size_t below in range.
        if (vertexCount < 0 || static_cast<size_t>(vertexCount) > kMaxSkeletonVertices)
            Refuse(std::string("Bad vertex count: ") + name);
        ReadVertices(a, static_cast<spVertexAttachment*>(made), static_cast<size_t>(vertexCount) * 2);
        if (type == SP_ATTACHMENT_PATH) {
            auto* path = static_cast<spPathAttachment*>(made);
            path->closed = Bool(a, "closed", false);
            path->constantSpeed = Bool(a, "constantSpeed", true);
            path->lengths = ReadFloats(ArrayField(a, "lengths"));
        }
        if (type == SP_ATTACHMENT_CLIPPING) {
            // The end slot is optional, but one that is named has to exist. Slots are loaded
            // before skins, so the lookup sees the full list.
            if (const char* end = Str(a, "end", nullptr)) {
                auto* c = static_cast<spClippingAttachment*>(made);
                c->endSlot = spSkeletonData_findSlot(m_data, end);
                if (!c->endSlot) Refuse(std::string("Clipping end slot not found: ") + end);
            }
        }
        return guard.release();
    }

    // Completes the meshes queued by ReadAttachment. They are already in their skins, so the copy
    // is made in place.
    void ResolveLinkedMeshes()
    {
        for (LinkedMeshPending& p : m_linked) {
            spSkin* skin = spSkeletonData_findSkin(m_data, p.skin.c_str());
            if (!skin) Refuse("Skin not found: " + p.skin);
            // The cast gives null when nothing is filed there and when the entry is not a mesh, so
            // one test covers both.
            auto* parent = dynamic_cast<spMeshAttachment*>(spSkin_getAttachment(skin, p.slotIndex, p.parent.c_str()));
            // Requiring the plain mesh type rules out a linked mesh as parent. No chains can form,
            // and the queue can be worked through in any order.
            if (!parent || parent->type != SP_ATTACHMENT_MESH || parent->regionUVs.empty())
                Refuse("Parent mesh not found: " + p.parent);
            spMeshAttachment* m = p.mesh;
            // The geometry is copied, not shared. Colour, width and height are not copied and stay
            // as the linked mesh's own entry set them.
            m->bones = parent->bones;
            m->vertices = parent->vertices;
            m->worldVerticesLength = parent->worldVerticesLength;
            m->regionUVs = parent->regionUVs;
            m->triangles = parent->triangles;
            m->hullLength = parent->hullLength;
            // Sharing the parent's timeline attachment makes deform keys for the parent apply to
            // this mesh as well; otherwise it answers to its own.
            m->timelineAttachment = p.inheritTimelines ? parent->timelineAttachment : m;
            // Recomputed rather than copied, because this mesh may sit on a different texture
            // region from its parent's.
            spMeshAttachment_updateUVs(m);
        }
    }

    // Must run before the animations: their event keys find these entries by name and take from
    // them the values a key leaves out.
    void ReadEvents(json_object* events)
    {
        if (!IsObject(events)) return;
        json_object_object_foreach(events, name, e)
        {
            auto* data = new spEventData;
            data->name = name;
            m_data->events.push_back(data);
            data->intValue = Int(e, "int", 0);
            data->floatValue = Num(e, "float", 0);
            if (const char* s = Str(e, "string", nullptr)) {
                data->stringValue = s;
                // Records that a string was given, so an empty one is not mistaken for none.
                data->hasString = true;
            }
            data->audioPath = Str(e, "audio", "");
            data->volume = Num(e, "volume", 1);
            data->balance = Num(e, "balance", 0);
        }
    }

    // Timelines ----------------------------------------------------------

    static size_t KeyCount(json_object* keys) { return keys ? json_object_array_length(keys) : 0; }

    // Reads the key's curve; values of this key and the next are already in
    // the timeline.
    void ReadCurve(json_object* key, spTimeline* t, size_t i, size_t keyCount, bool fraction = false)
    {
        // Call this once per key, in key order, on a timeline with at least one value per key. One
        // curve type and one start index are appended before the first return, which keeps both
        // lists parallel to times.
        size_t n = static_cast<size_t>(t->valueCount);
        t->curveTypes.push_back(SP_CURVE_LINEAR);
        t->bezierStart.push_back(-1);
        // The last key has no successor to curve towards. This also guards the reads at i + 1
        // below.
        if (i + 1 >= keyCount) return;
        json_object* curve = Field(key, "curve");
        if (!curve) return;
        if (json_object_is_type(curve, json_type_string)) {
            // Another string is not an error and leaves the segment linear.
            if (!std::strcmp(json_object_get_string(curve), "stepped")) t->curveTypes.back() = SP_CURVE_STEPPED;
            return;
        }
        float t0 = t->times[i], t1 = t->times[i + 1];
        // Deform timelines have whole shapes instead of numbers, so with fraction set the segment
        // runs from 0 to 1 and the stored values are not consulted.
        auto value = [&](size_t k, size_t v) {
            if (fraction) return k == i ? 0.0f : 1.0f;
            return t->values[k * n + v];
        };
        std::vector<float> points;  // cx1, cy1, cx2, cy2 per value, absolute
        // The older format gives the first number in "curve" and the others beside it, as
        // fractions of the segment. From time 1 to 3 and value 10 to 30, c1 0.25 and c2 0.1 put
        // the first control point at time 1.5, value 12. The same handles serve each value of the
        // key.
        if (m_older && IsNumber(curve)) {
            float c1 = NumberOf(curve, 0), c2 = Num(key, "c2", 0), c3 = Num(key, "c3", 1), c4 = Num(key, "c4", 1);
            for (size_t v = 0; v < n; ++v) {
                float v0 = value(i, v), v1 = value(i + 1, v);
                points.insert(points.end(), {t0 + c1 * (t1 - t0), v0 + c2 * (v1 - v0), t0 + c3 * (t1 - t0),
                                             v0 + c4 * (v1 - v0)});
            }
        } else if (json_object_is_type(curve, json_type_array)) {
            std::vector<float> raw = ReadFloats(curve);
            // The same fractions as above, written as an array of four.
            if (m_older && raw.size() == 4) {
                for (size_t v = 0; v < n; ++v) {
                    float v0 = value(i, v), v1 = value(i + 1, v);
                    points.insert(points.end(), {t0 + raw[0] * (t1 - t0), v0 + raw[1] * (v1 - v0),
                                                 t0 + raw[2] * (t1 - t0), v0 + raw[3] * (v1 - v0)});
                }
            } else if (raw.size() >= 4 * n) {
                // This format gives absolute times and values, four numbers per value, so a
                // two-value timeline needs eight. Numbers beyond that are ignored.
                points.assign(raw.begin(), raw.begin() + static_cast<long>(4 * n));
            } else {
                return;  // too short for this timeline: linear
            }
        } else {
            return;
        }
        // Reached once the control points are complete, so a segment marked as bezier has samples
        // to go with it.
        t->curveTypes.back() = SP_CURVE_BEZIER;
        // Charged before the memory is taken, so an oversized file is refused without first
        // allocating for it.
        Budget(n * 2 * kSkeletonBezierSamples);
        // An index rather than a pointer, because later keys grow the vector and may move it.
        t->bezierStart.back() = static_cast<int>(t->bezier.size());
        t->bezier.resize(t->bezier.size() + n * 2 * kSkeletonBezierSamples);
        // Taken after the resize, with no further growth during the loop. Samples lie value by
        // value, each a run of time and value pairs.
        float* out = &t->bezier[static_cast<size_t>(t->bezierStart.back())];
        for (size_t v = 0; v < n; ++v) {
            float x0 = t0, y0 = value(i, v), x3 = t1, y3 = value(i + 1, v);
            float cx1 = points[4 * v], cy1 = points[4 * v + 1], cx2 = points[4 * v + 2], cy2 = points[4 * v + 3];
            // Starts at 1, so the key's own point is not stored; it is already known from times
            // and values.
            for (int s = 1; s <= kSkeletonBezierSamples; ++s) {
                // The step is fixed at a tenth and does not follow kSkeletonBezierSamples, so
                // change the two together.
                float u = s / 10.0f, iu = 1 - u;
                // The cubic Bernstein weights, which add up to 1. At u = 0.5 they are 0.125,
                // 0.375, 0.375 and 0.125.
                float b0 = iu * iu * iu, b1 = 3 * iu * iu * u, b2 = 3 * iu * u * u, b3 = u * u * u;
                *out++ = b0 * x0 + b1 * cx1 + b2 * cx2 + b3 * x3;
                *out++ = b0 * y0 + b1 * cy1 + b2 * cy2 + b3 * y3;
            }
        }
    }

    // A timeline of valueCount numbers per key read from the named fields.
    spTimeline* NumberTimeline(json_object* keys, spTimelineKind kind, int target, std::initializer_list<const char*> fields,
                               float fallback)
    {
        auto* t = new spTimeline;
        t->kind = kind;
        t->target = target;
        t->valueCount = static_cast<int>(fields.size());
        // Handed to the current animation before its keys are read, so a refusal in a key does not
        // leak it. The other timeline readers do likewise.
        m_current->timelines.push_back(t);
        size_t count = KeyCount(keys);
        for (size_t i = 0; i < count; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            t->times.push_back(Num(key, "time", 0));
            // The order of fields is the order of the values inside a key. A missing field takes
            // the fallback, which callers choose to suit: 1 for scale, 0 for offsets.
            for (const char* f : fields) t->values.push_back(Num(key, f, fallback));
        }
        // A second pass is needed because a curve depends on the value of the following key, which
        // the loop above has not read yet when it handles a key.
        ReadTimeCurves(keys, t);
        return t;
    }

    // Must be given the same array the times were read from, since keys and times are matched by
    // index.
    void ReadTimeCurves(json_object* keys, spTimeline* t)
    {
        size_t count = t->times.size();
        for (size_t i = 0; i < count; ++i) ReadCurve(json_object_array_get_idx(keys, i), t, i, count);
    }

    spTimeline* ColourTimeline(json_object* keys, spTimelineKind kind, int target)
    {
        auto* t = new spTimeline;
        t->kind = kind;
        t->target = target;
        // Has to equal what the loop pushes per key: RGBA 4, RGB 3, RGBA2 7 (light with alpha,
        // then dark without), and RGB2 the remaining 6.
        t->valueCount = kind == SP_TIMELINE_RGBA ? 4 : kind == SP_TIMELINE_RGB ? 3 : kind == SP_TIMELINE_RGBA2 ? 7 : 6;
        m_current->timelines.push_back(t);
        size_t count = KeyCount(keys);
        for (size_t i = 0; i < count; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            t->times.push_back(Num(key, "time", 0));
            // Fresh for each key, so a missing or malformed colour gives the default and not the
            // previous key's colour.
            spColor light, dark{0, 0, 0, 1};
            if (kind == SP_TIMELINE_RGBA || kind == SP_TIMELINE_RGB) {
                ReadColour(Str(key, "color", nullptr), light, kind == SP_TIMELINE_RGBA);
            } else {
                ReadColour(Str(key, "light", nullptr), light, kind == SP_TIMELINE_RGBA2);
                ReadColour(Str(key, "dark", nullptr), dark, false);
            }
            // Order within a key: light red, green, blue, then alpha if the kind has it, then the
            // three dark channels if it has those.
            t->values.insert(t->values.end(), {light.r, light.g, light.b});
            if (kind == SP_TIMELINE_RGBA || kind == SP_TIMELINE_RGBA2) t->values.push_back(light.a);
            if (kind == SP_TIMELINE_RGBA2 || kind == SP_TIMELINE_RGB2)
                t->values.insert(t->values.end(), {dark.r, dark.g, dark.b});
        }
        ReadTimeCurves(keys, t);
        return t;
    }

    // An unknown bone refuses the file, but an unknown timeline type, or one that is not an array,
    // is passed over.
    void ReadBoneTimelines(json_object* bones)
    {
        if (!IsObject(bones)) return;
        json_object_object_foreach(bones, boneName, timelines)
        {
            int bone = spSkeletonData_findBoneIndex(m_data, boneName);
            if (bone < 0) Refuse(std::string("Bone not found: ") + boneName);
            if (!IsObject(timelines)) continue;
            json_object_object_foreach(timelines, type, keys)
            {
                if (!keys || !json_object_is_type(keys, json_type_array)) continue;
                std::string n = type;
                if (n == "rotate") {
                    // The older format calls the field "angle", and its rotation timelines are
                    // marked for the shortest way round.
                    spTimeline* t = NumberTimeline(keys, SP_TIMELINE_ROTATE, bone, {m_older ? "angle" : "value"}, 0);
                    t->shortestRotation = m_older;
                } else if (n == "translate") {
                    NumberTimeline(keys, SP_TIMELINE_TRANSLATE, bone, {"x", "y"}, 0);
                } else if (n == "translatex") {
                    NumberTimeline(keys, SP_TIMELINE_TRANSLATEX, bone, {"value"}, 0);
                } else if (n == "translatey") {
                    NumberTimeline(keys, SP_TIMELINE_TRANSLATEY, bone, {"value"}, 0);
                } else if (n == "scale") {
                    // Scale timelines fall back to 1, so a key that leaves out an axis keeps that
                    // axis at full size instead of collapsing it.
                    NumberTimeline(keys, SP_TIMELINE_SCALE, bone, {"x", "y"}, 1);
                } else if (n == "scalex") {
                    NumberTimeline(keys, SP_TIMELINE_SCALEX, bone, {"value"}, 1);
                } else if (n == "scaley") {
                    NumberTimeline(keys, SP_TIMELINE_SCALEY, bone, {"value"}, 1);
                } else if (n == "shear") {
                    NumberTimeline(keys, SP_TIMELINE_SHEAR, bone, {"x", "y"}, 0);
                } else if (n == "shearx") {
                    NumberTimeline(keys, SP_TIMELINE_SHEARX, bone, {"value"}, 0);
                } else if (n == "sheary") {
                    NumberTimeline(keys, SP_TIMELINE_SHEARY, bone, {"value"}, 0);
                }
            }
        }
    }

    // Follows ReadBoneTimelines: a slot has to exist, while unfamiliar timeline types are ignored.
    void ReadSlotTimelines(json_object* slots)
    {
        if (!IsObject(slots)) return;
        json_object_object_foreach(slots, slotName, timelines)
        {
            int slot = spSkeletonData_findSlotIndex(m_data, slotName);
            if (slot < 0) Refuse(std::string("Slot not found: ") + slotName);
            if (!IsObject(timelines)) continue;
            json_object_object_foreach(timelines, type, keys)
            {
                if (!keys || !json_object_is_type(keys, json_type_array)) continue;
                std::string n = type;
                if (n == "attachment") {
                    auto* t = new spTimeline;
                    t->kind = SP_TIMELINE_ATTACHMENT;
                    t->target = slot;
                    // Attachment names cannot be interpolated, so this timeline has no numeric
                    // values and no curves.
                    t->valueCount = 0;
                    m_current->timelines.push_back(t);
                    size_t count = KeyCount(keys);
                    for (size_t i = 0; i < count; ++i) {
                        json_object* key = json_object_array_get_idx(keys, i);
                        t->times.push_back(Num(key, "time", 0));
                        const char* name = Str(key, "name", nullptr);
                        t->names.push_back(name ? name : "");
                        // A null or missing name is recorded as "no name", which the empty string
                        // stored beside it could not express.
                        t->hasName.push_back(name != nullptr);
                    }
                } else if (n == "rgba" || n == "color") {
                    // Either spelling is accepted whatever the file's version; the same holds for
                    // the two-colour pair below.
                    ColourTimeline(keys, SP_TIMELINE_RGBA, slot);
                } else if (n == "rgb") {
                    ColourTimeline(keys, SP_TIMELINE_RGB, slot);
                } else if (n == "alpha") {
                    NumberTimeline(keys, SP_TIMELINE_ALPHA, slot, {"value"}, 0);
                } else if (n == "rgba2" || n == "twoColor") {
                    ColourTimeline(keys, SP_TIMELINE_RGBA2, slot);
                } else if (n == "rgb2") {
                    ColourTimeline(keys, SP_TIMELINE_RGB2, slot);
                }
            }
        }
    }

    void ReadDeformTimeline(json_object* keys, spSkin* skin, int slot, const char* attachmentName)
    {
        // The lookup uses the key the attachment was filed under. One that is not a vertex
        // attachment fails the cast and is refused like a missing one.
        auto* attachment = dynamic_cast<spVertexAttachment*>(spSkin_getAttachment(skin, slot, attachmentName));
        if (!attachment) Refuse(std::string("Deform attachment not found: ") + attachmentName);
        auto* t = new spTimeline;
        t->kind = SP_TIMELINE_DEFORM;
        t->target = slot;
        // The single value per key is a placeholder, pushed as 0 below. It keeps values in step
        // with times, while the shapes themselves go into deforms.
        t->valueCount = 1;
        t->attachment = attachment;
        m_current->timelines.push_back(t);
        bool weighted = !attachment->bones.empty();
        // Weighted vertices hold x, y and weight per bone, of which a deform moves just x and y:
        // 12 floats stand for 4 influences and give 8 deform numbers. Unweighted ones are plain
        // pairs and match one to one.
        size_t length = weighted ? attachment->vertices.size() / 3 * 2 : attachment->vertices.size();
        size_t count = KeyCount(keys);
        for (size_t i = 0; i < count; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            t->times.push_back(Num(key, "time", 0));
            // A key may list two numbers yet expand to the whole shape, so the full length is
            // charged before allocation.
            Budget(length);
            std::vector<float> deform(length, 0.0f);
            json_object* given = ArrayField(key, "vertices");
            if (given) {
                std::vector<float> v = ReadFloats(given);
                int offset = Int(key, "offset", 0);
                // The offset is tested against length first, so the subtraction after it cannot
                // wrap.
                if (offset < 0 || static_cast<size_t>(offset) > length || v.size() > length - static_cast<size_t>(offset))
                    Refuse(std::string("Deform key does not fit its attachment: ") + attachmentName);
                // Numbers outside the given run stay 0, meaning unmoved: offset 4 with two numbers
                // sets elements 4 and 5.
                std::copy(v.begin(), v.end(), deform.begin() + offset);
            }
            // Unweighted shapes are stored as finished positions, setup plus offset. Weighted ones
            // stay as offsets, so the two kinds of deform list are not interchangeable.
            if (!weighted)
                for (size_t k = 0; k < length; ++k) deform[k] += attachment->vertices[k];
            t->deforms.push_back(std::move(deform));
            t->values.push_back(0);
        }
        // The curve runs from 0 (this key's shape) to 1 (the next key's).
        for (size_t i = 0; i < count; ++i) ReadCurve(json_object_array_get_idx(keys, i), t, i, count, true);
    }

    // Walks skin, slot and attachment names down to the key arrays. With nested set, the
    // attachment's entry is an object whose "deform" field holds the keys; otherwise the entry is
    // itself the array.
    void ReadDeformSection(json_object* skins, bool nested)
    {
        if (!IsObject(skins)) return;
        json_object_object_foreach(skins, skinName, slots)
        {
            spSkin* skin = spSkeletonData_findSkin(m_data, skinName);
            if (!skin) Refuse(std::string("Skin not found: ") + skinName);
            if (!IsObject(slots)) continue;
            json_object_object_foreach(slots, slotName, attachments)
            {
                int slot = spSkeletonData_findSlotIndex(m_data, slotName);
                if (slot < 0) Refuse(std::string("Slot not found: ") + slotName);
                if (!IsObject(attachments)) continue;
                json_object_object_foreach(attachments, attachmentName, body)
                {
                    json_object* keys = nested ? ArrayField(body, "deform") : body;
                    if (keys && json_object_is_type(keys, json_type_array))
                        ReadDeformTimeline(keys, skin, slot, attachmentName);
                }
            }
        }
    }

    // Turns each key's list of moved slots into a full permutation, where element p is the slot
    // drawn at place p. With 4 slots and slot 0 moved by 2, place 2 gets slot 0, and slots 1, 2, 3
    // fill the free places 0, 1, 3, giving 1, 2, 0, 3.
    void ReadDrawOrder(json_object* keys)
    {
        if (!keys || !json_object_is_type(keys, json_type_array)) return;
        auto* t = new spTimeline;
        t->kind = SP_TIMELINE_DRAWORDER;
        t->valueCount = 0;
        m_current->timelines.push_back(t);
        int slotCount = static_cast<int>(m_data->slots.size());
        size_t count = KeyCount(keys);
        for (size_t i = 0; i < count; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            t->times.push_back(Num(key, "time", 0));
            json_object* offsets = ArrayField(key, "offsets");
            // Stays empty for a key without offsets, so an empty order tells such a key from one
            // that lists a full order.
            std::vector<int> order;
            if (offsets) {
                Budget(static_cast<size_t>(slotCount));
                // -1 marks a place not yet taken, which works because slot indices start at 0.
                order.assign(static_cast<size_t>(slotCount), -1);
                std::vector<int> unchanged;
                std::vector<unsigned char> listed(static_cast<size_t>(slotCount), 0);
                std::vector<std::pair<int, int>> moves;
                size_t n = json_object_array_length(offsets);
                for (size_t k = 0; k < n; ++k) {
                    json_object* o = json_object_array_get_idx(offsets, k);
                    const char* slotName = Str(o, "slot", "");
                    int slot = spSkeletonData_findSlotIndex(m_data, slotName);
                    if (slot < 0) Refuse(std::string("Slot not found: ") + slotName);
                    int target = slot + Int(o, "offset", 0);
                    // Refuses a target outside the list, a place already taken and a slot listed
                    // twice. Together these keep the result a true permutation.
                    if (target < 0 || target >= slotCount || order[static_cast<size_t>(target)] != -1 ||
                        listed[static_cast<size_t>(slot)])
                        Refuse("Draw order key moves slots outside the order");
                    order[static_cast<size_t>(target)] = slot;
                    listed[static_cast<size_t>(slot)] = 1;
                }
                for (int s = 0; s < slotCount; ++s)
                    if (!listed[static_cast<size_t>(s)]) unchanged.push_back(s);
                // Unmoved slots keep their relative order in the gaps. Each accepted move used up
                // one slot and one place, so as many slots as gaps remain and next cannot run past
                // the end.
                size_t next = 0;
                for (int& place : order)
                    if (place == -1) place = unchanged[next++];
            }
            t->drawOrders.push_back(std::move(order));
        }
    }

    // Each key becomes an spEvent with its own copy of the values, so the event's definition is
    // left as it was.
    void ReadEventKeys(json_object* keys)
    {
        if (!keys || !json_object_is_type(keys, json_type_array)) return;
        auto* t = new spTimeline;
        t->kind = SP_TIMELINE_EVENT;
        t->valueCount = 0;
        m_current->timelines.push_back(t);
        size_t count = KeyCount(keys);
        for (size_t i = 0; i < count; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            const char* name = Str(key, "name", "");
            spEventData* data = spSkeletonData_findEvent(m_data, name);
            if (!data) Refuse(std::string("Event not found: ") + name);
            auto* e = new spEvent;
            e->data = data;
            e->time = Num(key, "time", 0);
            // What the key leaves out comes from the event's definition, read earlier by
            // ReadEvents.
            e->intValue = Int(key, "int", data->intValue);
            e->floatValue = Num(key, "float", data->floatValue);
            const char* s = Str(key, "string", nullptr);
            e->hasString = s || data->hasString;
            e->stringValue = s ? s : data->stringValue;
            e->volume = Num(key, "volume", data->volume);
            e->balance = Num(key, "balance", data->balance);
            // Times and events are pushed together, one each per key, so an index serves for both
            // lists.
            t->times.push_back(e->time);
            t->events.push_back(e);
        }
    }

    // A timeline whose key values come from read(key, values).
    template <typename Read>
    spTimeline* ValuesTimeline(json_object* keys, spTimelineKind kind, int target, int valueCount, Read read)
    {
        auto* t = new spTimeline;
        t->kind = kind;
        t->target = target;
        t->valueCount = valueCount;
        m_current->timelines.push_back(t);
        size_t count = KeyCount(keys);
        // Sized for the transform timeline, the largest user. valueCount must not exceed 6, and
        // read has to set that many entries, because the array is not cleared between keys.
        float values[6];
        for (size_t i = 0; i < count; ++i) {
            json_object* key = json_object_array_get_idx(keys, i);
            t->times.push_back(Num(key, "time", 0));
            read(key, values);
            t->values.insert(t->values.end(), values, values + valueCount);
        }
        ReadTimeCurves(keys, t);
        return t;
    }

    // Gives the position where FindNamedData gives the pointer, since a timeline's target is
    // stored as an index. Failure does not return, so callers need no check.
    template <typename T>
    int ConstraintIndex(const std::vector<T*>& list, const char* name)
    {
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i]->name == name) return static_cast<int>(i);
        Refuse(std::string("Constraint not found: ") + name);
    }

    // The targets are indices into three separate lists; the same number means a different
    // constraint depending on the timeline's kind.
    void ReadConstraintTimelines(json_object* ik, json_object* transform, json_object* path)
    {
        if (IsObject(ik)) {
            json_object_object_foreach(ik, name, keys)
            {
                if (!keys || !json_object_is_type(keys, json_type_array)) continue;
                const int index = ConstraintIndex(m_data->ikConstraints, name);
                spTimeline* t = ValuesTimeline(keys, SP_TIMELINE_IK, index, 2, [&](json_object* key, float* v) {
                    v[0] = Num(key, "mix", 1);
                    v[1] = Num(key, "softness", 0);
                });
                // The yes or no settings cannot be interpolated, so they go into one byte per key
                // beside the values: 1 for positive bend, 2 for compress, 4 for stretch. Positive
                // bend with stretch gives 5, and a key naming none of them gives 1.
                for (size_t i = 0; i < t->times.size(); ++i) {
                    json_object* key = json_object_array_get_idx(keys, i);
                    t->ikFlags.push_back(static_cast<unsigned char>((Bool(key, "bendPositive", true) ? 1 : 0) |
                                                                    (Bool(key, "compress", false) ? 2 : 0) |
                                                                    (Bool(key, "stretch", false) ? 4 : 0)));
                }
            }
        }
        if (IsObject(transform)) {
            json_object_object_foreach(transform, name, keys)
            {
                if (!keys || !json_object_is_type(keys, json_type_array)) continue;
                const int index = ConstraintIndex(m_data->transformConstraints, name);
                ValuesTimeline(keys, SP_TIMELINE_TRANSFORM, index, 6,
                               [&](json_object* key, float* v) { TransformMixes(key, {1, 1, 1, 1, 1, 1}, v); });
            }
        }
        if (IsObject(path)) {
            json_object_object_foreach(path, name, timelines)
            {
                // Looked up before the body is examined, so an unknown path constraint is refused
                // even when its entry is unusable.
                const int index = ConstraintIndex(m_data->pathConstraints, name);
                if (!IsObject(timelines)) continue;
                json_object_object_foreach(timelines, type, keys)
                {
                    if (!keys || !json_object_is_type(keys, json_type_array)) continue;
                    std::string n = type;
                    if (n == "position" || n == "spacing") {
                        const bool position = n == "position";
                        // The older format names the field after the timeline, "position" or
                        // "spacing"; the newer one uses "value" for both.
                        const char* field = m_older ? type : "value";
                        ValuesTimeline(keys, position ? SP_TIMELINE_PATH_POSITION : SP_TIMELINE_PATH_SPACING, index, 1,
                                       [&](json_object* key, float* v) { v[0] = Num(key, field, 0); });
                    } else if (n == "mix") {
                        ValuesTimeline(keys, SP_TIMELINE_PATH_MIX, index, 3,
                                       [&](json_object* key, float* v) { PathMixes(key, v); });
                    }
                }
            }
        }
    }

    // Reads last because timelines refer to bones, slots, skins, constraints and events.
    void ReadAnimations(json_object* animations)
    {
        if (!IsObject(animations)) return;
        json_object_object_foreach(animations, name, body)
        {
            auto* animation = new spAnimation;
            animation->name = name;
            m_data->animations.push_back(animation);
            // The timeline readers add to m_current, so it has to be set before the first of them
            // runs.
            m_current = animation;
            ReadBoneTimelines(Field(body, "bones"));
            ReadSlotTimelines(Field(body, "slots"));
            ReadDeformSection(Field(body, "deform"), false);
            ReadDeformSection(Field(body, "attachments"), true);
            json_object* drawOrder = Field(body, "drawOrder");
            // Both spellings occur as section names; the first wins when present.
            ReadDrawOrder(drawOrder ? drawOrder : Field(body, "draworder"));
            ReadEventKeys(Field(body, "events"));
            ReadConstraintTimelines(Field(body, "ik"), Field(body, "transform"), Field(body, "path"));
            // Checked once here for all timeline kinds. Equal neighbours are allowed, a step back
            // is not: 0, 0.5, 0.5 passes and 0, 1, 0.5 is refused.
            for (const spTimeline* t : animation->timelines)
                if (!std::is_sorted(t->times.begin(), t->times.end()))
                    Refuse(std::string("Keys out of time order in animation: ") + name);
            // Called once the animation's timelines are complete and known to be in order.
            spAnimation_finish(animation);
        }
    }

    // Keys expand into whole shapes, orders and curve samples: a small file
    // could ask for gigabytes. Past this many numbers the file is refused.
    void Budget(size_t numbers)
    {
        // The total runs over the whole file and is not reset between animations, so many modest
        // ones can reach the limit together. Callers must charge before they allocate.
        m_expanded += numbers;
        if (m_expanded > kMaxExpandedNumbers) Refuse("Animations expand past the size a skeleton may have");
    }
    // 33554432 numbers, which is 128 MiB when they are 4-byte floats.
    static constexpr size_t kMaxExpandedNumbers = size_t(1) << 25;
    // 4194304, compared with constraints times bones in Read.
    static constexpr size_t kMaxConstraintWork = size_t(1) << 22;

    spSkeletonJson* m_json;
    spSkeletonData* m_data;
    size_t m_expanded = 0;
    // Null until ReadAnimations starts; the timeline readers must not be called before then.
    spAnimation* m_current = nullptr;
    bool m_older = false;
    // Filled while skins are read and worked off by ResolveLinkedMeshes.
    std::vector<LinkedMeshPending> m_linked;
};

}  // namespace

// The loader is not marked as owned here, so it stays with the caller and has to outlive the reads
// that use it.
spSkeletonJson* spSkeletonJson_createWithLoader(spAttachmentLoader* loader)
{
    auto* json = new spSkeletonJson;
    json->attachmentLoader = loader;
    return json;
}

// Makes a loader for the atlas and marks it as owned, so spSkeletonJson_dispose releases it too.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas)
{
    spSkeletonJson* json = spSkeletonJson_createWithLoader(spAtlasAttachmentLoader_create(atlas));
    json->ownsLoader = true;
    return json;
}

// Accepts null. The owned loader is disposed first, while self can still be read.
void spSkeletonJson_dispose(spSkeletonJson* self)
{
    if (!self) return;
    if (self->ownsLoader) spAttachmentLoader_dispose(self->attachmentLoader);
    delete self;
}

// Returns data that the caller has to dispose, or null. Except for a null self, a failure leaves
// its reason in self->error; text need not be null-terminated, as length sets its extent.
spSkeletonData* spSkeletonJson_readSkeletonDataWithLength(spSkeletonJson* self, const char* text, int length)
{
    if (!self) return nullptr;
    // Cleared at the start so that a message from an earlier failed read does not survive a
    // successful one.
    self->error.clear();
    if (!self->attachmentLoader) {
        self->error = "No attachment loader";
        return nullptr;
    }
    if (!text || length <= 0) {
        self->error = "Skeleton file is empty";
        return nullptr;
    }
    json_tokener* tokener = json_tokener_new();
    json_object* root = json_tokener_parse_ex(tokener, text, length);
    // Fetched before the tokener is freed, because the status is stored inside it.
    json_tokener_error status = json_tokener_get_error(tokener);
    // "Continue" means the text stopped in the middle of a value and json-c is waiting for more.
    // There is no more, so it is reported as an unexpected end.
    if (!root && status == json_tokener_continue) status = json_tokener_error_parse_eof;
    json_tokener_free(tokener);
    if (!root || status != json_tokener_success) {
        // A tree can exist alongside an error status, and this early exit has to release it.
        if (root) json_object_put(root);
        self->error = std::string("Invalid skeleton JSON: ") + json_tokener_error_desc(status);
        return nullptr;
    }
    // Declared outside the try block so that the handlers can reach it and dispose whatever had
    // been built.
    auto* data = new spSkeletonData;
    try {
        SkeletonJsonReader(self, data).Read(root);
    } catch (const SkeletonJsonRefusal& refusal) {
        self->error = refusal.text;
        // The data may be half filled at this point, for example a bone without its parent or a
        // skin with some of its attachments.
        spSkeletonData_dispose(data);
        data = nullptr;
    } catch (const std::bad_alloc&) {
        self->error = "Skeleton file too large";
        spSkeletonData_dispose(data);
        data = nullptr;
    }
    // Released after the read on success and failure alike. The reader borrows strings from this
    // tree throughout, so it cannot go earlier.
    json_object_put(root);
    return data;
}

// For null-terminated text. Null becomes length 0, which the other function reports as an empty
// file.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* self, const char* text)
{
    return spSkeletonJson_readSkeletonDataWithLength(self, text, text ? static_cast<int>(std::strlen(text)) : 0);
}
