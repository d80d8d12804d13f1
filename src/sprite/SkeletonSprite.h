// Skeleton data of a skeleton sprite: the skeleton read from its JSON text,
// the atlas read from its atlas text and the textures of the atlas pages,
// shared by every pose of the sprite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CSprite;
struct QXTPageEntry;
struct spAtlas;
struct spSkeletonJson;
struct spSkeletonData;
struct spSkeletonClipping;

// The renderer object of an atlas page: the page's texture-page entry, or a
// texture id (freed with the page unless not owned).
struct SkeletonPageTexture {
    QXTPageEntry* entry = nullptr;
    int textureId = -1;
    bool notOwned = false;
};

class CSkeletonSprite {
public:
    // Empty: no data until loaded.
    CSkeletonSprite() = default;
    // Versions 0 and 1 of the game data's skeleton record: the texts (JSON,
    // then atlas, stored scrambled) and one embedded texture's size.
    CSkeletonSprite(const char* texts, unsigned int jsonLength, unsigned int atlasLength, unsigned int textureSize,
                    unsigned int width, unsigned int height);
    // Versions 2 and 3: the texts followed by textureCount records of
    // width, height and size; atlas page i draws with the sprite's frame i.
    CSkeletonSprite(const char* texts, unsigned int jsonLength, unsigned int atlasLength, unsigned int textureCount,
                    CSprite* sprite);
    ~CSkeletonSprite();
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // True when the JSON reader, the skeleton data and the atlas all exist.
    bool HasData() const { return m_json && m_data && m_atlas; }
    int GetNumAtlasTextures() const;
    int GetAtlasTextureID(int index) const;
    int GetPremultiplied() const { return m_premultiplied; }
    spSkeletonData* Data() const { return m_data; }
    spAtlas* Atlas() const { return m_atlas; }

    spSkeletonJson* m_json = nullptr;
    spSkeletonData* m_data = nullptr;
    spAtlas* m_atlas = nullptr;
    spSkeletonClipping* m_clipper = nullptr;
    int32_t m_premultiplied = 0;

private:
    // Reads the atlas and then the skeleton from the unscrambled texts.
    void Parse(const char* texts, unsigned int jsonLength, unsigned int atlasLength, const char* directory);
};

// The skeleton runtime's last error text (empty when none was raised).
const char* Skeleton_LastError();
void Skeleton_SetLastError(const char* text);

// Undoes the game data's scrambling of a skeleton text (see the writer).
void Skeleton_UnscrambleText(char* text, size_t length);
