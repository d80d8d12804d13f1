/*
 * Holds the frames of a sprite in whichever form they came, as page entries, bitmaps, run-time
 * textures, or SWF, vector or skeleton data, and answers for a frame's texture, pixels and bounds
 * from the form present. Clear is the centre of it: construction, destruction and Assign all run
 * it, and it decides what to free from the sprite type and the two ownership flags. Code that sets
 * m_pageEntries must therefore set the matching flag too. Assign copies bitmap sprites only and
 * gives the copy its own entries, bitmaps and textures, sharing just what lies in the game data.
 */
#include "sprite/Sprite.h"
#include "sprite/SwfSprite.h"
#include "sprite/VectorShape.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/Bitmap32.h"
#include "gfx/TexturePage.h"
#include "sprite/NineSlice.h"
#include "core/PageEntry.h"
#include "sprite/SkeletonSprite.h"

// Wraps a into the range from 0 up to but not including b; a b of zero or less returns a as it is.
// fmod keeps the sign of a, hence the added b and second fmod: for -1 and 4 the steps are -1, 3,
// 3, and for 9 and 4 they are 1, 5, 1.
float fwrap(float a, float b)
{
    if (b <= 0.0f || (a >= 0.0f && a < b)) return a;
    return std::fmod(std::fmod(a, b) + b, b);
}

// Clear frees whatever the members hold, so their defaults must already be null or zero when this
// body runs.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

// Frees only the masks this sprite built; m_dataMasks is left alone because it may be shared with
// other sprites.
void CSprite::FreeMasks()
{
    if (!m_masksBuilt) return;
    for (int i = 0; i < m_numMasks; ++i) delete[] m_masks[i].m_mask;
    delete[] m_masks;
    m_masks = nullptr;
    m_numMasks = 0;
    m_masksBuilt = false;
}

void CSprite::FreeBitmaps()
{
    for (int i = 0; i < m_numBitmaps; ++i) {
        delete m_bitmaps[i];
        m_bitmaps[i] = nullptr;
    }
    delete[] m_bitmaps;
    m_bitmaps = nullptr;
    m_numBitmaps = 0;
}

void CSprite::ClearSWFData() { Swf_FreeData(*this); }

void CSprite::ClearVectorData() { Vector_FreeShapes(*this); }

void CSprite::Clear()
{
    // The type picks which data to free, so these checks must run before m_type is reset at the
    // end.
    if (m_type == SPRITE_SWF) ClearSWFData();
    if (m_type == SPRITE_VECTOR) ClearVectorData();
    delete m_skeleton;
    m_skeleton = nullptr;
    // Entries are deleted only when the sprite owns them, and only the first
    // m_numLocalPageEntries, which Assign can leave below the frame count. If neither flag is set,
    // the pointer is simply dropped.
    if (m_ownsPageEntries && m_pageEntries) {
        for (int i = 0; i < m_numLocalPageEntries; ++i) delete m_pageEntries[i];
    }
    // The pointer array is freed whenever this sprite made it, also when the
    // entries themselves lie in the game data.
    if (m_ownsPageEntries || m_ownsPageArray) delete[] m_pageEntries;
    m_pageEntries = nullptr;
    m_ownsPageEntries = false;
    m_ownsPageArray = false;
    m_numLocalPageEntries = 0;
    FreeBitmaps();
    // The sequence is freed through the function stored beside it; without one, only the pointer
    // is dropped.
    if (m_sequence && m_sequenceFree) m_sequenceFree(m_sequence);
    m_sequence = nullptr;
    m_sequenceFree = nullptr;
    m_gcProxy = nullptr;
    // The settings may live on in a script object or another sprite.
    if (m_nineSlice) m_nineSlice->Release();
    m_nineSlice = nullptr;
    // FreeTexture walks m_textures by m_numTextures, so it must run before the array is deleted
    // and the count zeroed.
    FreeTexture();
    delete[] m_textures;
    m_textures = nullptr;
    m_numTextures = 0;
    m_numFrames = 0;
    m_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    m_width = 1;
    m_height = 1;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = BBOX_AUTOMATIC;
    m_collisionKind = COLLISION_PRECISE;
    m_xOrigin = 0;
    m_yOrigin = 0;
    FreeMasks();
    m_name = nullptr;
    m_index = 0;
    m_type = SPRITE_BITMAP;
}

