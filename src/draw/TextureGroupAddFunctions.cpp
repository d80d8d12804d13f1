// texturegroup_add and texturegroup_delete: texture groups made by game
// code, their pages read from image files or buffers when first drawn, with
// sprites described by a struct (or the same data as JSON text) whose keys
// are those sprite_get_info reports. Every problem in a definition is a
// console line and skips only the part concerned; an unknown top-level key
// makes the call raise that line as its error once the sprites are built.
#include "draw/TextureGroupAddFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/LoadSave.h"
#include "core/ObjectBase.h"
#include "core/PageEntry.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"
#include "data/Buffer.h"
#include "data/BufferTable.h"
#include "data/Json.h"
#include "draw/SpriteInfoFunctions.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "sequence/SpriteSequence.h"
#include "sprite/NineSlice.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/VariableTable.h"

namespace {

// Compared with the upper 32 bits of a reference value in F_TextureGroupAdd to tell buffers from
// other references.
constexpr uint32_t kRefBuffer = 0x8000001;

// The keys of definitions that sprite_get_info does not report.
enum OwnKey : int {
    // The order must match kOwnNames, since a key's number is the index of both its name and its
    // slot. OWN_KEY_COUNT stays last because it sizes both arrays.
    KEY_SPRITES, KEY_TP, KEY_LEFT, KEY_RIGHT, KEY_TOP, KEY_BOTTOM, KEY_TILEMODE_LEFT, KEY_TILEMODE_RIGHT,
    KEY_TILEMODE_TOP, KEY_TILEMODE_BOTTOM, KEY_TILEMODE_CENTRE, KEY_COLLISION_MASK, KEY_COLLISION_MASKS,
    KEY_BBOX_KIND, OWN_KEY_COUNT
};
constexpr const char* kOwnNames[OWN_KEY_COUNT] = {
    "sprites", "tp", "left", "right", "top", "bottom", "tilemode_left", "tilemode_right", "tilemode_top",
    "tilemode_bottom", "tilemode_centre", "collision_mask", "collision_masks", "bbox_kind",
};
// Filled by InitHashes and compared by Is, so no definition may be read before InitHashes has run.
int g_ownSlots[OWN_KEY_COUNT];

// A game restart renumbers variables: the slots are taken for every call.
void InitHashes()
{
    for (int i = 0; i < OWN_KEY_COUNT; ++i) g_ownSlots[i] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kOwnNames[i]);
    InfoKey_Slot(INFO_WIDTH);
}

// The type of the key picks the overload, which lets one chain of tests mix the keys of this file
// with those of sprite_get_info.
bool Is(int slot, OwnKey key) { return slot == g_ownSlots[key]; }
bool Is(int slot, InfoKey key) { return slot == InfoKey_Slot(key); }

// The text of the last problem met, which a failing call raises.
std::string g_lastError;

// Reporting does not stop the call. Each report replaces the text before it, so a failing call
// raises the latest one.
void Report(const std::string& text)
{
    dbg_csol.Output("%s\n", text.c_str());
    g_lastError = text;
}

std::string KeyName(int slot) { return Code_Variable_Find_Name(-1, slot); }
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A null pointer or a value of another kind gives null, so callers can test the kind and fetch the
// object in one step. ArrayOf works the same way.
QXObjectBase* StructOf(const RValue* v) { return v && v->Kind() == VALUE_OBJECT ? v->pObj : nullptr; }
RefDynamicArrayOfRValue* ArrayOf(const RValue* v)
{
    return v && v->Kind() == VALUE_ARRAY ? v->pRefArray : nullptr;
}

// The members of a struct in the storage order of its map, gathered first
// so that what the visit does cannot disturb the walk.
std::vector<std::pair<int, RValue*>> Members(QXObjectBase* o)
{
    // The pairs point at the values inside the struct and do not copy them, so the struct must
    // outlive the list. A null struct, or one without a map, gives an empty list.
    std::vector<std::pair<int, RValue*>> out;
    if (!o || !o->m_pVars) return out;
    for (auto& e : *o->m_pVars)
        if (e.v && e.v->Kind() != VALUE_UNSET) out.emplace_back(e.k, e.v);
    return out;
}

