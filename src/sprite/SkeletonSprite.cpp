/*
 * Builds skeleton data from an atlas text and a json text, taken from a game data chunk or from
 * separate files, and gives each atlas page its texture. The constructors first set up the shared
 * page table; creating the atlas then calls the page hook, which takes rows from the table or,
 * when its count is zero, loads image files. The json is read after the atlas, since its reader
 * looks things up there. The table and the freeing flag are file-wide state, so a load must set
 * the table before it creates an atlas.
 */
#include "sprite/SkeletonSprite.h"

#include <cstring>
#include <string>

#include "core/Console.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "core/PageEntry.h"
#include "gfx/ImageDecode.h"
#include "gfx/TexturePage.h"
#include "sprite/Sprite.h"
#include "sprite/skeleton/Atlas.h"
#include "sprite/skeleton/SkeletonClipping.h"
#include "sprite/skeleton/SkeletonJson.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

std::string& LastError()
{
    static std::string text;
    return text;
}

// The keystream of the game data's skeleton texts; the writer adds it.
constexpr uint8_t kTextSeed = 0x5A;
// The step is odd, so the key passes through all 256 byte values before it repeats: 0x5A, 0x95,
// 0xD0, 0x0B and so on.
constexpr uint8_t kTextStep = 0x3B;

// Rows the chunk constructors fill and the page hook takes, in page order.
struct PageTextureRow {
    unsigned int width = 0, height = 0, size = 0;
    QXTPageEntry* entry = nullptr;
};
struct PageTextureTable {
    std::vector<PageTextureRow> rows;
    // Kept apart from rows.size(), so setting it to zero returns to file mode without touching the
    // rows.
    int count = 0;  // 0: pages load from files
    int current = 0;
};
PageTextureTable g_pageTable;
// True only while a sprite's destructor disposes its atlas; the texture dispose hook does nothing
// otherwise.
bool g_freeing = false;

// Reads a little-endian word byte by byte, so p needs no alignment. The casts to uint8_t stop high
// bytes from being sign-extended. Bytes 00 02 00 00 give 512.
uint32_t SkeletonRecordWord(const char* p)
{
    return uint32_t(uint8_t(p[0])) | uint32_t(uint8_t(p[1])) << 8 | uint32_t(uint8_t(p[2])) << 16 |
           uint32_t(uint8_t(p[3])) << 24;
}

// File mode: the page image from the save area, else the bundle.
void CreateTextureFromFile(spAtlasPage* page, const char* path)
{
    uint32_t length = 0;
    char* data = LoadSave::SaveFileExists(path) ? LoadSave::ReadSaveFile(path, &length)
                                                : LoadSave::ReadBundleFile(path, &length);
    if (!data) return;
    int width = 0, height = 0;
    uint32_t* pixels = nullptr;
    // The format is told from the contents, not from the file's extension.
    const ImageFileFormat format = IdentifyImageFile(data, length);
    switch (format) {
    case ImageFileFormat::PNG: pixels = ReadPNGFile(data, length, &width, &height, false); break;
    case ImageFileFormat::QOIF: pixels = ReadQOIFFile(data, length, &width, &height, false); break;
    case ImageFileFormat::JPEG: pixels = ReadJPEGFile(data, length, &width, &height, false); break;
    case ImageFileFormat::GIF: pixels = ReadGIFFile(data, length, &width, &height, false, true); break;
    default: break;
    }
    // If decoding fails or the size is refused, the page keeps no renderer object and its own
    // size, and the buffers are still released below.
    if (pixels && width > 0 && height > 0 && ImageSizeAllowed(width, height)) {
        const int id = GR_Texture_Create_And_Fill(width, height, reinterpret_cast<const uint8_t*>(pixels),
                                                  uint32_t(width) * uint32_t(height) * 4u, eTextureFormat_A8R8G8B8, 0);
        auto* texture = new SkeletonPageTexture;
        texture->textureId = id;
        page->rendererObject = texture;
        page->width = width;
        page->height = height;
    }
    // Each decoder has its own release call, made only after the upload has read the pixels.
    switch (format) {
    case ImageFileFormat::PNG: FreePNGFile(); break;
    case ImageFileFormat::QOIF: FreeQOIFFile(pixels); break;
    case ImageFileFormat::JPEG: FreeJPEGFile(pixels); break;
    case ImageFileFormat::GIF: FreeGIFFile(pixels); break;
    default: break;
    }
    MemoryManager::Free(data);
}

}  // namespace

// The pointer is into the shared string, so the next Skeleton_SetLastError can invalidate it.
const char* Skeleton_LastError() { return LastError().c_str(); }

