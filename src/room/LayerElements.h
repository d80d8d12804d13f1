// The elements placed on layers: one header shared by all kinds, then one
// record per kind. Records come from the layer manager's pools; Reset gives
// a record the defaults of its kind.
#pragma once

#include <cstdint>

class CInstance;
struct CLayer;

enum LayerElementKind : int32_t {
    kElementBackground = 1,
    kElementInstance = 2,
    kElementOldTilemap = 3,
    kElementSprite = 4,
    kElementTilemap = 5,
    kElementParticleSystem = 6,
    kElementTile = 7,
    kElementSequence = 8,
    kElementText = 9,
};

inline bool IsKnownElementKind(int32_t kind) { return kind >= kElementBackground && kind <= kElementText; }

// Set in an element's kind word while its removal waits for the end of the
// frame stage: the word then matches no kind.
constexpr int32_t kElementPendingRemoval = 0x10000;

struct CLayerElementBase {
    int32_t m_type;
    int32_t m_id;
    bool m_enabled;
    bool m_runtimeDataInitialised;
    int32_t m_order;             // sort key on UI layers
    const char* m_name;          // inside the game data, or the layer's name
    CLayer* m_layer;
    float* m_clipRect;           // owned: left, top, right, bottom
    CLayerElementBase* m_next;
    CLayerElementBase* m_prev;

protected:
    void ResetBase(int32_t kind);
};

struct CLayerBackgroundData {
    bool m_visible = false;
    bool m_foreground = false;
    int32_t m_spriteIndex = 0;
    bool m_htiled = false;
    bool m_vtiled = false;
    float m_xscale = 1, m_yscale = 1;
    bool m_stretch = false;
    int32_t m_blend = 0;
    float m_alpha = 0;
    float m_imageIndex = 0;
    float m_imageSpeed = 0;
    int32_t m_speedType = 0;     // 0 frames a second, 1 frames a game frame
};

struct CLayerBackgroundElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementBackground;
    CLayerBackgroundElement() { Reset(); }
    void Reset();
    CLayerBackgroundData* m_pBackground;   // owned
};

struct CLayerInstanceElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementInstance;
    CLayerInstanceElement() { Reset(); }
    void Reset();
    int32_t m_instanceID;
    CInstance* m_pInstance;      // bound when the room starts
};

// A legacy tile of the game data (one entry of a legacy tile list).
struct OldTileRecord {
    int32_t x, y, spriteIndex, left, top, width, height, depth, id;
    float xscale, yscale;
    uint32_t colour;
};

struct COldTile {
    float x, y;
    int32_t spriteIndex, left, top, width, height, depth, id;
    float xscale, yscale;
    int32_t blend;
    float alpha;
    int32_t visible;
};

constexpr int kOldTilesPerBlock = 32;

struct COldTileBlock {
    COldTileBlock() { Reset(); }
    void Reset();
    COldTile m_tiles[kOldTilesPerBlock];
    int32_t m_count;
    COldTileBlock* m_next;
    COldTileBlock* m_prev;
};

struct COldTileBlockList {
    COldTileBlock* m_pFirst = nullptr;
    COldTileBlock* m_pLast = nullptr;
    int32_t m_count = 0;
};

// Owned tile data of a legacy tile list: a count, that many record pointers,
// then the records, in one block.
struct OldTileData {
    int32_t m_count;
    OldTileRecord* m_records[1];
};

struct CLayerOldTilemapElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementOldTilemap;
    CLayerOldTilemapElement() { Reset(); }
    void Reset();
    OldTileData* m_pTileData;    // owned
    int32_t m_numTiles;
    COldTileBlockList m_tiles;
};

struct CLayerSpriteElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementSprite;
    CLayerSpriteElement() { Reset(); }
    void Reset();
    int32_t m_spriteIndex;
    float m_sequencePos;
    float m_sequenceDir;
    float m_imageIndex;
    float m_imageSpeed;
    int32_t m_speedType;
    float m_xscale, m_yscale;
    float m_angle;
    int32_t m_blend;
    float m_alpha;
    float m_x, m_y;
    bool m_htiled, m_vtiled;
    float m_tileArea[4];
};

struct CLayerTilemapElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementTilemap;
    CLayerTilemapElement() { Reset(); }
    void Reset();
    int32_t m_tilesetIndex;
    int32_t m_collisionMaskSprite;
    float m_x, m_y;
    int32_t m_width, m_height;   // in cells
    float m_frame;
    uint32_t* m_pCells;          // run-length encoded inside the game data, or an owned plain array
    uint32_t m_mask;
};

struct CLayerParticleElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementParticleSystem;
    CLayerParticleElement() { Reset(); }
    void Reset();
    int32_t m_systemID;
    int32_t m_systemIndex;
    float m_xscale, m_yscale;
    float m_angle;
    int32_t m_blend;
    float m_alpha;
    float m_x, m_y;
};

struct CLayerTileElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementTile;
    CLayerTileElement() { Reset(); }
    void Reset();
    bool m_visible;
    int32_t m_spriteIndex;
    float m_x, m_y;
    int32_t m_width, m_height;
    float m_xscale, m_yscale;
    float m_aux;
    int32_t m_blend;
    float m_alpha;
    int32_t m_left, m_top;
};

struct CLayerSequenceElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementSequence;
    CLayerSequenceElement() { Reset(); }
    void Reset();
    int32_t m_sequenceIndex;
    int32_t m_instanceIndex;
    float m_playbackSpeed;
    int32_t m_speedType;
    float m_xscale, m_yscale;
    float m_angle;
    int32_t m_blend;
    float m_alpha;
    float m_x, m_y;
    float m_headPosition;
    uint64_t m_dirtyFlags;
};

struct CLayerTextElement : CLayerElementBase {
    static constexpr int32_t kKind = kElementText;
    CLayerTextElement() { Reset(); }
    void Reset();
    float m_x, m_y;
    int32_t m_fontIndex;
    float m_xscale, m_yscale;
    float m_angle;
    int32_t m_blend;
    float m_alpha;
    float m_xorigin, m_yorigin;
    int32_t m_origin;
    const char* m_text;          // inside the game data, or owned
    uint8_t m_halign;            // with the next three bytes, the alignment word as stored
    uint8_t m_valign;
    uint8_t m_alignExtra[2];
    float m_charSpacing, m_lineSpacing, m_paragraphSpacing;
    float m_frameWidth, m_frameHeight;
    bool m_wrap;
    int32_t m_wrapMode;
};

// The element as the given kind, or null when its kind word says otherwise
// (an element waiting for removal matches no kind).
template <typename T>
T* ElementAs(CLayerElementBase* element)
{
    return element && element->m_type == T::kKind ? static_cast<T*>(element) : nullptr;
}