// The struct elements of an array, in order.
std::vector<QXObjectBase*> StructElements(RefDynamicArrayOfRValue* array)
{
    // Elements that are not structs are dropped and the rest close up: a struct, a number and a
    // struct give two entries, at positions 0 and 1.
    std::vector<QXObjectBase*> out;
    for (int32_t i = 0; array && i < array->m_length; ++i)
        if (QXObjectBase* o = StructOf(&array->m_pItems[i])) out.push_back(o);
    return out;
}

// Page entry fields are 16 bits wide, so a value has to lie between -32768 and 32767 to survive
// the cast.
int16_t Short(const RValue* v) { return int16_t(INT32_RValue(v)); }
float Float(const RValue* v) { return float(REAL_RValue_Ex(v)); }

// A message without a frame key belongs to frame 0. BuildSequence joins neighbouring records of
// the same frame.
struct MessageRecord {
    double frame = 0.0;
    std::string text;
};

struct FrameInfoRecord {
    double frame = 0.0;
    double duration = 0.0;
    int32_t imageIndex = 0;
};

// What one sprite definition says.
struct SpriteDefinition {
    // The object and array pointers in this struct are borrowed from the script's definition,
    // which has to stay alive until the sprite is built.
    std::vector<QXObjectBase*> frames;
    int32_t width = -1, height = -1, xoffset = 0, yoffset = 0;
    // A box side may rightly be 0 or negative, so no number can mark a missing one. These flags
    // use the same order as box.
    bool has[4] = {false, false, false, false};  // left, top, right, bottom
    float box[4] = {0, 0, 0, 0};
    float speed = 30.0f;
    int32_t speedType = 0;
    bool rotatedBounds = false;
    // -1 means no kind was given, and SetMaskData then relies on the mask arrays alone.
    int32_t bboxKind = -1;
    std::vector<RefDynamicArrayOfRValue*> masks;
    QXObjectBase* nineSlice = nullptr;
    std::vector<QXObjectBase*> messages, frameInfo;
};

// A texture id of the group: the one at position `at` of its list, -1
// when there is none there.
int GroupTexture(int group, int at)
{
    const STextureGroupInfo* g = TextureGroupInfo_Get(group);
    // A missing group and a position outside its list both give -1, so callers need no check of
    // their own.
    return g && at >= 0 && at < g->textureCount ? g->textures[at] : -1;
}

QXTPageEntry TPEFromStruct(QXObjectBase* frame, int group, int32_t width, int32_t height, const std::string& name)
{
    QXTPageEntry e{};
    // The defaults make a frame the size of the sprite and uncropped, placed on the group's first
    // texture. A frame that gives only x and y is therefore complete.
    e.w = e.CropWidth = e.ow = int16_t(width);
    e.h = e.CropHeight = e.oh = int16_t(height);
    e.tp = int16_t(GroupTexture(group, 0));
    // Members arrive in map order. If a frame holds both the texture key, whose value is used as
    // an id directly, and tp, which is a position in the group's list, the one visited later wins.
    for (auto [slot, v] : Members(frame)) {
        if (Is(slot, INFO_X)) e.x = Short(v);
        else if (Is(slot, INFO_Y)) e.y = Short(v);
        else if (Is(slot, INFO_W)) e.w = Short(v);
        else if (Is(slot, INFO_H)) e.h = Short(v);
        else if (Is(slot, INFO_X_OFFSET)) e.XOffset = Short(v);
        else if (Is(slot, INFO_Y_OFFSET)) e.YOffset = Short(v);
        else if (Is(slot, INFO_CROP_WIDTH)) e.CropWidth = Short(v);
        else if (Is(slot, INFO_CROP_HEIGHT)) e.CropHeight = Short(v);
        else if (Is(slot, INFO_ORIGINAL_WIDTH)) e.ow = Short(v);
        else if (Is(slot, INFO_ORIGINAL_HEIGHT)) e.oh = Short(v);
        else if (Is(slot, INFO_TEXTURE)) e.tp = Short(v);
        // A position outside the group's list names no texture.
        else if (Is(slot, KEY_TP)) e.tp = int16_t(GroupTexture(group, INT32_RValue(v)));
        else Report("unknown frame definition key " + Quoted(KeyName(slot)) + " for sprite " + Quoted(name));
    }
    return e;
}

