// One sprite asset: frames of one size with an origin, a bounding box,
// collision masks, a playback speed and a kind. Sprites live in the sprite
// table (SpriteTable.h) and are fetched by index with Sprite_Data.
//
// Masks cover the bounding box only: (right - left + 1 + 7) / 8 bytes a row,
// bottom - top + 1 rows, the most significant bit the leftmost pixel, a set
// bit solid. Masks from the game data point into the loaded file; masks
// built at run time belong to the sprite.
#pragma once

#include <cstdint>

#include "core/QXRect.h"

class CBitmap32;
class CNineSliceData;
class CSkeletonSprite;
struct spSkeleton;
class CInstance;
struct QXTPageEntry;
struct SSpriteLoadRequest;
struct SpriteChunkView;
struct SpriteDrawInstance;
struct Vector_Shape;

enum SpriteKind : int32_t {
    SPRITE_BITMAP = 0,
    SPRITE_SWF = 1,
    SPRITE_SKELETON = 2,
    SPRITE_VECTOR = 3,
};

enum SpriteCollisionKind : int32_t {
    COLLISION_BBOX = 0,
    COLLISION_PRECISE = 1,
    COLLISION_ROTATED_BBOX = 2,
    COLLISION_SKELETON = 3,
};

enum SpriteBBoxMode : int32_t {
    BBOX_AUTOMATIC = 0,
    BBOX_FULL = 1,
    BBOX_MANUAL = 2,
};

// Shapes of masks built at run time.
enum SpriteMaskKind : int32_t {
    MASK_PRECISE = 0,
    MASK_RECTANGLE = 1,
    MASK_ELLIPSE = 2,
    MASK_DIAMOND = 3,
};

// Frame count of a skeleton sprite: its frames are animation poses.
constexpr int32_t kSkeletonFrameCount = 2147483647;

// A mask built at run time: its byte size and its bytes.
struct CMask {
    int32_t m_size = 0;
    uint8_t* m_mask = nullptr;
};

// One tile's four corners in room space (top-left, top-right, bottom-right,
// bottom-left), and the same corners' positions in the tileset image.
struct ColVertPos {
    float x[4];
    float y[4];
};
struct ColVertTex {
    float x[4];
    float y[4];
};

// Wraps a frame position into [0, b): a itself when b <= 0 or 0 <= a < b.
float fwrap(float a, float b);

class CSprite {
public:
    CSprite();
    virtual ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Record -----------------------------------------------------------

    // Back to the empty state (frees what the sprite owns).
    void Clear();
    // Makes this sprite a copy of a bitmap sprite; other kinds are ignored.
    void Assign(const CSprite* source);
    void ClearSWFData();
    void ClearVectorData();
    // The texture of a frame: the page-entry pointer when page entries
    // exist, else the texture id; -1 for SWF and vector sprites and sprites
    // without frames. The frame wraps into [0, m_numFrames).
    intptr_t GetTexture(int frame) const;
    // A new copy of a frame's bitmap, or its image read back from the
    // texture page when the sprite keeps none; owned by the caller; null
    // when neither exists.
    CBitmap32* GetBitmap32(int frame) const;
    // The area of a frame image that holds pixels.
    void GetBoundingBoxImg(tagQXRECT& out, int frame) const;
    void FreeTexture();
    // Takes over one reference of the settings (null: none) and lets go of
    // those it had.
    void Set_NineSliceData(CNineSliceData* nineSlice);
    // Nine-slice settings that are enabled, or null.
    const CNineSliceData* EnabledNineSlice() const;

    // Loading from the game data: the record at absolute offset `at`. False
    // when the record is damaged (an offset or count runs outside the chunk
    // or the file); the reason is logged and the sprite is left cleared.
    bool LoadFromChunk(uint32_t at, const SpriteChunkView& view);

    // Run-time images (SpriteImages.cpp) -----------------------------------
    // Images from files are outside input: a damaged or unknown image, or
    // one whose frames would not fit a texture-page entry, is refused with
    // a console line and leaves the sprite cleared. The sprite's name and
    // index stay.

