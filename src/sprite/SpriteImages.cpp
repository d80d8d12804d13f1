// Sprites made at run time from image files, pixels, bitmaps and other
// sprites: the frames as CPU bitmaps, one texture each and page entries of
// the sprite's own over them.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Console.h"
#include "core/Error.h"
#include "core/MemoryManager.h"
#include "core/PageEntry.h"
#include "gfx/Bitmap.h"
#include "gfx/Bitmap32.h"
#include "gfx/GraphicsCapabilities.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/ImageDecode.h"
#include "gfx/TextureImages.h"
#include "gfx/Texture.h"
#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"

namespace {

// Clears the sprite for a new image, keeping its place in the table.
void ClearKeepingPlace(CSprite& s)
{
    // Clear runs between these reads and the writes below, so the name pointer and table index
    // outlast whatever it resets. The loaders call this first or on failure, which means a refused
    // image leaves an empty sprite in the same slot.
    const char* name = s.m_name;
    const int32_t index = s.m_index;
    s.Clear();
    s.m_name = name;
    s.m_index = index;
    s.m_loadedFromData = false;
}

// Sizes that pass here are later cast to int16_t for the page entry fields. Zero is refused too,
// which catches a strip cut into more frames than it has pixel columns.
bool EntrySizeAllowed(int width, int height)
{
    return width > 0 && height > 0 && width <= kMaxPageEntrySize && height <= kMaxPageEntrySize;
}

// An entry field scaled and truncated, held to the field's 16 bits.
int16_t ScaledField(int16_t value, float scale)
{
    // Truncation goes toward zero: -7 at scale 0.5 gives -3.5 and is stored as -3. The clamp comes
    // before the cast because converting an out-of-range float to an integer is undefined; 30000
    // at scale 2 is held at 32767.
    return int16_t(std::clamp(std::trunc(float(value) * scale), -32768.0f, 32767.0f));
}

// Decoded pixels of one file, freed by the decoder that made them.
struct Decoded {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    ImageFileFormat format = ImageFileFormat::Unknown;
    // Runs on every way out of LoadFromBuffer, so its early returns need no freeing of their own.
    // The format must be set before the pixels, since it picks the matching free function.
    ~Decoded()
    {
        // Null after a failed decode, for an unknown format and for DDS, which never fills the
        // pixels.
        if (!pixels) return;
        switch (format) {
        case ImageFileFormat::PNG: FreePNGFile(); break;
        case ImageFileFormat::JPEG: FreeJPEGFile(pixels); break;
        case ImageFileFormat::GIF: FreeGIFFile(pixels); break;
        case ImageFileFormat::ASTC: FreeASTCFile(pixels); break;
        default: break;
        }
    }
};

} // namespace

// Chooses the decoder from the bytes themselves, not from a file name. Each format but DDS ends as
// 32-bit pixels passed to LoadFromData, and the decoder's buffer is freed only after that call has
// returned.
bool CSprite::LoadFromBuffer(const uint8_t* bytes, uint32_t length, int frames, bool precise, bool removeBackground,
                             bool smooth, int xOrigin, int yOrigin, bool keepAlpha)
{
    Decoded image;
    // Null bytes count as an unknown format and take the refusal path below, which also clears the
    // sprite.
    image.format = bytes ? IdentifyImageFile(bytes, length) : ImageFileFormat::Unknown;
    switch (image.format) {
    case ImageFileFormat::PNG: image.pixels = ReadPNGFile(bytes, length, &image.width, &image.height, false); break;
    case ImageFileFormat::JPEG: image.pixels = ReadJPEGFile(bytes, length, &image.width, &image.height, false); break;
    case ImageFileFormat::GIF:
        image.pixels = ReadGIFFile(bytes, length, &image.width, &image.height, false, false);
        break;
    // The frame count, background removal, smoothing and alpha settings are not passed on: a DDS
    // image becomes one frame, drawn from its stored blocks.
    case ImageFileFormat::DDS: return LoadFromDDSData(bytes, length, precise, xOrigin, yOrigin);
    case ImageFileFormat::ASTC:
        image.pixels = ReadASTCFile(bytes, length, &image.width, &image.height);
        // One frame, its texels the image as stored: nothing to key out.
        frames = 1;
        // With keepAlpha set, LoadFromData would ignore both flags when it builds the bitmap, but
        // it also records them in the sprite, so they are turned off here.
        removeBackground = smooth = false;
        keepAlpha = true;
        break;
    default:
        DebugConsoleOutput("Sprite image of %u bytes is not a PNG, JPEG, GIF, DDS or ASTC file\n", length);
        ClearKeepingPlace(*this);
        return false;
    }
    if (!image.pixels) {
        DebugConsoleOutput("Sprite image could not be decoded\n");
        // A failed load does not keep the old image. Sprite_Replace therefore loads into a
        // separate sprite and assigns it to the slot only on success.
        ClearKeepingPlace(*this);
        return false;
    }
    return LoadFromData(image.pixels, image.width, image.height, frames, precise, removeBackground, smooth, xOrigin,
                        yOrigin, keepAlpha);
}

