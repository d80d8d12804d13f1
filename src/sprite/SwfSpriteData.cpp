// Reading the SWF data block of a sprite record or a sprite file. The block
// is outside input: counts are checked against the bytes left before
// anything is made, every placed object's item index against the
// dictionary, and the masks a frame nests against what the stencil buffer
// can count.
#include <algorithm>
#include <cmath>
#include <memory>

#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"
#include "sprite/SwfSprite.h"
#include "sprite/VectorDataReader.h"

namespace {

// Words one placed object takes in the data: 12 integers, 4 bounds, 6 matrix values and 3 ignored
// words, 100 bytes in all. It must match what ReadObject consumes.
constexpr int kObjectWords = 25;

// Reads n floats and multiplies each by scale; with SWF_twipscale, 400 twips become 20 pixels. On
// failure the values already read stay in out.
bool ReadFloats(VectorDataReader& in, float* out, int n, float scale, const char* what)
{
    for (int i = 0; i < n; ++i) {
        if (!in.Float(out[i], what)) return false;
        out[i] *= scale;
    }
    return true;
}

bool ReadBitmapItem(VectorDataReader& in, SWF_Item& item, int version, const uint8_t* tables, uint32_t tablesLength)
{
    // From version 8 on, a bitmap is three ignored words and a texture page entry; earlier
    // versions carry the image bytes themselves.
    int32_t unused = 0;
    if (version >= 8) {
        for (int i = 0; i < 3; ++i)
            if (!in.Int(unused, "bitmap head")) return false;
        return in.Int(item.pageEntry, "bitmap page entry");
    }
    int32_t type = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!in.Int(type, "bitmap type") || !in.Int(item.width, "bitmap width") || !in.Int(item.height, "bitmap height") ||
        !in.Count(l1, 1, "bitmap data length") || !in.Count(l2, 1, "bitmap alpha length") ||
        !in.Count(l3, 1, "bitmap colour-table length"))
        return false;
    const uint8_t* first = in.Here();
    // The three blocks lie back to back and only their sum is padded to 4 bytes: lengths 10, 5 and
    // 0 take 16 bytes. Adding in 64 bits keeps large lengths from wrapping.
    const uint64_t total = uint64_t(l1) + uint64_t(l2) + uint64_t(l3);
    // Skipping comes before decoding so that the bytes are known to be there; first still points
    // at their start.
    if (!in.Skip((total + 3) & ~uint64_t(3), "bitmap data")) return false;
    item.textureId = Swf_DecodeBitmap(type, item.width, item.height, first, uint32_t(l1), first + l1, uint32_t(l2),
                                      first + l1 + l2, uint32_t(l3), tables, tablesLength);
    // The decoded texture's size replaces the stated one. A bitmap that does not decode keeps
    // textureId -1 and does not fail the load, as the reader already stands past its data.
    if (item.textureId >= 0) {
        RTexture* t = GR_Texture_Get(item.textureId, false, false, false, true);
        if (t) item.width = t->width, item.height = t->height;
    }
    return true;
}

bool ReadObject(VectorDataReader& in, SWF_TimelineObject& o, int32_t items)
{
    int32_t words[12] = {};
    for (int32_t& w : words)
        if (!in.Int(w, "placed object")) return false;
    o.drawn = words[0], o.item = words[1], o.depth = words[2], o.clipDepth = words[3];
    std::copy_n(words + 4, 4, o.mul);
    std::copy_n(words + 8, 4, o.add);
    // The whole dictionary is read before the timeline, so items is its final size and forward
    // references cannot occur.
    if (o.item < 0 || o.item >= items)
        return in.Fail("a placed object names item %d of %d items", o.item, items);
    float six[6];
    if (!ReadFloats(in, o.bounds, 4, SWF_twipscale, "object bounds") || !ReadFloats(in, six, 6, 1.0f, "object matrix"))
        return false;
    std::fill_n(o.matrix, 16, 0.0f);
    // Spreads the 2D transform over a 4x4 matrix for row vectors: x becomes x * six[0] + y *
    // six[1] + six[2], and y uses the other three in the same way. The ones on the diagonal leave
    // z and w unchanged.
    o.matrix[0] = six[0], o.matrix[4] = six[1], o.matrix[12] = six[2];
    o.matrix[1] = six[3], o.matrix[5] = six[4], o.matrix[13] = six[5];
    o.matrix[10] = o.matrix[15] = 1.0f;
    // Three trailing words are read only to keep the reader aligned with the next object.
    int32_t unused = 0;
    for (int i = 0; i < 3; ++i)
        if (!in.Int(unused, "placed object")) return false;
    return true;
}