    // An image file's bytes (PNG, JPEG, GIF, ASTC decoded in software) cut
    // into frames side by side; a DDS file as one compressed frame.
    bool LoadFromBuffer(const uint8_t* bytes, uint32_t length, int frames, bool precise, bool removeBackground,
                        bool smooth, int xOrigin, int yOrigin, bool keepAlpha);
    // A DDS file's compressed blocks (DXT1/3/5, BC7) as one frame held only
    // as a texture, uploaded as stored; refused when the file is damaged or
    // the device cannot sample the blocks.
    bool LoadFromDDSData(const uint8_t* bytes, uint32_t length, bool precise, int xOrigin, int yOrigin);
    // RGBA pixels (width x height) cut into frames side by side; keepAlpha
    // converts them without background removal or smoothing.
    bool LoadFromData(const uint32_t* pixels, int width, int height, int frames, bool precise,
                      bool removeBackground, bool smooth, int xOrigin, int yOrigin, bool keepAlpha);
    // One texture per frame bitmap, freeing the run-time textures it had.
    void InitTexture();
    // Owned page entries, one per bitmap, over the frame textures; a sprite
    // whose entries lie in the game data keeps them.
    void InitLocalTPE();
    // Appends the frames of source, stretched to this sprite's size; false
    // with a script error or a console line when it cannot.
    bool AddFromSprite(const CSprite* source);
    // The merge onto a sprite whose frames are held only as textures: the
    // source's textures and entries are copied (scaled to this sprite's
    // size), or its frame images become textures of this sprite's size.
    bool AddTextureFrames(const CSprite* source);
    // Frame i takes its alpha from source frame i mod its frame count.
    bool SetAlphaFromSprite(const CSprite* source);
    // A one-frame sprite from an image (surface grabs).
    bool CreateFromBitmap(const CBitmap32& image, bool precise, bool removeBackground, bool smooth, int xOrigin,
                          int yOrigin);
    // Appends an image as a frame stretched to the sprite's size.
    bool AddFromBitmap(const CBitmap32& image, bool removeBackground, bool smooth);

    // Background loads (SpriteRequests.cpp): a request for this sprite's
    // index goes to the texture-load manager and the file is read, from the
    // bundle asynchronously or from the save area at once.
    bool LoadFromFileAsync(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch, bool fromBundle);
    // An SWF sprite from the engine's own sprite file (save area first,
    // then the bundle): its box from the timeline, its origin as given.
    // False when neither has the file or its data is damaged.
    bool LoadFromQXSFile(const char* name, int xOrigin, int yOrigin);
    // Takes a decoded request's file bytes as its one texture and its page
    // entries as its frames (main thread); false, the sprite untouched, when
    // the request holds no decoded image.
    bool SetupFromRequest(SSpriteLoadRequest* request);
    // Becomes a skeleton sprite over the skeleton (taken over), sized by its
    // setup pose, with the full-image box and box collisions.
    void TakeSkeleton(CSkeletonSprite* skeleton);

    // Bounding boxes and masks -------------------------------------------

    void SetBoundingBoxMode(int mode);
    void SetBoundingBox(const tagQXRECT& box);
    void ComputeBoundingBox();
    void ComputeCullRadius();
    // The box around the region and mesh attachments the posed skeleton
    // shows, its edges truncated to whole numbers; false when none shows.
    static bool GetSkeletonBounds(spSkeleton* skeleton, tagQXRECT& box);
    // The setup pose's size (falling back through the skins until one shows
    // something); false when none does.
    bool GetSkeletonSpriteSize(int& width, int& height) const;
    // A skeleton sprite's box from its setup pose; kept when nothing shows.
    void ComputeSkeletonBoundingBox();
    // Plain alpha masks of a precise sprite from its bitmaps.
    void CreateMask();
    // Sets mode and box and builds shaped masks; bitmap sprites only.
    void ComputeMask(bool separateMasks, int bboxMode, const tagQXRECT& rect, int kind, uint32_t tolerance);
    // Fills one mask buffer; previous (when given) is ORed in afterwards.
    void TMaskCreate(const CMask* previous, CMask* mask, const CBitmap32* bitmap, int unused, int kind,
                     uint32_t tolerance) const;
    // The mask bytes of a frame, or null.
    const uint8_t* GetMaskData(int frame) const;
    // Row stride and byte size of one mask of the current box.
    uint32_t MaskStride() const;
    uint32_t MaskSize() const;
    // Frame images read back from the texture pages (all sprite-sized);
    // false when a frame cannot be read.
    bool GenerateBitmapData();
    CBitmap32* GenerateBitmapDataForFrame(int frame) const;
    // A copy of a game-data sprite takes its frames as images, with textures
    // and page entries of its own; false, the copy left sharing the pages,
    // when they cannot be read back.
    bool TakeFramesFromPages();
    // The box relative to the origin after scaling.
    tagQXRECT GetScaledBoundingBox(float xscale, float yscale) const;

