// Collision masks built at run time (plain alpha masks and the shaped masks
// with a tolerance), finding a frame's mask, and frame images read back
// from texture pages.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/PageEntry.h"
#include "gfx/Bitmap32.h"
#include "gfx/ImageDecode.h"
#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"
#include "sprite/SpritePreciseMath.h"

namespace {

using sprite_precise::Trunc;

// Fills mask bits from a frame image: bit 7 of byte b of row r is pixel
// (left + 8b, top + r). A pixel outside the image counts as clear, so a box
// larger than the frame never reads beyond it or wraps into the next row.
void FillFromImage(const CSprite& sprite, uint8_t* mask, uint32_t size, const CBitmap32* image, uint32_t tolerance,
                   bool anyAlpha)
{
    // With no image the mask keeps its bytes, which both callers have just allocated as zeros, so
    // the frame collides nowhere.
    if (!image) return;
    const uint32_t stride = sprite.MaskStride();
    // The box edges are inclusive, hence the + 1: top 2 and bottom 9 give 8 rows.
    const int64_t rows = std::max<int64_t>(1, int64_t(std::trunc(sprite.m_bbox.bottom - sprite.m_bbox.top + 1.0f)));
    const int64_t width = image->Width(), height = image->Height();
    const uint32_t* pixels = image->Pixels();
    const int64_t left = Trunc(sprite.m_bbox.left), top = Trunc(sprite.m_bbox.top);
    for (int64_t r = 0; r < rows; ++r) {
        const int64_t y = top + r;
        for (uint32_t b = 0; b < stride; ++b) {
            const uint64_t at = uint64_t(r) * stride + b;
            // The offset only grows from here, so the first one past the end finishes the whole
            // fill.
            if (at >= size) return;
            uint8_t byte = 0;
            if (y >= 0 && y < height) {
                for (int k = 0; k < 8; ++k) {
                    const int64_t x = left + 8 * int64_t(b) + k;
                    if (x < 0 || x >= width) continue;
                    const uint32_t alpha = pixels[y * width + x] >> 24;
                    // The tolerance is measured against alpha held in the top byte. With
                    // 0x7F000000, alpha 127 stays clear and alpha 128 is solid; with 0, every
                    // alpha but zero is solid.
                    const bool solid = anyAlpha ? alpha != 0 : (alpha << 24) > tolerance;
                    if (solid) byte |= uint8_t(0x80u >> k);
                }
            }
            mask[at] = byte;
        }
    }
}

// Leaves the caller owning count masks, each zeroed so that an unfilled frame reads as clear. The
// spare byte is not counted in m_size, and it keeps the array from being empty when size is 0.
void AllocateMasks(CMask*& masks, int32_t count, uint32_t size)
{
    masks = new CMask[size_t(count)];
    for (int32_t i = 0; i < count; ++i) {
        masks[i].m_size = int32_t(size);
        masks[i].m_mask = new uint8_t[size_t(size) + 1]();
    }
}

}  // namespace

// Builds one alpha mask per frame from the sprite's own bitmaps, where any alpha above zero is
// solid. The earlier masks go before the checks, so a sprite that fails one does not keep masks
// made for an older state.
void CSprite::CreateMask()
{
    FreeMasks();
    if (m_collisionKind != COLLISION_PRECISE || !m_transparent || m_numFrames <= 0 || m_type != SPRITE_BITMAP)
        return;
    if (!m_bitmaps || m_numBitmaps == 0) return;
    // Page entries that belong to someone else stop the build, even when bitmaps are present.
    if (m_pageEntries && !m_ownsPageEntries) return;
    const uint32_t size = MaskSize();
    m_numMasks = m_numFrames;
    AllocateMasks(m_masks, m_numMasks, size);
    for (int32_t i = 0; i < m_numMasks; ++i) {
        // A frame without a bitmap passes null and so gets a clear mask.
        const CBitmap32* image = i < m_numBitmaps ? m_bitmaps[i] : nullptr;
        FillFromImage(*this, m_masks[i].m_mask, size, image, 0, true);
    }
    m_masksBuilt = true;
}