void CSprite::FreeTexture()
{
    // Run-time textures are the sprite's own (copies never share them).
    for (int i = 0; i < m_numTextures; ++i) {
        // Ids start at 0 and -1 marks an empty place, so writing -1 back keeps a second call from
        // freeing the same texture again.
        if (m_textures[i] >= 0) GR_Texture_Free(m_textures[i]);
        m_textures[i] = -1;
    }
}

// The result is of two kinds: the address of a page entry when the sprite has entries, else a
// texture id, with -1 for none. A null entry comes back as 0. Frames wrap, so with 4 frames -1
// gives frame 3 and 5 gives frame 1.
intptr_t CSprite::GetTexture(int frame) const
{
    if (m_type == SPRITE_SWF || m_type == SPRITE_VECTOR || m_numFrames < 1) return -1;
    const int f = static_cast<int>(fwrap(static_cast<float>(frame), static_cast<float>(m_numFrames)));
    if (m_pageEntries) return reinterpret_cast<intptr_t>(m_pageEntries[f]);
    if (!m_textures || f >= m_numTextures) return -1;
    return m_textures[f];
}

CBitmap32* CSprite::GetBitmap32(int frame) const
{
    // Unlike GetTexture, a frame out of range is not wrapped but gives null.
    if (m_type != SPRITE_BITMAP || frame < 0 || frame >= m_numFrames) return nullptr;
    if (m_bitmaps && frame < m_numBitmaps && m_bitmaps[frame]) return CBitmap32::CreateBitmap32(m_bitmaps[frame]);
    return GenerateBitmapDataForFrame(frame);
}

void CSprite::GetBoundingBoxImg(tagQXRECT& out, int frame) const
{
    // Set first, so that every early return below leaves an empty box instead of the caller's old
    // values.
    out = {0.0f, 0.0f, 0.0f, 0.0f};
    if (frame < 0 || frame >= m_numFrames) return;
    if (m_type == SPRITE_VECTOR) {
        const Vector_Shape* shape = m_vectorFrameShapes && m_numVectorShapes > 0 ? Vector_FrameShape(*this, frame)
                                                                                  : nullptr;
        if (shape) out = {shape->minX, shape->minY, shape->maxX, shape->maxY};
        return;
    }
    if (m_type == SPRITE_SWF) {
        const SWF_Timeline* t = Swf_TimelineOf(*this);
        if (t && size_t(frame) < t->frames.size()) {
            const float* b = t->frames[size_t(frame)].bounds;
            // The timeline stores its bounds as left, right, top, bottom, so the middle two change
            // places: 0, 32, 5, 20 becomes left 0, top 5, right 32, bottom 20.
            out = {b[0], b[2], b[1], b[3]};
        }
        return;
    }
    if (m_pageEntries) {
        const QXTPageEntry* e = m_pageEntries[frame];
        if (!e) return;
        // The box is the entry's part of the frame, with right and bottom one past the last pixel:
        // an XOffset of 4 and a w of 10 give 4 to 14.
        out.left = e->XOffset;
        out.top = e->YOffset;
        out.right = float(e->XOffset + e->w);
        out.bottom = float(e->YOffset + e->h);
        return;
    }
    if (m_bitmaps && frame < m_numBitmaps && m_bitmaps[frame]) m_bitmaps[frame]->BoundingBox(out);
}

// Takes over the caller's reference without adding one, so the caller must not release it
// afterwards. Null just drops the present settings.
void CSprite::Set_NineSliceData(CNineSliceData* nineSlice)
{
    if (nineSlice == m_nineSlice) {
        // The caller's reference is not needed twice.
        if (nineSlice) nineSlice->Release();
        return;
    }
    if (m_nineSlice) m_nineSlice->Release();
    m_nineSlice = nineSlice;
}

const CNineSliceData* CSprite::EnabledNineSlice() const
{
    return m_nineSlice && m_nineSlice->m_enabled ? m_nineSlice : nullptr;
}