// Builds a one-frame sprite straight from compressed blocks, with no CPU bitmap. Later code sees
// this from m_bitmaps being null: AddFromSprite then takes its texture path, because InitTexture
// has no pixels to refill the texture from.
bool CSprite::LoadFromDDSData(const uint8_t* bytes, uint32_t length, bool precise, int xOrigin, int yOrigin)
{
    ClearKeepingPlace(*this);
    int width = 0, height = 0, format = 0;
    if (!ReadCompressedDDSInfo(bytes, length, width, height, format) || !EntrySizeAllowed(width, height)) {
        DebugConsoleOutput("Sprite image of %u bytes is a DDS file whose header or blocks cannot be read\n", length);
        return false;
    }
    // The blocks go to the device as stored: it must be able to sample them.
    if (Graphics::Initialised() && !(format == eTextureFormat_BC7 ? SupportBPTC : SupportS3TC)) {
        DebugConsoleOutput("Sprite image of %u bytes is a DDS file of %s blocks, which this device cannot draw\n",
                           length, format == eTextureFormat_BC7 ? "BC7" : "S3TC");
        return false;
    }
    // The texture keeps its own copy of the file: the caller's goes.
    auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(length, __FILE__, __LINE__, false));
    std::memcpy(copy, bytes, length);
    const int texture = GR_Texture_Create_From_File(copy, length, true);
    // Allocated as an array even for one id, because InitTexture and AddTextureFrames release it
    // with delete[].
    m_textures = new int32_t[1]{texture};
    m_numTextures = 1;
    m_numFrames = 1;
    m_width = width;
    m_height = height;
    m_textureFormat = format;
    m_transparent = false;
    m_smooth = false;
    m_bboxMode = BBOX_AUTOMATIC;
    m_preload = true;
    m_collisionKind = precise ? COLLISION_PRECISE : COLLISION_BBOX;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    if (m_preload) GR_Texture_Preload(texture);
    auto* e = new QXTPageEntry();
    // The casts cannot lose size: EntrySizeAllowed has already bounded both values.
    const auto w = int16_t(width), h = int16_t(height);
    e->x = 0, e->y = 0, e->w = w, e->h = h;
    e->XOffset = 0, e->YOffset = 0, e->CropWidth = w, e->CropHeight = h;
    e->ow = w, e->oh = h;
    e->tp = int16_t(texture);
    m_pageEntries = new QXTPageEntry*[1]{e};
    m_numLocalPageEntries = 1;
    // Marks the entry as this sprite's to delete. AddTextureFrames also reads it, together with
    // the absent bitmaps, to know that this sprite's frames must be copied as textures.
    m_ownsPageEntries = true;
    // Stored blocks cannot be read back here: the frame is its own box.
    m_bbox = {0.0f, 0.0f, float(width - 1), float(height - 1)};
    // The box above is inclusive, so a 64 x 32 image has right 63 and bottom 31. The radius and
    // mask are made last, once size, origin, collision kind and box are set.
    ComputeCullRadius();
    CreateMask();
    return true;
}

