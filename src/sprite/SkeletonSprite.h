// Skeleton data of a skeleton sprite: the skeleton read from its JSON text,
// the atlas read from its atlas text and the textures of the atlas pages,
// shared by every pose of the sprite.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CInstance;
class CSprite;
class CSkeletonInstance;
struct QXTPageEntry;
struct spSkeleton;
struct spSkeletonBounds;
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
    // From files: the path of the skeleton's JSON file; its atlas is the
    // file of the same base name ending ".atlas", its pages image files
    // beside it. With a sprite load request's id the files are read and
    // parsed in the background and the request takes this skeleton at once.
    explicit CSkeletonSprite(const char* jsonPath, int requestId = -1);
    ~CSkeletonSprite();
    // Reads directory + baseName + ".atlas" and ".json" (save area first,
    // then the bundle); true when the skeleton data was read.
    bool LoadFromFile(const char* baseName, const char* directory);
    // Starts the background read of the same files for the request; false
    // when the request does not exist.
    bool LoadFromFileAsync(const char* baseName, const char* directory, int requestId);
    // Makes the page textures of a finished background load (main thread);
    // 1 when this skeleton's atlas belonged to that request, else 0.
    int FixupTexturesFromAsyncRequest(int requestId);
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;

    // True when the JSON reader, the skeleton data and the atlas all exist.
    bool HasData() const { return m_json && m_data && m_atlas; }
    int GetNumAtlasTextures() const;
    int GetAtlasTextureID(int index) const;
    int GetPremultiplied() const { return m_premultiplied; }
    spSkeletonData* Data() const { return m_data; }
    spAtlas* Atlas() const { return m_atlas; }

    // Drawing. The first form draws for CSkeletonInstance::ms_drawInstance
    // (its own pose) when set, else the first animation without a skin.
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, unsigned int colour,
              float alpha, CSprite* sprite);
    // A frame of a named animation and skin (null or empty: the first
    // animation, the default skin), on the instance's pose when given.
    void Draw(const char* animation, const char* skin, float frame, float x, float y, float xscale, float yscale,
              float angle, unsigned int colour, float alpha, CInstance* instance, CSprite* sprite);
    // The pose at a time in seconds.
    void DrawTime(const char* animation, const char* skin, float time, float x, float y, float xscale,
                  float yscale, float angle, unsigned int colour, float alpha);
    // The bounding-box outlines of a pose, in the current draw colour.
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale, float angle,
                       unsigned int colour, CSprite* sprite);
    // A copy of an instance's pose, with its attachments, at a frame of a
    // named animation and skin.
    void DrawFrame(const CSkeletonInstance* pose, const char* animation, const char* skin, float frame, float x,
                   float y, float xscale, float yscale, float angle, unsigned int colour, float alpha);
    // Emits the triangles of a posed skeleton, turned by angle about (x, y).
    void DrawSkeleton(spSkeleton* skeleton, float x, float y, unsigned int colour, float alpha, float angle);
    static void DrawCollisionBounds(const spSkeletonBounds* bounds, float x, float y);


    // The names of the slots under the point (skeleton space, relative to
    // the skeleton's position), drawn last first. The pose is the
    // instance's own when given (selecting a named animation or skin),
    // else a temporary one.
    void GetSlotsAtSpritePos(CInstance* instance, const char* animation, const char* skin, float frame,
                             float xscale, float yscale, float angle, float x, float y,
                             std::vector<std::string>& names);
    // Per slot of the setup pose: name, bone name and attachment ("(none)").
    void GetSlotData(std::vector<struct SkeletonSlotRow>& rows) const;
    // The names every skin gives attachments of the slot, in byte order and
    // each once; none for an unknown slot.
    std::vector<std::string> GetAttachmentsForSlot(const char* slot) const;

    spSkeletonJson* m_json = nullptr;
    spSkeletonData* m_data = nullptr;
    spAtlas* m_atlas = nullptr;
    spSkeletonClipping* m_clipper = nullptr;
    int32_t m_premultiplied = 0;

private:
    // Reads the atlas and then the skeleton from the unscrambled texts.
    void Parse(const char* texts, unsigned int jsonLength, unsigned int atlasLength, const char* directory);
};

// The drawer's switches: each slot's own blend mode (off at start) and the
// premultiplied pages' blend in place of the normal one (on at start).
void Skeleton_SetBlendModes(bool on);
bool Skeleton_BlendModes();
void Skeleton_SetBlendOverride(bool on);
bool Skeleton_BlendOverride();

// The skeleton runtime's last error text (empty when none was raised).
const char* Skeleton_LastError();
void Skeleton_SetLastError(const char* text);

// The page hook's background form: records the page and its path in the
// sprite load request that is the atlas's renderer object.
struct spAtlasPage;
void Skeleton_RecordAsyncPage(spAtlasPage* page, const char* path);

// Undoes the game data's scrambling of a skeleton text (see the writer).
void Skeleton_UnscrambleText(char* text, size_t length);