// Lets go of the one reference a settings object starts with.
struct NineSliceRelease {
    void operator()(CNineSliceData* n) const { n->Release(); }
};
using NineSlicePtr = std::unique_ptr<CNineSliceData, NineSliceRelease>;

// A value of the wrong kind raises its reader's error: the settings made
// so far go with it.
NineSlicePtr NineSliceFromStruct(QXObjectBase* o, const std::string& name)
{
    NineSlicePtr n(new CNineSliceData());
    // Sides that the struct leaves out keep -1.
    n->m_left = n->m_top = n->m_right = n->m_bottom = -1;
    for (auto [slot, v] : Members(o)) {
        // The tile modes are stored as left, top, right, bottom and centre at indices 0 to 4,
        // which differs from the order of the keys in OwnKey.
        if (Is(slot, KEY_LEFT)) n->m_left = INT32_RValue(v);
        else if (Is(slot, KEY_TOP)) n->m_top = INT32_RValue(v);
        else if (Is(slot, KEY_RIGHT)) n->m_right = INT32_RValue(v);
        else if (Is(slot, KEY_BOTTOM)) n->m_bottom = INT32_RValue(v);
        else if (Is(slot, KEY_TILEMODE_LEFT)) n->m_tileMode[0] = INT32_RValue(v);
        else if (Is(slot, KEY_TILEMODE_TOP)) n->m_tileMode[1] = INT32_RValue(v);
        else if (Is(slot, KEY_TILEMODE_RIGHT)) n->m_tileMode[2] = INT32_RValue(v);
        else if (Is(slot, KEY_TILEMODE_BOTTOM)) n->m_tileMode[3] = INT32_RValue(v);
        else if (Is(slot, KEY_TILEMODE_CENTRE)) n->m_tileMode[4] = INT32_RValue(v);
        else Report("unknown nineslice definition key " + Quoted(KeyName(slot)) + " for sprite " + Quoted(name));
    }
    // Any struct that reaches this point turns nine-slicing on, even if all its keys were unknown.
    n->m_enabled = true;
    n->MarkDirty();
    return n;
}

MessageRecord MessageFromStruct(QXObjectBase* o, const std::string& name)
{
    MessageRecord m;
    // The string reader expects an argument array and an index, so a single value is passed as an
    // array of one with index 0.
    for (auto [slot, v] : Members(o)) {
        if (Is(slot, INFO_FRAME)) m.frame = REAL_RValue_Ex(v);
        else if (Is(slot, INFO_MESSAGE)) m.text = QXGetString(v, 0);
        else Report("unknown broadcast message definition key " + Quoted(KeyName(slot)) + " for sprite " + Quoted(name));
    }
    return m;
}

FrameInfoRecord FrameInfoFromStruct(QXObjectBase* o, const std::string& name)
{
    // Keys that are left out keep the defaults: frame 0, duration 0 and image 0.
    FrameInfoRecord f;
    for (auto [slot, v] : Members(o)) {
        if (Is(slot, INFO_FRAME)) f.frame = REAL_RValue_Ex(v);
        else if (Is(slot, INFO_DURATION)) f.duration = REAL_RValue_Ex(v);
        else if (Is(slot, INFO_IMAGE_INDEX)) f.imageIndex = INT32_RValue(v);
        else Report("unknown frame info definition key " + Quoted(KeyName(slot)) + " for sprite " + Quoted(name));
    }
    return f;
}

// The largest box side a mask is made for: one bit a pixel, as large as
// the largest image a texture holds.
constexpr double kMaxMaskSide = 16384.0;