// Cuts a horizontal strip into equal frames, keeps each as a CPU bitmap, then derives textures,
// page entries, box and mask from those bitmaps. The sprite is cleared first, so a false return
// leaves it empty.
bool CSprite::LoadFromData(const uint32_t* pixels, int width, int height, int frames, bool precise,
                           bool removeBackground, bool smooth, int xOrigin, int yOrigin, bool keepAlpha)
{
    ClearKeepingPlace(*this);
    // Also guards the division below against a count of zero.
    frames = std::max(frames, 1);
    if (!pixels || !ImageSizeAllowed(width, height)) {
        DebugConsoleOutput("Sprite image of %d x %d pixels is refused\n", width, height);
        return false;
    }
    // Integer division drops the remainder: 130 pixels in 4 frames gives 32 each, and the last 2
    // columns are unused. 6 pixels in 8 frames gives 0, which is refused next. The entry limit
    // applies to one frame, so the strip itself may be wider.
    const int frameWidth = width / frames;
    if (!EntrySizeAllowed(frameWidth, height)) {
        DebugConsoleOutput("Sprite image of %d x %d pixels cannot make %d frames of at most %d x %d pixels\n", width,
                           height, frames, kMaxPageEntrySize, kMaxPageEntrySize);
        return false;
    }
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(pixels, width, height));
    // Declared after the loader and so destroyed before it, which keeps the loader alive as long
    // as the picture it made.
    std::unique_ptr<IBitmap> picture(loader ? loader->Create(0) : nullptr);
    if (!picture) {
        DebugConsoleOutput("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    // keepAlpha wins over the other two: when it is set, background removal and smoothing are both
    // passed as false, though the sprite still records the values the caller gave.
    const CBitmap32 whole(picture.get(), keepAlpha ? false : removeBackground, keepAlpha ? false : smooth, keepAlpha);
    if (!whole.IsValid()) {
        DebugConsoleOutput("CSprite::LoadStrip :: Unable to load sprite data\n");
        return false;
    }
    m_transparent = removeBackground;
    m_smooth = smooth;
    m_bitmaps = new CBitmap32*[size_t(frames)]();
    // Frame i starts at column i * frameWidth: with 32-pixel frames, frame 2 covers columns 64 to
    // 95.
    for (int i = 0; i < frames; ++i) m_bitmaps[i] = new CBitmap32(&whole, i * frameWidth, 0, frameWidth, height);
    m_numBitmaps = frames;
    m_numFrames = frames;
    m_width = frameWidth;
    m_height = height;
    m_bboxMode = BBOX_AUTOMATIC;
    // Must be set before InitTexture, which reads it to decide whether to preload each texture.
    m_preload = true;
    m_collisionKind = precise ? COLLISION_PRECISE : COLLISION_BBOX;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    // The order matters: InitTexture fills m_textures from the bitmaps, and InitLocalTPE then
    // copies those ids into the entries.
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    ComputeCullRadius();
    CreateMask();
    return true;
}

// Rebuilds one texture per frame from the CPU bitmaps. Callers change m_bitmaps and the counts
// first, then call this, then InitLocalTPE, because the old entries still hold the previous
// texture ids.
void CSprite::InitTexture()
{
    FreeTexture();
    // Entries the sprite does not own are shared with the game data, so it gets no textures of its
    // own.
    if (m_pageEntries && !m_ownsPageEntries) return;
    delete[] m_textures;
    m_textures = nullptr;
    m_numTextures = 0;
    if (m_numFrames <= 0) return;
    m_textures = new int32_t[size_t(m_numFrames)];
    m_numTextures = m_numFrames;
    for (int i = 0; i < m_numFrames; ++i) {
        // A frame without a valid bitmap keeps -1, and InitLocalTPE then leaves its entry null.
        m_textures[i] = -1;
        const CBitmap32* b = m_bitmaps && i < m_numBitmaps ? m_bitmaps[i] : nullptr;
        if (!b || !b->IsValid()) continue;
        m_textures[i] = GR_Texture_Create_And_Fill(b->Width(), b->Height(),
                                                   reinterpret_cast<const uint8_t*>(b->Pixels()),
                                                   uint32_t(b->PixelCount()) * 4u, eTextureFormat_A8R8G8B8, 0);
        if (m_preload && m_textures[i] >= 0) GR_Texture_Preload(m_textures[i]);
    }
}

// Replaces the sprite's own entries with one per bitmap, each covering its whole texture with no
// offset or crop. Shared entries are left untouched.
void CSprite::InitLocalTPE()
{
    if (m_pageEntries && !m_ownsPageEntries) return;
    if (m_pageEntries) {
        for (int i = 0; i < m_numLocalPageEntries; ++i) delete m_pageEntries[i];
        delete[] m_pageEntries;
    }
    // Reset before the early return, so a sprite without bitmaps ends with no entries and no
    // dangling array.
    m_pageEntries = nullptr;
    m_numLocalPageEntries = 0;
    m_ownsPageEntries = false;
    if (m_numBitmaps <= 0) return;
    // Every frame has an entry slot, so drawing may index any frame.
    const int slots = std::max(m_numBitmaps, m_numFrames);
    // The slots start null and stay so for frames with no bitmap: 2 bitmaps and 5 frames give 5
    // slots, the last 3 null.
    m_pageEntries = new QXTPageEntry*[size_t(slots)]();
    m_numLocalPageEntries = slots;
    m_ownsPageEntries = true;
    for (int i = 0; i < m_numBitmaps; ++i) {
        const CBitmap32* b = m_bitmaps[i];
        const int texture = m_textures && i < m_numTextures ? m_textures[i] : -1;
        // The texture id goes into a 16-bit field as well, so it is held to the same limit as the
        // sizes.
        if (!b || !EntrySizeAllowed(b->Width(), b->Height()) || texture < 0 || texture > kMaxPageEntrySize) continue;
        auto* e = new QXTPageEntry();
        const auto w = int16_t(b->Width()), h = int16_t(b->Height());
        e->x = 0, e->y = 0, e->w = w, e->h = h;
        e->XOffset = 0, e->YOffset = 0, e->CropWidth = w, e->CropHeight = h;
        e->ow = w, e->oh = h;
        e->tp = int16_t(texture);
        m_pageEntries[i] = e;
    }
}

// Appends the source's frames, stretched to this sprite's size. When this sprite's frames all have
// CPU bitmaps, the new ones join them and textures and entries are rebuilt; otherwise
// AddTextureFrames does the work.
bool CSprite::AddFromSprite(const CSprite* source)
{
    if (!source || source->m_numFrames <= 0) return false;
    if (m_loadedFromData) {
        QXError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
        return false;
    }
    // An empty sprite takes the source's size, so its first frames need no stretching to a size
    // not yet set.
    if (m_numFrames <= 0) {
        m_width = source->m_width;
        m_height = source->m_height;
    }
    // Rebuilding from bitmaps would lose frames that exist only as textures or on shared pages, so
    // those sprites are extended without touching the frames they have.
    if (m_numFrames > 0 && (!m_bitmaps || m_numBitmaps < m_numFrames)) return AddTextureFrames(source);
    const int added = source->m_numFrames;
    auto** bitmaps = new CBitmap32*[size_t(m_numFrames + added)]();
    // The pointers move to the new array, so only the old array is deleted below, not the bitmaps.
    // With 2 old frames and 3 added, slots 0 and 1 are the old ones and 2 to 4 the new.
    for (int i = 0; i < m_numFrames; ++i) bitmaps[i] = m_bitmaps[i];
    for (int i = 0; i < added; ++i) {
        CBitmap32* b = source->m_bitmaps && i < source->m_numBitmaps ? CBitmap32::CreateBitmap32(source->m_bitmaps[i])
                                                                       : source->GenerateBitmapDataForFrame(i);
        // A frame that yields no bitmap still gets one of the sprite's size, so the frame count
        // stays as announced.
        if (!b) b = new CBitmap32(m_width, m_height);
        if (b->Width() != m_width || b->Height() != m_height) b->Stretch(m_width, m_height);
        bitmaps[m_numFrames + i] = b;
    }
    delete[] m_bitmaps;
    m_bitmaps = bitmaps;
    // Raised only after the loop, which uses the old count as the offset of the new frames.
    m_numFrames += added;
    m_numBitmaps = m_numFrames;
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

// Extends the entry and texture arrays in place of the bitmaps. m_numFrames keeps the old count
// until the new arrays are installed, since it is the index of the first added frame throughout.
bool CSprite::AddTextureFrames(const CSprite* source)
{
    const int added = source->m_numFrames;
    // Destination over source: adding a 32-pixel-wide sprite to a 64-pixel-wide one gives 2. A
    // source without size falls back to 1 instead of dividing by zero.
    const float sx = source->m_width > 0 ? float(m_width) / float(source->m_width) : 1.0f;
    const float sy = source->m_height > 0 ? float(m_height) / float(source->m_height) : 1.0f;
    // Entries still shared with the game data become this sprite's own
    // before any are added.
    const int oldEntries = m_pageEntries ? (m_ownsPageEntries ? m_numLocalPageEntries : m_numFrames) : 0;
    auto** entries = new QXTPageEntry*[size_t(m_numFrames + added)]();
    // Owned entries move over by pointer; shared ones are copied, so the game data's entries are
    // never changed or deleted through this sprite.
    for (int i = 0; i < oldEntries && i < m_numFrames; ++i)
        if (m_pageEntries[i]) entries[i] = m_ownsPageEntries ? m_pageEntries[i] : new QXTPageEntry(*m_pageEntries[i]);
    // Owned entries beyond the frame count have no place in the new array and would otherwise
    // leak.
    if (m_ownsPageEntries)
        for (int i = m_numFrames; i < oldEntries; ++i) delete m_pageEntries[i];
    // The array can be the sprite's own while the entries in it are shared, hence the second flag.
    if (m_ownsPageEntries || m_ownsPageArray) delete[] m_pageEntries;

    std::vector<int32_t> textures(m_textures, m_textures + m_numTextures);
    // True when the source owns its entries but lacks a bitmap for some frame, as after
    // LoadFromDDSData.
    const bool texturesOnly = source->m_ownsPageEntries && source->m_pageEntries &&
                              (!source->m_bitmaps || source->m_numBitmaps < source->m_numFrames);
    if (texturesOnly) {
        // The source's textures are copied and its entries re-pointed at
        // the copies, scaled to this sprite's size.
        std::vector<int32_t> copies;
        // A missing texture is pushed as -1, so position t in copies still matches position t in
        // the source's textures.
        for (int i = 0; i < source->m_numTextures; ++i)
            copies.push_back(source->m_textures[i] >= 0 ? GR_Texture_Duplicate(source->m_textures[i]) : -1);
        for (int i = 0; i < added && i < source->m_numLocalPageEntries; ++i) {
            const QXTPageEntry* from = source->m_pageEntries[i];
            if (!from) continue;
            auto* e = new QXTPageEntry(*from);
            // Only the placement within the frame is scaled; x, y, w and h still name the same
            // pixels of the copied texture. At scale 2, an offset of 3 becomes 6 and a crop width
            // of 10 becomes 20.
            e->XOffset = ScaledField(e->XOffset, sx), e->YOffset = ScaledField(e->YOffset, sy);
            e->CropWidth = ScaledField(e->CropWidth, sx), e->CropHeight = ScaledField(e->CropHeight, sy);
            // Matches by id and takes the copy at the same position: with source textures 7 and 9
            // copied as 12 and 13, an entry on 9 moves to 13.
            for (int t = 0; t < source->m_numTextures; ++t)
                if (source->m_textures[t] == from->tp) e->tp = int16_t(copies[size_t(t)]);
            entries[m_numFrames + i] = e;
        }
        textures.insert(textures.end(), copies.begin(), copies.end());
    } else {
        // Frames held as images, or on pages of the game data: each becomes
        // a texture of this sprite's size.
        for (int i = 0; i < added; ++i) {
            std::unique_ptr<CBitmap32> image(source->GetBitmap32(i));
            // A frame that cannot be read keeps a null entry but still counts as a frame, so later
            // frames keep their numbers.
            if (!image || !image->IsValid()) continue;
            if (image->Width() != m_width || image->Height() != m_height) image->Stretch(m_width, m_height);
            const int texture = GR_Texture_Create_And_Fill(m_width, m_height,
                                                           reinterpret_cast<const uint8_t*>(image->Pixels()),
                                                           uint32_t(image->PixelCount()) * 4u, eTextureFormat_A8R8G8B8, 0);
            if (m_preload && texture >= 0) GR_Texture_Preload(texture);
            textures.push_back(texture);
            auto* e = new QXTPageEntry();
            const auto w = int16_t(m_width), h = int16_t(m_height);
            e->x = 0, e->y = 0, e->w = w, e->h = h;
            e->XOffset = 0, e->YOffset = 0, e->CropWidth = w, e->CropHeight = h;
            e->ow = w, e->oh = h;
            e->tp = int16_t(texture);
            entries[m_numFrames + i] = e;
        }
    }
    delete[] m_textures;
    // At least one element is allocated, so m_textures is not null even with no textures;
    // m_numTextures still gives the true count.
    m_textures = new int32_t[textures.size() ? textures.size() : 1];
    std::copy(textures.begin(), textures.end(), m_textures);
    m_numTextures = int32_t(textures.size());
    m_pageEntries = entries;
    m_numLocalPageEntries = m_numFrames + added;
    m_ownsPageEntries = true;
    m_ownsPageArray = false;
    m_numFrames += added;
    // The box is widened by the source's scaled box, as not every frame has CPU pixels to measure.
    // With an own right edge of 20 and a source edge of 15 at scale 2, the result is 30.
    const tagQXRECT& b = source->m_bbox;
    m_bbox.left = std::min(m_bbox.left, b.left * sx);
    m_bbox.top = std::min(m_bbox.top, b.top * sy);
    m_bbox.right = std::max(m_bbox.right, b.right * sx);
    m_bbox.bottom = std::max(m_bbox.bottom, b.bottom * sy);
    CreateMask();
    return true;
}

// Writes alpha into this sprite's CPU bitmaps and rebuilds the textures from them, so both sprites
// need a bitmap for every frame.
bool CSprite::SetAlphaFromSprite(const CSprite* source)
{
    if (!source || source->m_numFrames <= 0) return false;
    // Shared entries are refused as well: InitTexture returns early for them, and the new alpha
    // would not reach what is drawn.
    if (!m_bitmaps || m_numBitmaps < m_numFrames || (m_pageEntries && !m_ownsPageEntries)) {
        QXError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return false;
    }
    if (!source->m_bitmaps || source->m_numBitmaps < source->m_numFrames) {
        QXError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return false;
    }
    // Source frames repeat when there are fewer: 5 frames here and 2 in the source use 0, 1, 0, 1,
    // 0.
    for (int i = 0; i < m_numFrames; ++i)
        if (m_bitmaps[i]) m_bitmaps[i]->SetAlphaFromBitmap(source->m_bitmaps[i % source->m_numFrames]);
    InitTexture();
    InitLocalTPE();
    return true;
}

// Makes a one-frame sprite through LoadFromData. Alpha is kept exactly when the background is not
// removed, so smoothing affects the pixels only together with background removal.
bool CSprite::CreateFromBitmap(const CBitmap32& image, bool precise, bool removeBackground, bool smooth, int xOrigin,
                               int yOrigin)
{
    if (!image.IsValid()) {
        ClearKeepingPlace(*this);
        return false;
    }
    return LoadFromData(image.Pixels(), image.Width(), image.Height(), 1, precise, removeBackground, smooth, xOrigin,
                        yOrigin, !removeBackground);
}

// Appends one frame, stretched to the sprite's size. Unlike CreateFromBitmap, an invalid image
// returns false with the sprite unchanged.
bool CSprite::AddFromBitmap(const CBitmap32& image, bool removeBackground, bool smooth)
{
    if (!image.IsValid() || !EntrySizeAllowed(image.Width(), image.Height())) return false;
    // The first frame sets the size that later ones are stretched to.
    if (m_numFrames <= 0) {
        m_width = image.Width();
        m_height = image.Height();
    }
    std::unique_ptr<IBitmapLoader> loader(IBitmapLoader::Create(image.Pixels(), image.Width(), image.Height()));
    std::unique_ptr<IBitmap> picture(loader ? loader->Create(0) : nullptr);
    if (!picture) return false;
    const bool keepAlpha = !removeBackground;
    auto* frame = new CBitmap32(picture.get(), removeBackground, keepAlpha ? false : smooth, keepAlpha);
    if (frame->Width() != m_width || frame->Height() != m_height) frame->Stretch(m_width, m_height);
    auto** bitmaps = new CBitmap32*[size_t(m_numFrames + 1)]();
    // The second bound keeps the read inside the old array when there are fewer bitmaps than
    // frames. The bitmaps themselves move over, so only the array is deleted.
    for (int i = 0; i < m_numFrames && i < m_numBitmaps; ++i) bitmaps[i] = m_bitmaps[i];
    bitmaps[m_numFrames] = frame;
    delete[] m_bitmaps;
    m_bitmaps = bitmaps;
    m_numFrames += 1;
    m_numBitmaps = m_numFrames;
    // Textures, entries, box and mask are all derived from the bitmaps and counts, so they are
    // rebuilt after both are final, textures before entries.
    InitTexture();
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}