    // Precise collision (SpritePrecise*.cpp) ---------------------------------

    // Whether the mask is solid at frame point (x, y); a null mask is solid.
    bool ColMaskSet(float x, float y, const uint8_t* mask, float xscale, float yscale, bool roundDown) const;

    bool PreciseCollision(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale, float angle,
                          CSprite* other, int otherFrame, const tagQXRECT& otherBox, float otherX, float otherY,
                          float otherXScale, float otherYScale, float otherAngle);
    bool OrigPreciseCollision(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                              float angle, CSprite* other, int otherFrame, const tagQXRECT& otherBox, float otherX,
                              float otherY, float otherXScale, float otherYScale, float otherAngle);

    bool PreciseCollisionPoint(int frame, const tagQXRECT& box, int x, int y, float xscale, float yscale, float angle,
                               float px, float py);
    bool OrigPreciseCollisionPoint(int frame, const tagQXRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, int px, int py);

    bool PreciseCollisionRectangle(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, const tagQXRECT& rect);
    bool OrigPreciseCollisionRectangle(int frame, const tagQXRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, const tagQXRECT& rect);

    // rect bounds the ellipse.
    bool PreciseCollisionEllipse(int frame, const tagQXRECT& box, int x, int y, float xscale, float yscale,
                                 float angle, const tagQXRECT& rect);

    bool PreciseCollisionLine(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                              float angle, float x1, float y1, float x2, float y2);
    bool OrigPreciseCollisionLine(int frame, const tagQXRECT& box, int x, int y, int x1, int y1, int x2, int y2,
                                  float xscale, float yscale, float angle);

    // This sprite against one tile of a tilemap.
    bool PreciseCollisionTilemap(int frame, const tagQXRECT& box, float x, float y, float xscale, float yscale,
                                 float angle, const ColVertPos& corners, const ColVertTex& imageCorners,
                                 const uint8_t* tileMask, CSprite* tileset);
    // A shape against one tile, this sprite being the tileset sprite.
    bool PreciseCollisionTilemapRect(const uint8_t* tileMask, const ColVertPos& corners,
                                     const ColVertTex& imageCorners, float left, float top, float right,
                                     float bottom);
    bool PreciseCollisionTilemapEllipse(const uint8_t* tileMask, const ColVertPos& corners,
                                        const ColVertTex& imageCorners, float left, float top, float right,
                                        float bottom);
    bool PreciseCollisionTilemapLine(const uint8_t* tileMask, const ColVertPos& corners,
                                     const ColVertTex& imageCorners, float x1, float y1, float x2, float y2);
    // A shape against a tile's rectangle only.
    static bool CollisionTilemapEllipse(const ColVertPos& corners, float left, float top, float right, float bottom);
    static bool CollisionTilemapLine(const ColVertPos& corners, float x1, float y1, float x2, float y2);

    // Drawing (SpriteDraw*.cpp; sprite/SpriteDraw.h) -------------------------
    // Subimages name frames modulo the frame count; colours are 24-bit,
    // alphas 0..1, angles degrees. A frame that cannot be drawn is reported
    // on the debug console and drawing goes on.