// Fills one mask from the image or from the shape of the box, then merges previous into it. The
// mask must already have its buffer and m_size, both matching the current m_bbox, because stride
// and offsets are derived from that box.
void CSprite::TMaskCreate(const CMask* previous, CMask* mask, const CBitmap32* bitmap, int, int kind,
                          uint32_t tolerance) const
{
    const uint32_t size = uint32_t(mask->m_size);
    if (kind == MASK_PRECISE) {
        FillFromImage(*this, mask->m_mask, size, bitmap, tolerance, false);
    } else {
        std::memset(mask->m_mask, 0, size);
        const float cx = (m_bbox.left + m_bbox.right) / 2.0f;
        const float cy = (m_bbox.top + m_bbox.bottom) / 2.0f;
        // Half a pixel is added so that the edge pixels fall inside the curve. A box from 0 to 7
        // has cx 3.5 and rx 4, so x = 0 gives u = -0.875 rather than -1.
        const float rx = cx - m_bbox.left + 0.5f;
        const float ry = cy - m_bbox.top + 0.5f;
        if (kind != MASK_RECTANGLE && rx > 0.0f && ry > 0.0f) {
            const uint32_t stride = MaskStride();
            const int32_t left = Trunc(m_bbox.left), top = Trunc(m_bbox.top);
            const int32_t right = Trunc(m_bbox.right), bottom = Trunc(m_bbox.bottom);
            for (int32_t y = top; y <= bottom; ++y) {
                for (int32_t x = left; x <= right; ++x) {
                    const float u = (float(x) - cx) / rx;
                    const float v = (float(y) - cy) / ry;
                    // Every kind left over here is treated as a diamond. In a box of 0 to 7 both
                    // ways, pixel (1, 1) has |u| = |v| = 0.625: the ellipse takes it with 0.78,
                    // the diamond drops it with 1.25.
                    const bool inside = kind == MASK_ELLIPSE ? u * u + v * v < 1.0f
                                                             : std::fabs(u) + std::fabs(v) < 1.0f;
                    if (!inside) continue;
                    const uint64_t at = uint64_t(y - top) * stride + uint64_t(x - left) / 8;
                    if (at >= size) continue;
                    // The leftmost pixel is the highest bit: x - left = 10 lands in byte 1 as
                    // 0x20.
                    mask->m_mask[at] |= uint8_t(0x80u >> ((x - left) % 8));
                }
            }
        }
    }
    // The result is the union of both masks, over the bytes they have in common.
    if (previous) {
        const uint32_t n = std::min(size, uint32_t(previous->m_size));
        for (uint32_t i = 0; i < n; ++i) mask->m_mask[i] |= previous->m_mask[i];
    }
}