// Reads the sprite's box and frame count, so both must be set before the call. It allocates the
// masks, then fills them either from the given arrays or by drawing a shape.
void SetMaskData(CSprite* s, const std::string& name, const std::vector<RefDynamicArrayOfRValue*>& masks, int kind)
{
    // With neither a kind nor an array there is nothing to build, and the sprite's mask fields
    // stay as they are.
    if (kind < 0 && masks.empty()) return;
    const tagQXRECT b = s->m_bbox;
    // Both edges belong to the box, hence the 1: left 0 and right 15 are 16 pixels across. The
    // negated test below also turns away NaN, for which every comparison is false.
    const double across = double(b.right) - double(b.left) + 1.0, down = double(b.bottom) - double(b.top) + 1.0;
    // A box larger than any image could hold would ask for more memory
    // than a mask can use.
    if (!(across >= 1.0 && down >= 1.0 && across <= kMaxMaskSide && down <= kMaxMaskSide)) return;
    // Each row is rounded up to whole bytes. A box 10 wide and 4 high needs 2 bytes a row and 8 in
    // all.
    const uint32_t rowSize = (uint32_t(across) + 7) / 8;
    const uint32_t size = rowSize * uint32_t(down);
    if (size == 0) return;
    // Only kinds -1 and 0 use the given arrays. Any other kind ignores them and gets a single
    // mask.
    const bool fromArrays = kind == -1 || kind == 0;
    // Two or more arrays mean one mask for each frame, while one array or none means a single mask
    // for the sprite. Two arrays on a sprite without frames give a count of 0, and the next line
    // leaves.
    const int count = fromArrays && masks.size() >= 2 ? s->m_numFrames : 1;
    if (count < 1) return;
    s->m_separateMasks = count > 1;
    s->m_masks = new CMask[size_t(count)];
    s->m_numMasks = count;
    for (int i = 0; i < count; ++i) {
        s->m_masks[i].m_size = int32_t(size);
        // The empty parentheses zero the bytes, so whatever is not written below reads as outside
        // the shape.
        s->m_masks[i].m_mask = new uint8_t[size]();
    }
    if (fromArrays) {
        const int given = int(masks.size());
        // A wrong number of masks is reported but does not stop the work. With 3 arrays for 4
        // frames, the first three are copied and the fourth mask stays blank.
        if (given != count)
            Report("error unexpected number of masks for sprite " + Quoted(name) + " expected " +
                   std::to_string(count) + " got " + std::to_string(given));
        for (int i = 0; i < std::min(given, count); ++i) {
            const RefDynamicArrayOfRValue* a = masks[size_t(i)];
            // Bytes beyond the mask's size are reported and dropped. A shorter array is accepted
            // without a report, and the rest of its mask stays zero.
            const uint32_t length = uint32_t(a->m_length);
            if (length > size)
                Report("error unexpected size of mask " + std::to_string(i) + " for sprite " + Quoted(name) +
                       " expected " + std::to_string(size) + " got " + std::to_string(length));
            for (uint32_t k = 0; k < std::min(length, size); ++k)
                s->m_masks[i].m_mask[k] = uint8_t(INT32_RValue(&a->m_pItems[k]) & 0xFF);
        }
    } else if (kind == MASK_ELLIPSE || kind == MASK_DIAMOND) {
        // The extra half pixel takes the radius to the outer edge of the border pixels. A box from
        // 0 to 15 has its centre at 7.5 and a radius of 8.
        const float cx = (b.left + b.right) / 2.0f, cy = (b.top + b.bottom) / 2.0f;
        const float rx = cx - b.left + 0.5f, ry = cy - b.top + 0.5f;
        if (rx > 0.0f && ry > 0.0f) {
            uint8_t* mask = s->m_masks[0].m_mask;
            const int left = int(b.left), top = int(b.top);
            for (int y = top; y <= int(b.bottom); ++y) {
                for (int x = left; x <= int(b.right); ++x) {
                    const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
                    // For that 16 by 16 box, pixel (0, 7) has dx -0.9375 and dy -0.0625. The
                    // ellipse sum is about 0.883, so it is inside, while the diamond sum is
                    // exactly 1 and so falls outside.
                    const bool inside = kind == MASK_ELLIPSE ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
                    if (!inside) continue;
                    // Columns count from the left of the box and not of the image, matching the
                    // size computed from the box.
                    const int column = int(float(x) - b.left);
                    const uint32_t at = uint32_t(y - top) * rowSize + uint32_t(column / 8);
                    // The leftmost pixel is the highest bit: column 10 is byte 1 of its row, bit
                    // 0x20. The size test guards the write when rounding of a fractional box leads
                    // past the end.
                    if (at < size) mask[at] |= uint8_t(0x80 >> (column % 8));
                }
            }
        }
    } else if (kind == 4) {
        // This kind is only reported. The single zeroed mask made above stays on the sprite.
        Report("error unable to set a spine collision for sprite " + Quoted(name));
    }
    s->m_masksBuilt = true;
}