void Skeleton_SetLastError(const char* text) { LastError() = text ? text : ""; }

// Works in place, with subtraction wrapping modulo 256. The key depends only on the position, so
// each text must be passed from its first byte and exactly once.
void Skeleton_UnscrambleText(char* text, size_t length)
{
    uint8_t key = kTextSeed;
    for (size_t i = 0; i < length; ++i) {
        text[i] = char(uint8_t(text[i]) - key);
        key = uint8_t(key + kTextStep);
    }
}

// Chooses between three sources: a background load only records the page, an empty table means an
// image file, and otherwise the next table row supplies the size and page entry.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path)
{
    if (!page || !page->atlas) return;
    // Only a background load gives the atlas a renderer object; the table
    // is the main thread's and is not looked at then.
    if (page->atlas->rendererObject) {
        Skeleton_RecordAsyncPage(page, path ? path : "");
        return;
    }
    if (g_pageTable.count == 0) {
        CreateTextureFromFile(page, path ? path : "");
        return;
    }
    // Pages beyond the table reuse its last row.
    const PageTextureRow& row = g_pageTable.rows[size_t(g_pageTable.current)];
    auto* texture = new SkeletonPageTexture;
    texture->entry = row.entry;
    page->rendererObject = texture;
    page->width = int(row.width);
    page->height = int(row.height);
    // Stops at the last row: with two rows, three pages take rows 0, 1 and 1.
    if (g_pageTable.current < g_pageTable.count - 1) ++g_pageTable.current;
}

void _spAtlasPage_disposeTexture(spAtlasPage* page)
{
    // Atlases disposed at other times (custom attachments) keep their textures.
    if (!g_freeing || !page || !page->rendererObject) return;
    auto* texture = static_cast<SkeletonPageTexture*>(page->rendererObject);
    // A page entry taken from the table is not freed here; only a texture id that the record owns
    // is.
    if (texture->textureId != -1 && !texture->notOwned) GR_Texture_Free(texture->textureId);
    delete texture;
    page->rendererObject = nullptr;
}

// The form for a single texture: its one row has no page entry, and every page of the atlas gets
// the given size.
CSkeletonSprite::CSkeletonSprite(const char* texts, unsigned int jsonLength, unsigned int atlasLength,
                                 unsigned int textureSize, unsigned int width, unsigned int height)
{
    g_pageTable.rows.assign(1, PageTextureRow{width, height, textureSize, nullptr});
    g_pageTable.count = 1;
    g_pageTable.current = 0;
    Parse(texts, jsonLength, atlasLength, "");
}

CSkeletonSprite::CSkeletonSprite(const char* texts, unsigned int jsonLength, unsigned int atlasLength,
                                 unsigned int textureCount, CSprite* sprite)
{
    g_pageTable.rows.assign(textureCount, PageTextureRow{});
    g_pageTable.count = int(textureCount);
    g_pageTable.current = 0;
    // The records follow the two texts directly. With 1000 bytes of json and 200 of atlas they
    // start at 1200, and at 12 bytes each record 2 is at 1224.
    const char* records = texts + size_t(jsonLength) + size_t(atlasLength);
    for (unsigned int i = 0; i < textureCount; ++i) {
        PageTextureRow& row = g_pageTable.rows[i];
        row.width = SkeletonRecordWord(records + 12 * size_t(i));
        row.height = SkeletonRecordWord(records + 12 * size_t(i) + 4);
        row.size = SkeletonRecordWord(records + 12 * size_t(i) + 8);
        // Frame i supplies the entry for page i; a page past the sprite's frames gets null.
        row.entry = sprite && sprite->m_pageEntries && int(i) < sprite->m_numFrames ? sprite->m_pageEntries[i] : nullptr;
    }
    Parse(texts, jsonLength, atlasLength, "");
}

// The caller must have filled the page table. Failure shows as a null m_data plus the last error
// text, since the constructors return nothing.
void CSkeletonSprite::Parse(const char* texts, unsigned int jsonLength, unsigned int atlasLength, const char* directory)
{
    // The game file stays as it is: the texts are unscrambled in copies.
    std::string json(texts, jsonLength), atlas(texts + jsonLength, atlasLength);
    Skeleton_UnscrambleText(json.data(), json.size());
    Skeleton_UnscrambleText(atlas.data(), atlas.size());
    m_atlas = spAtlas_create(atlas.data(), int(atlas.size()), directory, nullptr);
    // The rows are used up once the atlas exists, so later atlases go back to loading files.
    g_pageTable.count = 0;
    if (!m_atlas) {
        Skeleton_SetLastError("the atlas text holds no page");
        return;
    }
    m_json = spSkeletonJson_create(m_atlas);
    m_data = spSkeletonJson_readSkeletonDataWithLength(m_json, json.data(), int(json.size()));
    if (!m_data) Skeleton_SetLastError(m_json->error.c_str());
}