// The masks active at each object, as drawing keeps them: a mask ends at
// the first object deeper than its clip depth.
bool CheckMaskNesting(VectorDataReader& in, const SWF_TimelineFrame& frame, int index)
{
    // Holds the clip depths of the open masks. A mask with clip depth 5 still counts at an object
    // of depth 5 and is dropped at depth 6.
    std::vector<int32_t> active;
    for (const SWF_TimelineObject& o : frame.objects) {
        active.erase(std::remove_if(active.begin(), active.end(), [&](int32_t clip) { return clip < o.depth; }),
                     active.end());
        // Added after the expired masks are dropped, so masks that follow one another do not add
        // up; only those open together count towards the limit.
        if (o.clipDepth > 0) active.push_back(o.clipDepth);
        if (int(active.size()) > kSwfMaxMaskNesting)
            return in.Fail("frame %d nests more than %d masks", index, kSwfMaxMaskNesting);
    }
    return true;
}

bool ReadFrame(VectorDataReader& in, SWF_TimelineFrame& frame, int32_t items, int index)
{
    int32_t objects = 0;
    // Checking the count at 100 bytes an object bounds the resize below: 1000 bytes left allow no
    // more than 10 objects.
    if (!in.Count(objects, kObjectWords * 4, "object count") ||
        !ReadFloats(in, frame.bounds, 4, SWF_twipscale, "frame bounds"))
        return false;
    frame.objects.resize(size_t(objects));
    for (SWF_TimelineObject& o : frame.objects)
        if (!ReadObject(in, o, items)) return false;
    return CheckMaskNesting(in, frame, index);
}

}  // namespace

// An item owns the texture decoded for it, so items dropped by a failed read release theirs too. A
// page entry is only an index and is not freed here.
SWF_Item::~SWF_Item()
{
    if (textureId >= 0) GR_Texture_Free(textureId);
}

void Swf_FreeData(CSprite& sprite)
{
    // The sprite stores items and timeline as void pointers; the casts are needed for their
    // destructors to run. Everything is reset afterwards, so a second call does nothing.
    for (int32_t i = 0; i < sprite.m_numSwfItems; ++i) delete static_cast<SWF_Item*>(sprite.m_swfItems[i]);
    delete[] sprite.m_swfItems;
    sprite.m_swfItems = nullptr;
    sprite.m_numSwfItems = 0;
    delete static_cast<SWF_Timeline*>(sprite.m_swfTimeline);
    sprite.m_swfTimeline = nullptr;
}

const SWF_Item* Swf_Item(const CSprite& sprite, int index)
{
    // Null for an index outside the dictionary or a sprite without SWF data, so callers must test
    // the result.
    if (!sprite.m_swfItems || index < 0 || index >= sprite.m_numSwfItems) return nullptr;
    return static_cast<const SWF_Item*>(sprite.m_swfItems[index]);
}

const SWF_Timeline* Swf_TimelineOf(const CSprite& sprite) { return static_cast<const SWF_Timeline*>(sprite.m_swfTimeline); }