// The sprite's sequence: its messages, and its frames' timing (one frame
// a step when no timing is given).
CSpriteSequence* BuildSequence(const CSprite* s, const std::vector<MessageRecord>& messages,
                               const std::vector<FrameInfoRecord>& frameInfo)
{
    // The origin, size, speed and frame count are copied from the sprite, so those fields must be
    // set before this runs. The caller takes over the returned object.
    auto* seq = new CSpriteSequence();
    seq->loopMode = 1;
    seq->playbackSpeed = s->m_playbackSpeed;
    seq->playbackSpeedType = s->m_playbackSpeedType;
    seq->length = float(s->m_numFrames);
    seq->xOrigin = float(s->m_xOrigin), seq->yOrigin = float(s->m_yOrigin);
    seq->volume = 1.0f;
    seq->width = float(s->m_width), seq->height = float(s->m_height);
    // The inner loop advances i over neighbours with an equal frame and gathers them into one
    // keyframe. Frames 0, 0, 5 give two keyframes, but 0, 5, 0 give three, since nothing is
    // sorted.
    for (size_t i = 0; i < messages.size();) {
        auto* key = new CMessageEventKey();
        key->m_channel = 0;
        const double frame = messages[i].frame;
        for (; i < messages.size() && messages[i].frame == frame; ++i) key->m_events.push_back(messages[i].text);
        auto channels = std::make_unique<KeyChannelMap<CMessageEventKey>>();
        channels->Insert(0, key);
        seq->messages->AddKeyframe(false, false, std::move(channels), float(frame), 0.0f);
    }
    // Puts one image on the frames track. The key goes into a channel map, which is moved into the
    // new keyframe.
    auto addFrame = [&](int32_t image, float at, float length) {
        auto* key = new CSpriteFramesTrackKey();
        key->m_channel = 0;
        key->m_imageIndex = image;
        auto channels = std::make_unique<KeyChannelMap<CSpriteFramesTrackKey>>();
        channels->Insert(0, key);
        seq->frames->AddKeyframe(false, false, std::move(channels), at, length);
    };
    // Given timing replaces the default entirely and the two are not merged. Otherwise image i is
    // shown at position i for a length of 1.
    if (!frameInfo.empty()) {
        for (const FrameInfoRecord& f : frameInfo) addFrame(f.imageIndex, float(f.frame), float(f.duration));
    } else {
        for (int i = 0; i < s->m_numFrames; ++i) addFrame(i, float(i), 1.0f);
    }
    return seq;
}