void CSprite::Assign(const CSprite* source)
{
    // These checks must come before Clear: assigning a sprite to itself would wipe the source
    // before it was copied. A refused source leaves this sprite as it was.
    if (!source || source == this || source->m_type != SPRITE_BITMAP) return;
    Clear();
    m_width = source->m_width;
    m_height = source->m_height;
    m_bbox = source->m_bbox;
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    m_bboxMode = source->m_bboxMode;
    m_collisionKind = source->m_collisionKind;
    m_xOrigin = source->m_xOrigin;
    m_yOrigin = source->m_yOrigin;
    m_numFrames = source->m_numFrames;
    m_cullRadius = source->m_cullRadius;

    if (source->m_pageEntries && source->m_numFrames > 0) {
        if (source->m_ownsPageEntries) {
            // Own copies, so that clearing either sprite leaves the other whole.
            m_numLocalPageEntries = std::min(source->m_numLocalPageEntries, source->m_numFrames);
            // The array covers every frame and starts null, so frames without a local entry stay
            // null: 3 entries and 5 frames give 3 copies and 2 nulls.
            m_pageEntries = new QXTPageEntry*[size_t(source->m_numFrames)]();
            for (int i = 0; i < m_numLocalPageEntries; ++i) {
                if (source->m_pageEntries[i]) m_pageEntries[i] = new QXTPageEntry(*source->m_pageEntries[i]);
            }
            m_ownsPageEntries = true;
        } else {
            // Entries in the game data are shared; copy the pointer array so
            // the copy never frees or sees changes of the source's array.
            m_pageEntries = new QXTPageEntry*[size_t(source->m_numFrames)]();
            std::memcpy(m_pageEntries, source->m_pageEntries, sizeof(QXTPageEntry*) * size_t(source->m_numFrames));
            m_ownsPageArray = true;
        }
    }
    if (source->m_bitmaps && source->m_numBitmaps > 0) {
        m_bitmaps = new CBitmap32*[size_t(source->m_numBitmaps)]();
        for (int i = 0; i < source->m_numBitmaps; ++i) m_bitmaps[i] = CBitmap32::CreateBitmap32(source->m_bitmaps[i]);
        m_numBitmaps = source->m_numBitmaps;
    }
    if (source->m_numTextures > 0) {
        // Each place starts at -1, which FreeTexture skips, so one that gets no texture below does
        // no harm.
        m_textures = new int32_t[size_t(source->m_numTextures)];
        m_numTextures = source->m_numTextures;
        for (int i = 0; i < m_numTextures; ++i) m_textures[i] = -1;
        // Frames held only as textures: the copy gets copies of them, and
        // its entries name those, so either sprite can go alone.
        if (m_ownsPageEntries && (!source->m_bitmaps || source->m_numBitmaps == 0)) {
            for (int i = 0; i < m_numTextures; ++i)
                if (source->m_textures[i] >= 0) m_textures[i] = GR_Texture_Duplicate(source->m_textures[i]);
            // The copied entries still name the source's textures, so each is matched by id and
            // moved to the duplicate in the same place. With source textures 7 and 9 and
            // duplicates 12 and 13, an entry with tp 9 ends with 13.
            for (int e = 0; e < m_numLocalPageEntries; ++e)
                for (int i = 0; m_pageEntries[e] && i < m_numTextures; ++i)
                    if (source->m_textures[i] >= 0 && m_pageEntries[e]->tp == source->m_textures[i]) {
                        m_pageEntries[e]->tp = int16_t(m_textures[i]);
                        break;
                    }
        }
    }
    // Frames made at run time get textures and entries of their own: the
    // source's go with it.
    if (m_ownsPageEntries && m_bitmaps && m_numBitmaps >= m_numFrames) {
        // This never follows the duplication above, which needs a source without bitmaps, while
        // this needs a bitmap for each frame.
        InitTexture();
        InitLocalTPE();
    }
    // Masks from the game data stay in the file and can be shared.
    m_dataMasks = source->m_dataMasks;
    m_numDataMasks = source->m_numDataMasks;
    m_dataMaskBox = source->m_dataMaskBox;
    m_separateMasks = source->m_separateMasks;
    CreateMask();
    if (source->m_nineSlice) {
        // The sprite gets its own copy of the settings and takes over its reference, so nothing is
        // released here.
        Set_NineSliceData(new CNineSliceData(*source->m_nineSlice));
    }
}