// Splits the path into directory and bare name: "spr/hero.v2.json" becomes "spr/" and "hero.v2". A
// request id of zero or more starts a background load; a negative one loads before returning.
CSkeletonSprite::CSkeletonSprite(const char* jsonPath, int requestId)
{
    const std::string path = jsonPath ? jsonPath : "";
    const size_t slash = path.find_last_of("/\\");
    // Without a directory the files are looked for by the bare name.
    const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // Searched in the bare name only, so a dot in a directory name does no harm.
    const size_t dot = base.find_last_of('.');
    if (dot != std::string::npos) base.erase(dot);
    if (requestId >= 0) {
        LoadFromFileAsync(base.c_str(), directory.c_str(), requestId);
        return;
    }
    g_pageTable.count = 0;
    LoadFromFile(base.c_str(), directory.c_str());
}

namespace {

// A whole file from the save area, else the bundle; empty when neither has it.
bool ReadWhole(const std::string& name, std::string& out)
{
    uint32_t length = 0;
    char* data = LoadSave::SaveFileExists(name.c_str()) ? LoadSave::ReadSaveFile(name.c_str(), &length)
                                                        : LoadSave::ReadBundleFile(name.c_str(), &length);
    if (!data) return false;
    out.assign(data, length);
    MemoryManager::Free(data);
    return true;
}

}  // namespace

// Both texts are read before anything is created, so a missing file leaves the members untouched.
// These texts are used as read, without unscrambling.
bool CSkeletonSprite::LoadFromFile(const char* baseName, const char* directory)
{
    const std::string stem = std::string(directory ? directory : "") + (baseName ? baseName : "");
    std::string atlas, json;
    if (!ReadWhole(stem + ".atlas", atlas) || !ReadWhole(stem + ".json", json)) return false;
    // Forces file mode, so the page hook loads the images itself.
    g_pageTable.count = 0;
    m_atlas = spAtlas_create(atlas.data(), int(atlas.size()), directory ? directory : "", nullptr);
    if (!m_atlas) {
        Skeleton_SetLastError("the atlas text holds no page");
        DebugConsoleOutput("Error: %s\n", Skeleton_LastError());
        return false;
    }
    if (!m_atlas->regions.empty())
        DebugConsoleOutput("First region name: %s, x: %d, y: %d\n", m_atlas->regions[0]->name.c_str(),
                           m_atlas->regions[0]->x, m_atlas->regions[0]->y);
    if (!m_atlas->pages.empty())
        DebugConsoleOutput("First page name: %s, size: %d, %d\n", m_atlas->pages[0]->name.c_str(),
                           m_atlas->pages[0]->width, m_atlas->pages[0]->height);
    m_json = spSkeletonJson_create(m_atlas);
    m_data = spSkeletonJson_readSkeletonDataWithLength(m_json, json.data(), int(json.size()));
    if (!m_data) {
        Skeleton_SetLastError(m_json->error.c_str());
        DebugConsoleOutput("Error: %s\n", m_json->error.c_str());
        return false;
    }
    DebugConsoleOutput("Default skin name: %s\n", m_data->defaultSkin ? m_data->defaultSkin->name.c_str() : "");
    return true;
}

// The atlas goes last because the data and the json reader were built from it. The flag is raised
// just for that call, so the page hook frees the textures then.
CSkeletonSprite::~CSkeletonSprite()
{
    spSkeletonData_dispose(m_data);
    spSkeletonJson_dispose(m_json);
    spSkeletonClipping_dispose(m_clipper);
    g_freeing = true;
    spAtlas_dispose(m_atlas);
    g_freeing = false;
}

int CSkeletonSprite::GetNumAtlasTextures() const { return m_atlas ? int(m_atlas->pages.size()) : 0; }

int CSkeletonSprite::GetAtlasTextureID(int index) const
{
    if (!m_atlas || m_atlas->pages.empty()) return -1;
    // An index out of range falls back to the first page: with three pages, -1 and 3 give page 0,
    // while 2 gives page 2.
    size_t i = index <= 0 || size_t(index) >= m_atlas->pages.size() ? 0 : size_t(index);
    const auto* texture = static_cast<const SkeletonPageTexture*>(m_atlas->pages[i]->rendererObject);
    if (!texture) return -1;
    // A page entry takes priority and yields its tp; pages loaded from files have no entry and
    // yield their own texture id.
    return texture->entry ? texture->entry->tp : texture->textureId;
}