// Works in stages: it collects the raw members, converts the nested structs, fills in the box and
// only then creates the sprite. A reader that raises an error while members or nested structs are
// converted therefore leaves no half-made sprite.
int SpriteFromStruct(int group, const std::string& name, QXObjectBase* definition)
{
    // A struct without a member map defines nothing, and the -1 tells the caller to add no sprite.
    if (!definition->m_pVars) return -1;
    SpriteDefinition d;
    const std::string sprite = " " + Quoted(name);
    for (auto [slot, v] : Members(definition)) {
        // A frames value of the wrong kind is only reported, and the sprite is still built with no
        // frames.
        if (Is(slot, INFO_FRAMES)) {
            if (RefDynamicArrayOfRValue* a = ArrayOf(v)) d.frames = StructElements(a);
            else Report("sprite" + sprite + " frames entry should be an array");
        } else if (Is(slot, INFO_WIDTH)) d.width = INT32_RValue(v);
        else if (Is(slot, INFO_HEIGHT)) d.height = INT32_RValue(v);
        else if (Is(slot, INFO_XOFFSET)) d.xoffset = INT32_RValue(v);
        else if (Is(slot, INFO_YOFFSET)) d.yoffset = INT32_RValue(v);
        else if (Is(slot, INFO_BBOX_LEFT)) d.box[0] = Float(v), d.has[0] = true;
        else if (Is(slot, INFO_BBOX_TOP)) d.box[1] = Float(v), d.has[1] = true;
        else if (Is(slot, INFO_BBOX_RIGHT)) d.box[2] = Float(v), d.has[2] = true;
        else if (Is(slot, INFO_BBOX_BOTTOM)) d.box[3] = Float(v), d.has[3] = true;
        else if (Is(slot, INFO_FRAME_SPEED)) d.speed = Float(v);
        else if (Is(slot, INFO_FRAME_TYPE)) d.speedType = INT32_RValue(v);
        else if (Is(slot, INFO_ROTATED_BOUNDS)) d.rotatedBounds = BOOL_RValue(v);
        else if (Is(slot, KEY_BBOX_KIND)) d.bboxKind = INT32_RValue(v);
        else if (Is(slot, KEY_COLLISION_MASK)) {
            // collision_mask adds one array to the same list that collision_masks fills, so a
            // definition with both gets them one after the other in member order.
            if (RefDynamicArrayOfRValue* a = ArrayOf(v)) d.masks.push_back(a);
            else Report("sprite" + sprite + " collision_mask entry should be an array");
        } else if (Is(slot, KEY_COLLISION_MASKS)) {
            RefDynamicArrayOfRValue* a = ArrayOf(v);
            if (!a) Report("sprite" + sprite + " collision_masks entry should be an array");
            for (int32_t i = 0; a && i < a->m_length; ++i)
                if (RefDynamicArrayOfRValue* m = ArrayOf(&a->m_pItems[i])) d.masks.push_back(m);
        } else if (Is(slot, INFO_NINESLICE)) {
            if (QXObjectBase* o = StructOf(v)) d.nineSlice = o;
            else Report("sprite" + sprite + " nineslice entry should be a struct");
        } else if (Is(slot, INFO_MESSAGES)) {
            if (RefDynamicArrayOfRValue* a = ArrayOf(v)) d.messages = StructElements(a);
            else Report("sprite" + sprite + " messages entry should be an array");
        } else if (Is(slot, INFO_FRAME_INFO)) {
            if (RefDynamicArrayOfRValue* a = ArrayOf(v)) d.frameInfo = StructElements(a);
            else Report("sprite" + sprite + " frame_info entry should be an array");
        } else {
            Report("unknown sprite definition key " + Quoted(KeyName(slot)) + " for sprite " + Quoted(name));
        }
    }

    std::vector<QXTPageEntry> entries;
    // Frames are converted only after the whole definition has been read. Their defaults come from
    // the sprite's width and height, and the map may deliver frames before either.
    for (QXObjectBase* f : d.frames) entries.push_back(TPEFromStruct(f, group, d.width, d.height, name));
    NineSlicePtr nineSlice = d.nineSlice && d.nineSlice->m_pVars ? NineSliceFromStruct(d.nineSlice, name) : nullptr;
    std::vector<MessageRecord> messages;
    for (QXObjectBase* m : d.messages) messages.push_back(MessageFromStruct(m, name));
    std::vector<FrameInfoRecord> frameInfo;
    for (QXObjectBase* f : d.frameInfo) frameInfo.push_back(FrameInfoFromStruct(f, name));

    if (!d.has[0]) d.box[0] = 0.0f;
    if (!d.has[1]) d.box[1] = 0.0f;
    // The right and bottom sides are inclusive, so a width of 64 gives a default right side of 63.
    if (!d.has[2]) d.box[2] = float(d.width - 1);
    if (!d.has[3]) d.box[3] = float(d.height - 1);
    // Sides given in reverse are swapped, so the spans measured in SetMaskData are not negative.
    if (d.box[2] < d.box[0]) std::swap(d.box[0], d.box[2]);
    if (d.box[3] < d.box[1]) std::swap(d.box[1], d.box[3]);

    const int32_t index = Sprite_AddEmpty(name.c_str());
    CSprite* s = Sprite_Data(index);
    s->m_numFrames = int32_t(entries.size());
    s->m_width = d.width, s->m_height = d.height;
    s->m_xOrigin = d.xoffset, s->m_yOrigin = d.yoffset;
    // The box was given: nothing recomputes it from images the sprite
    // does not have.
    s->m_bboxMode = BBOX_MANUAL;
    s->m_bbox = {d.box[0], d.box[1], d.box[2], d.box[3]};
    s->m_playbackSpeed = d.speed;
    s->m_playbackSpeedType = d.speedType;
    s->m_collisionKind = d.rotatedBounds ? COLLISION_ROTATED_BBOX : COLLISION_BBOX;
    if (!entries.empty()) {
        // Each entry gets its own heap copy, because the vector ends with this call. The ownership
        // flag below marks them as the sprite's own.
        s->m_pageEntries = new QXTPageEntry*[entries.size()];
        for (size_t i = 0; i < entries.size(); ++i) s->m_pageEntries[i] = new QXTPageEntry(entries[i]);
        s->m_numLocalPageEntries = int32_t(entries.size());
        s->m_ownsPageEntries = true;
    }
    s->ComputeCullRadius();
    // Has to follow the lines that set the frame count and the box, as the masks are sized and
    // counted from them.
    SetMaskData(s, name, d.masks, d.bboxKind);
    // release() gives up the smart pointer's hold, so the reference passes to the sprite and is
    // not dropped here. Without a nineslice struct this passes null.
    s->Set_NineSliceData(nineSlice.release());
    // A sequence is made only when there are messages or timing to carry. The matching free
    // function is stored beside it.
    if (!messages.empty() || !frameInfo.empty()) {
        s->m_sequence = BuildSequence(s, messages, frameInfo);
        s->m_sequenceFree = SpriteSequence_Free;
    }
    return index;
}

