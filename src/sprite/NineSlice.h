// A sprite's nine-slice settings: four insets cutting each frame into a
// 3 x 3 grid and how the edges and centre fill a stretched figure, with the
// geometry of the tiled figure kept from one draw to the next.
#pragma once

#include <atomic>
#include <cstdint>

class CSprite;
class CNineSliceObject;
struct RValue;

enum NineSliceTileMode : int32_t {
    NineSlice_Stretch = 0,
    NineSlice_Repeat = 1,
    NineSlice_Mirror = 2,
    NineSlice_Single = 3,
    NineSlice_Hide = 4,
};

// The tiled figure last built: its key (drawn size exactly as given, the
// sprite's index and the frame), the origin it was built with, and six
// vertices a quad of positions (relative to the figure's top-left corner,
// signs of the drawn size applied) and texture coordinates.
struct CNineSliceCacheData {
    bool m_dirty = true;
    float m_width = 0, m_height = 0;
    int32_t m_spriteIndex = -1;
    int32_t m_frame = -1;
    float m_originX = 0, m_originY = 0;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    float* m_positions = nullptr;  // x, y per vertex
    float* m_uvs = nullptr;        // u, v per vertex

    // Room for count vertices more, by doubling; false when the memory
    // cannot be had (the cache is then left as it was).
    bool Reserve(int32_t more);
    void Free();
};

class CNineSliceData {
public:
    CNineSliceData() = default;
    // The settings only: the copy builds its own geometry.
    CNineSliceData(const CNineSliceData& other);
    CNineSliceData& operator=(const CNineSliceData&) = delete;
    ~CNineSliceData() { m_cache.Free(); }

    // Draws frame `frame` of a bitmap sprite into a drawn rectangle of
    // width x height placed by the sprite's origin at (x, y), or with its
    // top-left corner there when ignoreOrigin is set; a negative size
    // mirrors the figure about (x, y). Colour 24-bit, alpha 0..1, angle in
    // degrees. Any tiled cell takes the figure from the cache, rebuilt only
    // when its key or the settings changed.
    void Draw(float x, float y, float width, float height, float angle, unsigned int colour, float alpha, int frame,
              const CSprite* sprite, bool ignoreOrigin) const;
    void GenerateCacheData(float width, float height, int frame, const CSprite* sprite) const;
    void DrawFromCache(float x, float y, float angle, unsigned int colour, float alpha, const CSprite* sprite,
                       bool ignoreOrigin) const;

    // Shared ownership: the sprites that use the settings and the script
    // object that shows them each hold one reference; a new object starts
    // with one, its creator's. Release deletes the settings with the last.
    void Retain() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }

    // The script object showing these settings while it lives (not owned;
    // it clears this when it goes), so that game code asking twice gets
    // the same struct.
    CNineSliceObject* m_script = nullptr;

    // An inset or a tile mode changed: the cached figure is rebuilt on the
    // next tiled draw.
    void MarkDirty() { m_cache.m_dirty = true; }
    const CNineSliceCacheData& Cache() const { return m_cache; }

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    bool m_enabled = false;
    // Left edge, top edge, right edge, bottom edge, centre.
    int32_t m_tileMode[5] = {0, 0, 0, 0, 0};

private:
    // Derived from the settings and the sprite: drawing a const sprite
    // still fills it.
    mutable CNineSliceCacheData m_cache;
    std::atomic<int32_t> m_refs{1};
};

// The settings as game code reads and writes them, by name: "left", "top",
// "right", "bottom", "enabled", "tilemode". index is the array index the
// code used, ARRAY_INDEX_NO_INDEX for none: only "tilemode" takes one
// (0 .. 4, the tile mode of that part). Misuse raises a script error; a
// whole tilemode array with a mode outside 0 .. 4 stores 0 for it, with a
// console line.
enum class NineSliceProperty { Left, Top, Right, Bottom, Enabled, TileMode };
void NineSlice_GetProperty(const CNineSliceData& slices, NineSliceProperty property, int32_t index, RValue* result);
void NineSlice_SetProperty(CNineSliceData& slices, NineSliceProperty property, const RValue* value, int32_t index);