bool Swf_ReadData(CSprite& sprite, const uint8_t* data, uint64_t length, bool fromGameData, int xorigin, int yorigin,
                  char* error, size_t errorSize)
{
    // The old data goes first, so a failed read leaves the sprite with no SWF data at all. From
    // here until the whole block has been read, results are kept in locals and the sprite is not
    // touched.
    Swf_FreeData(sprite);
    if (!data) return false;
    VectorDataReader in(data, length, error, errorSize, "SWF data");
    int32_t head = 0, version = 4;
    if (!in.Int(head, "SWF head")) return false;
    uint32_t tablesLength = uint32_t(head);
    // The top bit says that a version word follows, and the other 31 bits are the JPEG table
    // length: 0x80000010 means 16 bytes of tables and an explicit version. Without the bit the
    // version stays 4.
    if (tablesLength & 0x80000000u) {
        tablesLength &= 0x7FFFFFFFu;
        if (!in.Int(version, "SWF version")) return false;
    }
    const uint8_t* tables = in.Here();
    if (!in.Skip((uint64_t(tablesLength) + 3) & ~uint64_t(3), "JPEG table block")) return false;

    int32_t count = 0;
    // Each item takes at least 8 bytes, its type and its id.
    if (!in.Count(count, 8, "item count")) return false;
    std::vector<std::unique_ptr<SWF_Item>> items;
    std::vector<int32_t> ids;
    VectorReadOptions options;
    // The length of a head in the shape data depends on the version: 9 words before 5, 11 at 5 and
    // 13 after it.
    options.headWords = version < 5 ? 9 : version == 5 ? 11 : 13;
    options.gradientPageEntry = version >= 8;
    options.gradientTextures = true;
    // Points at the growing list, so a shape being read sees the ids of the items before it but
    // not its own.
    options.itemIds = &ids;
    for (int32_t i = 0; i < count; ++i) {
        items.push_back(std::make_unique<SWF_Item>());
        SWF_Item& item = *items.back();
        if (!in.Int(item.type, "item type") || !in.Int(item.id, "item id")) return false;
        if (item.type == SWF_ITEM_SHAPE) {
            Vector_Shape& s = item.shape;
            if (!in.Float(s.minX, "shape bounds") || !in.Float(s.maxX, "shape bounds") ||
                !in.Float(s.minY, "shape bounds") || !in.Float(s.maxY, "shape bounds") ||
                !Vector_ReadSubShapes(in, s, options))
                return false;
            Vector_CountVerts(s);
        } else if (item.type == SWF_ITEM_BITMAP) {
            if (!ReadBitmapItem(in, item, version, tables, tablesLength)) return false;
        } else {
            // An unknown type has no further data read for it, but it keeps its place so that
            // later item indexes still match.
            item.type = item.id = 0;
        }
        ids.push_back(item.id);
    }

    auto timeline = std::make_unique<SWF_Timeline>();
    int32_t frames = 0, masks = 0, maskWidth = 0, maskHeight = 0;
    float box[4];
    // A frame takes at least 20 bytes: its object count and four bounds.
    if (!in.Int(timeline->head0, "timeline head") || !in.Count(frames, 20, "frame count") ||
        !ReadFloats(in, box, 4, SWF_twipscale, "timeline bounds") || !in.Count(masks, 4, "mask count") ||
        !in.Int(maskWidth, "mask width") || !in.Int(maskHeight, "mask height"))
        return false;
    timeline->minX = box[0], timeline->maxX = box[1], timeline->minY = box[2], timeline->maxY = box[3];
    timeline->frames.resize(size_t(frames));
    for (int32_t f = 0; f < frames; ++f)
        if (!ReadFrame(in, timeline->frames[size_t(f)], count, f)) return false;
    // The runs point into data instead of copying it, so data must stay alive until the collision
    // masks are set up.
    std::vector<std::pair<const uint8_t*, int32_t>> runs;
    for (int32_t i = 0; i < masks; ++i) {
        int32_t bytes = 0;
        if (!in.Count(bytes, 1, "mask length")) return false;
        runs.emplace_back(in.Here(), bytes);
        if (!in.Skip((uint64_t(bytes) + 3) & ~uint64_t(3), "mask data")) return false;
    }

    // Nothing below can fail on the input, so the sprite takes ownership here. The array has at
    // least one element, because drawing treats a null m_swfItems as no data.
    sprite.m_numSwfItems = count;
    sprite.m_swfItems = new void*[size_t(std::max(count, 1))]();
    for (int32_t i = 0; i < count; ++i) sprite.m_swfItems[i] = items[size_t(i)].release();
    // Bound before release() empties the unique_ptr; the timeline itself lives on in the sprite.
    const SWF_Timeline& t = *timeline;
    sprite.m_swfTimeline = timeline.release();
    if (!fromGameData) {
        sprite.m_bboxMode = BBOX_AUTOMATIC;
        sprite.m_preload = true;
        // The box is read as whole pixels elsewhere: a damaged file's bounds
        // are kept to where that stays defined.
        auto pixel = [](float v) { return std::isfinite(v) ? std::clamp(v, -16777216.0f, 16777216.0f) : 0.0f; };
        // The timeline lists both x bounds before the y bounds, while the box wants left, top,
        // right, bottom.
        sprite.m_bbox = {pixel(t.minX), pixel(t.minY), pixel(t.maxX), pixel(t.maxY)};
        sprite.m_xOrigin = xorigin;
        sprite.m_yOrigin = yorigin;
    }
    if (masks > 0) {
        // Collision masks bring their own size, which is set before they are built; without masks
        // the size comes from the timeline's maximum x and y, truncated, so 64.9 gives 64.
        sprite.m_width = maskWidth;
        sprite.m_height = maskHeight;
        if (!fromGameData) sprite.m_collisionKind = COLLISION_PRECISE;
        Vector_SetupCollisionMasks(sprite, runs.data(), int32_t(runs.size()));
    } else {
        // Saturated: a damaged box does not make an undefined conversion.
        auto whole = [](float v) { return std::isfinite(v) ? int32_t(std::clamp(v, -2.0e9f, 2.0e9f)) : 0; };
        sprite.m_width = whole(t.maxX);
        sprite.m_height = whole(t.maxY);
        if (!fromGameData) sprite.m_collisionKind = COLLISION_BBOX;
    }
    sprite.m_numFrames = frames;
    sprite.m_transparent = true;
    // The cull radius is the distance from the origin to the farthest corner of the box: a box
    // from 0,0 to 30,40 with its origin at 0,0 gives 50. Box and origin must be final by now, so
    // for game data the caller sets them beforehand.
    double radius = 0;
    for (double cx : {double(sprite.m_bbox.left), double(sprite.m_bbox.right)})
        for (double cy : {double(sprite.m_bbox.top), double(sprite.m_bbox.bottom)}) {
            const double d = std::hypot(cx - sprite.m_xOrigin, cy - sprite.m_yOrigin);
            if (std::isfinite(d)) radius = std::max(radius, d);
        }
    // Capped before the conversion, since a double beyond the int32_t range has no defined result.
    sprite.m_cullRadius = int32_t(std::min(radius, double(INT32_MAX)));
    return true;
}