void AppendSprite(int group, int32_t sprite)
{
    STextureGroupInfo* g = TextureGroupInfo_Get(group);
    if (!g) return;
    // realloc with a null list acts as malloc, which covers the first sprite. The list must have
    // come from the malloc family, never from new.
    auto* list = static_cast<int32_t*>(std::realloc(const_cast<int32_t*>(g->sprites),
                                                    sizeof(int32_t) * size_t(g->spriteCount + 1)));
    // A failed realloc leaves the old block valid, so the group keeps its earlier list and count.
    if (!list) return;
    list[g->spriteCount++] = sprite;
    g->sprites = list;
}

// Only an unknown top-level key makes this false. Problems inside a sprite are reported but do not
// fail the call.
bool InitFromStruct(int group, const RValue* definition)
{
    QXObjectBase* o = StructOf(definition);
    bool ok = true;
    for (auto [slot, v] : Members(o)) {
        if (!Is(slot, KEY_SPRITES)) {
            Report("unknown texture group style key " + KeyName(slot));
            ok = false;
            // The walk goes on after an unknown key, so the sprites of a definition that also has
            // bad keys are still built.
            continue;
        }
        // Each member's name becomes the sprite's name. A sprites value that is not a struct
        // yields no members and so adds nothing.
        for (auto [spriteSlot, spriteValue] : Members(StructOf(v))) {
            const std::string name = KeyName(spriteSlot);
            QXObjectBase* d = StructOf(spriteValue);
            if (!d) {
                Report("sprite definition for " + Quoted(name) + " must be a struct");
                continue;
            }
            const int index = SpriteFromStruct(group, name, d);
            if (index >= 0) AppendSprite(group, index);
        }
    }
    return ok;
}

// A value released when the call ends, however it ends.
struct HeldValue {
    RValue v;
    // Starting as undefined lets the destructor release the value even when no JSON was parsed.
    HeldValue() { SetUndefined(&v); }
    ~HeldValue() { RELEASE_RValue(&v); }
};