    void Draw(float subimage, float x, float y, float xscale, float yscale, float angle, unsigned int colour,
              float alpha);
    void Draw(const SpriteDrawInstance& instance);
    // A skeleton sprite drawn for an instance: its own pose at its frame.
    void DrawSkeletonFor(const SpriteDrawInstance& instance);
    // Untransformed, white, alpha 1.
    void DrawSimple(float subimage, float x, float y);
    void DrawSimple(const SpriteDrawInstance& instance);
    // (x, y) is the top-left corner; the origin is ignored.
    void DrawStretched(float subimage, float x, float y, float width, float height, unsigned int colour, float alpha);
    void DrawPart(float subimage, float left, float top, float width, float height, float x, float y, float xscale,
                  float yscale, unsigned int colour, float alpha);
    // Corner colours top-left, top-right, bottom-right, bottom-left.
    void DrawGeneral(float subimage, float left, float top, float width, float height, float x, float y,
                     float xscale, float yscale, float angle, unsigned int c1, unsigned int c2, unsigned int c3,
                     unsigned int c4, float alpha);
    void DrawTiled(float subimage, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                   float areaLeft, float areaTop, float areaWidth, float areaHeight, unsigned int colour,
                   float alpha);
    // The frame mapped onto four corners, in the order given.
    void DrawPos(float subimage, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                 unsigned int colour, float alpha);
    // The drawers of SWF and vector frames, and their tiling.
    void DrawSWF(int frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale, float angle,
                 unsigned int colour, float alpha);
    void DrawVector(int frame, float xorigin, float yorigin, float x, float y, float xscale, float yscale,
                    float angle, unsigned int colour, float alpha);
    void DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                      float areaLeft, float areaTop, float areaWidth, float areaHeight, unsigned int colour,
                      float alpha);
    // Draws a vector shape (frame shapes and SWF shape objects) with the
    // matrix, anti-alias scale, colour transform (multipliers 256 = 1.0,
    // then offsets) and colour word; returns the triangles drawn.
    int DrawVectorShape(Vector_Shape& shape, const float matrix[16], float aaScale, bool aa, const int32_t mul[4],
                        const int32_t add[4], unsigned int colour);
    void DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                         float areaLeft, float areaTop, float areaWidth, float areaHeight, unsigned int colour,
                         float alpha);

    // Fields ---------------------------------------------------------------

    int32_t m_numMasks = 0;
    CMask* m_masks = nullptr;               // built at run time; owned while m_masksBuilt
    int32_t m_numBitmaps = 0;
    CBitmap32** m_bitmaps = nullptr;        // CPU images of the frames, owned
    int32_t m_numTextures = 0;
    int32_t* m_textures = nullptr;          // run-time texture ids, -1 freed or failed
    QXTPageEntry** m_pageEntries = nullptr; // one per frame (null allowed)
    CSkeletonSprite* m_skeleton = nullptr;  // owned
    const uint8_t* m_dataMasks = nullptr;   // masks in the game data, not owned
    const char* m_name = nullptr;           // owned by the sprite table
    void** m_swfItems = nullptr;
    void* m_swfTimeline = nullptr;
    void** m_vectorShapes = nullptr;
    int32_t m_numVectorShapes = 0;
    int32_t* m_vectorFrameShapes = nullptr;
    // The sequence of messages and frame timing of a sprite built from a
    // definition; the sequence code hands its deleter with it.
    void* m_sequence = nullptr;
    void (*m_sequenceFree)(void* sequence) = nullptr;
    CNineSliceData* m_nineSlice = nullptr;  // one reference held
    void* m_gcProxy = nullptr;
    int32_t m_numSwfItems = 0;
    int32_t m_numShapePageEntries = 0;      // page entries listed by SWF and vector data
    int32_t m_bboxMode = BBOX_AUTOMATIC;
    tagQXRECT m_bbox = {0.0f, 0.0f, 0.0f, 0.0f};  // inclusive on all four sides
    int32_t m_numFrames = 0;
    int32_t m_width = 1;
    int32_t m_height = 1;
    int32_t m_xOrigin = 0;
    int32_t m_yOrigin = 0;
    int32_t m_cullRadius = 0;
    int32_t m_textureFormat = 0;
    int32_t m_numLocalPageEntries = 0;
    int32_t m_index = 0;
    int32_t m_numDataMasks = 0;
    float m_playbackSpeed = 30.0f;
    int32_t m_playbackSpeedType = 0;        // 0 frames per second, 1 frames per game frame
    int32_t m_type = SPRITE_BITMAP;
    bool m_loadedFromData = false;
    int32_t m_collisionKind = COLLISION_PRECISE;
    bool m_masksBuilt = false;
    bool m_transparent = true;
    bool m_smooth = false;
    bool m_preload = true;
    bool m_separateMasks = true;
    bool m_ownsPageEntries = false;

    // The page-entry pointer array was made by this sprite (the entries may
    // still lie in the game data); freed with the sprite.
    bool m_ownsPageArray = false;
    // The box the game-data masks were made for: they are read only while
    // the box is still this one.
    tagQXRECT m_dataMaskBox = {0.0f, 0.0f, 0.0f, 0.0f};

private:
    void FreeMasks();
    void FreeBitmaps();
};

// Vector and SWF sprites hold shapes, not frame images.
inline bool IsVectorSprite(const CSprite* s) { return s->m_type == SPRITE_SWF || s->m_type == SPRITE_VECTOR; }