// Works in a fixed order: collect the frame images, settle m_bbox, then build the masks, whose
// size and stride come from that box. Images read back from pages are temporary and deleted at the
// end; the sprite's own bitmaps are only read.
void CSprite::ComputeMask(bool separateMasks, int bboxMode, const tagQXRECT& rect, int kind, uint32_t tolerance)
{
    if (m_type != SPRITE_BITMAP) return;
    FreeMasks();
    if (m_pageEntries && !m_ownsPageEntries) return;

    CBitmap32** images = m_bitmaps;
    int32_t count = m_numBitmaps;
    const bool ownImages = images && count > 0;
    bool temporary = false;
    if (!ownImages) {
        images = nullptr;
        count = 0;
        // A rectangle mask with a given box needs no pixels, so the costly read from the pages is
        // skipped.
        if (!(bboxMode != BBOX_AUTOMATIC && kind == MASK_RECTANGLE) && m_numFrames > 0) {
            images = new CBitmap32*[size_t(m_numFrames)]();
            const TextureReadBatch batch;
            // A frame that cannot be read leaves null here; the box scan skips it and a precise
            // mask stays clear.
            for (int32_t i = 0; i < m_numFrames; ++i) images[i] = GenerateBitmapDataForFrame(i);
            count = m_numFrames;
            temporary = true;
        }
    }

    m_bboxMode = bboxMode;
    if (bboxMode == BBOX_AUTOMATIC) {
        // The limits start inside out, so if no pixel passes the tolerance, right stays below left
        // and the box becomes all zeros further down.
        float left = FLT_MAX, top = FLT_MAX, right = -FLT_MAX, bottom = -FLT_MAX;
        for (int32_t i = 0; i < count; ++i) {
            const CBitmap32* image = images[i];
            if (!image) continue;
            const int w = std::min(m_width, image->Width());
            const int h = std::min(m_height, image->Height());
            int visLeft = w, visTop = h, visRight = -1, visBottom = -1;
            for (int y = 0; y < h; ++y) {
                const uint32_t* row = image->Pixels() + size_t(y) * size_t(image->Width());
                for (int x = 0; x < w; ++x) {
                    const uint32_t alpha = row[x] >> 24;
                    // Two extents are gathered in one pass: every pixel with any alpha counts for
                    // trimming the page entry, but only those above the tolerance count for the
                    // collision box.
                    if (alpha != 0) {
                        visLeft = std::min(visLeft, x);
                        visRight = std::max(visRight, x);
                        visTop = std::min(visTop, y);
                        visBottom = std::max(visBottom, y);
                    }
                    if ((alpha << 24) > tolerance) {
                        left = std::min(left, float(x));
                        right = std::max(right, float(x));
                        top = std::min(top, float(y));
                        bottom = std::max(bottom, float(y));
                    }
                }
            }
            // Own frames on own entries are trimmed to their visible pixels.
            if (ownImages && m_ownsPageEntries && m_pageEntries && i < m_numFrames && m_pageEntries[i]) {
                QXTPageEntry* e = m_pageEntries[i];
                // Undoes the present trim to find where the untrimmed frame would start on the
                // page, so trimming again does not add up. With x = 100 and XOffset = 4 the start
                // is 96; a new visLeft of 6 then gives x = 102.
                const int16_t pageX = int16_t(e->x - e->XOffset), pageY = int16_t(e->y - e->YOffset);
                if (visRight < 0) {
                    e->XOffset = 0;
                    e->YOffset = 0;
                    e->CropWidth = 1;
                    e->CropHeight = 1;
                } else {
                    e->XOffset = int16_t(visLeft);
                    e->YOffset = int16_t(visTop);
                    e->CropWidth = int16_t(visRight - visLeft + 1);
                    e->CropHeight = int16_t(visBottom - visTop + 1);
                    e->x = int16_t(pageX + visLeft);
                    e->y = int16_t(pageY + visTop);
                    e->w = e->CropWidth;
                    e->h = e->CropHeight;
                }
            }
        }
        m_bbox = right < left ? tagQXRECT{0.0f, 0.0f, 0.0f, 0.0f} : tagQXRECT{left, top, right, bottom};
    } else if (bboxMode == BBOX_FULL) {
        m_bbox = {0.0f, 0.0f, float(m_width - 1), float(m_height - 1)};
    } else if (bboxMode == BBOX_MANUAL) {
        // These shapes take their centre and radii from the box, so clamping it to the frame would
        // change the curve. Other kinds are held within the frame's pixels: in a frame 40 wide, a
        // right edge of 50 becomes 39.
        if (kind == MASK_ELLIPSE || kind == MASK_DIAMOND) {
            m_bbox = rect;
        } else {
            const float maxX = float(m_width - 1), maxY = float(m_height - 1);
            auto clamp = [](float v, float high) { return v < 0.0f ? 0.0f : (v > high ? high : v); };
            m_bbox = {clamp(rect.left, maxX), clamp(rect.top, maxY), clamp(rect.right, maxX),
                      clamp(rect.bottom, maxY)};
        }
    }

    if (kind != MASK_RECTANGLE && m_numFrames > 0) {
        // Must follow the box being set, as the size depends on it.
        const uint32_t size = MaskSize();
        m_numMasks = m_numFrames;
        AllocateMasks(m_masks, m_numMasks, size);
        for (int32_t i = 0; i < m_numMasks; ++i) {
            const CBitmap32* image = images && i < count ? images[i] : nullptr;
            const CMask* previous = separateMasks || i == 0 ? nullptr : &m_masks[0];
            TMaskCreate(previous, &m_masks[i], image, 0, kind, tolerance);
        }
        m_masksBuilt = true;
    }
    if (temporary) {
        for (int32_t i = 0; i < count; ++i) delete images[i];
        delete[] images;
    }
}