void F_TextureGroupAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    InitHashes();
    // Cleared so that a failing call cannot raise a text left from an earlier one.
    g_lastError.clear();
    const std::string name = QXGetString(args, 0);
    if (TextureGroupInfo_Find(name.c_str(), nullptr)) {
        QXError("texturegroup_add(): error - texture group with name \"%s\" already exists\n", name.c_str());
        return;
    }
    // Every texture is checked before the group is made, so a refusal
    // leaves nothing behind.
    RValue* entries = &args[1];
    // A value that is not an array is treated as a list of one texture.
    int count = 1;
    if (RefDynamicArrayOfRValue* a = ArrayOf(&args[1])) entries = a->m_pItems, count = a->m_length;
    std::vector<IBuffer*> buffers(size_t(count), nullptr);
    std::vector<std::string> files(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const RValue* e = &entries[i];
        if (e->Kind() == VALUE_REF) {
            // A reference keeps its type in the upper 32 bits and its index in the lower 32.
            IBuffer* b = uint32_t(e->v64 >> 32) == kRefBuffer ? GetIBuffer(int32_t(e->v64)) : nullptr;
            if (!b) {
                QXError("invalid buffer reference");
                return;
            }
            // Each position fills either buffers or files, and the loop that creates the textures
            // uses a null buffer to mean a file.
            buffers[size_t(i)] = b;
        } else {
            files[size_t(i)] = QXGetString(entries, i);
            if (!LoadSave::SaveFileExists(files[size_t(i)].c_str()) &&
                !LoadSave::BundleFileExists(files[size_t(i)].c_str())) {
                QXError("unable to find texture %s\n", files[size_t(i)].c_str());
                return;
            }
        }
    }
    // Holds the parsed JSON until the function returns, since definition may point into it while
    // the sprites are being built.
    HeldValue parsed;
    const RValue* definition = &args[2];
    if (argc > 2 && !StructOf(definition)) {
        if (!JsonParse(&parsed.v, QXGetString(args, 2))) {
            QXError("json parsing error - %s", g_JsonLastError ? g_JsonLastError : "");
            return;
        }
        definition = &parsed.v;
    }

    int group = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&group);
    if (!g) {
        QXError("texturegroup_add(): error - no texture group slot is free");
        return;
    }
    // The group outlives this call, so it gets its own copy of the name, as it does of the file
    // names below.
    g->name = strdup(name.c_str());
    // F_TextureGroupDelete tests for this same value to decide whether the sprites are deleted
    // too.
    g->loadType = 3;
    g->textureCount = count;
    // An empty texture array still allocates one slot, because calloc of zero elements may return
    // null.
    const size_t slots = size_t(count > 0 ? count : 1);
    g->fileNames = static_cast<char**>(std::calloc(slots, sizeof(char*)));
    g->buffers = static_cast<IBuffer**>(std::calloc(slots, sizeof(IBuffer*)));
    g->textures = static_cast<int32_t*>(std::calloc(slots, sizeof(int32_t)));
    for (int i = 0; i < count; ++i) {
        if (IBuffer* b = buffers[size_t(i)]) {
            // Each position counts its own use, so a buffer listed twice is counted twice.
            ++b->m_InUse;
            g->buffers[i] = b;
        } else {
            g->fileNames[i] = strdup(files[size_t(i)].c_str());
        }
        // The texture is created without pixels. Its slot is then fetched through the call that
        // does not load, and tied to the group.
        const int id = GR_Texture_Create(nullptr, 0, false, true);
        if (RTexture* slot = GR_Texture_Get_NoLoad(id)) {
            slot->group = group;
            slot->fileNumber = -2;
        }
        g->textures[i] = id;
    }
    // Runs after the texture list is filled, because tp positions are looked up in it. If this
    // raises, the group and the sprites already built remain. The text goes through a format of
    // its own, as key and sprite names may contain percent signs.
    if (!InitFromStruct(group, definition)) QXError("%s", g_lastError.c_str());
}

void F_TextureGroupDelete(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetBool(&result, false);
    int group = -1;
    const STextureGroupInfo* g = TextureGroupInfo_Find(QXGetString(args, 0), &group);
    if (!g) return;
    if (g->loadType == 3) {
        // The sprites go with their pages.
        const std::vector<int32_t> sprites(g->sprites, g->sprites + g->spriteCount);
        // The ids were copied first, so the loop does not depend on the group's own list while
        // sprites are being deleted.
        for (int32_t s : sprites) Sprite_Delete(s);
    }
    // The group goes last, since its sprite list was needed above. Its outcome replaces the false
    // set at the start.
    SetBool(&result, TextureGroupInfo_Delete(group));
}

} // namespace

void AddTextureGroupAddFunctions()
{
    Function_Add("texturegroup_add", F_TextureGroupAdd, 3, true);
    Function_Add("texturegroup_delete", F_TextureGroupDelete, 1, true);
}