// Prefers masks built at run time over those of the game data. A null answer means there is no
// mask, and ColMaskSet then takes every point as solid, so callers must have tested the box
// themselves.
const uint8_t* CSprite::GetMaskData(int frame) const
{
    if (m_masksBuilt && m_numMasks > 0) {
        if (!m_separateMasks) return m_masks[0].m_mask;
        // Frames wrap in both directions: with 4 masks, frame -1 gives -1 and is then moved to 3.
        int i = frame % m_numMasks;
        if (i < 0) i += m_numMasks;
        return m_masks[i].m_mask;
    }
    if (!m_dataMasks || m_numDataMasks <= 0) return nullptr;
    // Masks from the game data fit the box they were made for only.
    if (m_bbox.left != m_dataMaskBox.left || m_bbox.top != m_dataMaskBox.top || m_bbox.right != m_dataMaskBox.right ||
        m_bbox.bottom != m_dataMaskBox.bottom)
        return nullptr;
    if (!m_separateMasks) return m_dataMasks;
    int i = frame % m_numDataMasks;
    if (i < 0) i += m_numDataMasks;
    // The frames' masks lie back to back, so with 32 bytes each, frame 2 starts at byte 64.
    return m_dataMasks + uint64_t(i) * MaskSize();
}

// Replaces the bitmaps with images read from the pages, all or none. A sprite without frames
// succeeds with no bitmaps.
bool CSprite::GenerateBitmapData()
{
    if (m_type != SPRITE_BITMAP) return false;
    FreeBitmaps();
    if (m_numFrames <= 0) return true;
    const TextureReadBatch batch;
    m_bitmaps = new CBitmap32*[size_t(m_numFrames)]();
    for (int32_t i = 0; i < m_numFrames; ++i) {
        CBitmap32* image = GenerateBitmapDataForFrame(i);
        if (!image) {
            // No half-filled set: callers take a sprite with bitmaps as whole.
            FreeBitmaps();
            return false;
        }
        m_bitmaps[i] = image;
        // Raised with each stored image, so that the count is right if a later frame fails and the
        // set is freed.
        m_numBitmaps = i + 1;
    }
    return true;
}

// The pixels are copied out first because reading them goes through the page entries dropped
// below. When that fails, the entries stay as they were.
bool CSprite::TakeFramesFromPages()
{
    if (!GenerateBitmapData()) return false;
    if (m_pageEntries && !m_ownsPageEntries) {
        // Only the array of pointers is deleted; the entries it points to are not the sprite's.
        if (m_ownsPageArray) delete[] m_pageEntries;
        m_pageEntries = nullptr;
        m_ownsPageArray = false;
    }
    InitTexture();
    InitLocalTPE();
    return true;
}

// Returns a new full-size image that the caller must delete, or null when the frame is invalid or
// its page cannot be read.
CBitmap32* CSprite::GenerateBitmapDataForFrame(int frame) const
{
    if (m_type != SPRITE_BITMAP || frame < 0 || frame >= m_numFrames || !m_pageEntries || !m_pageEntries[frame])
        return nullptr;
    if (!ImageSizeAllowed(m_width, m_height)) return nullptr;
    const QXTPageEntry& e = *m_pageEntries[frame];
    auto* image = new CBitmap32(m_width, m_height);
    // An empty rectangle is a blank frame, not a failure, so GenerateBitmapData carries on past
    // it.
    if (e.w <= 0 || e.h <= 0 || e.CropWidth <= 0 || e.CropHeight <= 0) return image;
    std::vector<uint32_t> part;
    if (!GR_Texture_ReadRect(e.tp, e.x, e.y, e.w, e.h, part)) {
        delete image;
        return nullptr;
    }
    // The trimmed image sits at its offset in the frame; a page stored at
    // another scale than the crop is stretched back, nearest pixel.
    uint32_t* out = image->Pixels();
    for (int row = 0; row < e.CropHeight; ++row) {
        const int y = e.YOffset + row;
        if (y < 0 || y >= m_height) continue;
        // A crop of 32 rows stored as 16 maps row 5 to stored row 2. As row stays below
        // CropHeight, the result stays below e.h.
        const int sy = int(int64_t(row) * e.h / e.CropHeight);
        for (int col = 0; col < e.CropWidth; ++col) {
            const int x = e.XOffset + col;
            if (x < 0 || x >= m_width) continue;
            const int sx = int(int64_t(col) * e.w / e.CropWidth);
            out[size_t(y) * size_t(m_width) + size_t(x)] = part[size_t(sy) * size_t(e.w) + size_t(sx)];
        }
    }
    return image;
}
