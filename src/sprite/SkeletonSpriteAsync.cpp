// Skeletons loaded in the background for sprite_add_ext: the atlas and JSON
// files arrive (at once from the save area, through the bundle's reader
// otherwise), a job worker parses them, reads the atlas pages and, for a
// prefetch, decodes them; the main thread makes the page textures when the
// sprite takes the load request over.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "core/JobManager.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "gfx/Texture.h"
#include "gfx/TextureGroup.h"
#include "gfx/TextureImages.h"
#include "gfx/TexturePage.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/skeleton/Atlas.h"
#include "sprite/skeleton/SkeletonJson.h"
#include "sprite/skeleton/SkeletonTypes.h"

namespace {

// Every touch of a request is made under the texture-load manager's mutex;
// it is recursive, so the page hook may run inside a held lock.
struct SkeletonRequestLock {
    SkeletonRequestLock() { g_TextureLoadManager.mutex->Lock(); }
    ~SkeletonRequestLock() { Release(); }
    void Release()
    {
        if (held) g_TextureLoadManager.mutex->Unlock();
        held = false;
    }
    bool held = true;
};

// A file's bytes for the request (taken over); freed when the request is
// gone. Data of no length counts as a read without data.
void StoreText(const char* data, int length, long requestId, bool atlas)
{
    SkeletonRequestLock lock;
    SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(int(requestId));
    if (!r) {
        MemoryManager::Free(const_cast<char*>(data));
        return;
    }
    if (data && length > 0) {
        char*& text = atlas ? r->atlasText : r->jsonText;
        MemoryManager::Free(text);
        text = const_cast<char*>(data);
        (atlas ? r->atlasLength : r->jsonLength) = length;
    } else {
        MemoryManager::Free(const_cast<char*>(data));
    }
    r->pendingReads.fetch_sub(1);
}

void SkeletonLoadAtlasFileFunc(const char* data, int length, long requestId) { StoreText(data, length, requestId, true); }
void SkeletonLoadJSONFileFunc(const char* data, int length, long requestId) { StoreText(data, length, requestId, false); }

// Reads a file of the skeleton: the save area at once, else the bundle
// through its reader; one that exists in neither counts as read.
void ReadSkeletonFile(const std::string& name, long requestId, LoadSaveReadCallback callback)
{
    if (LoadSave::SaveFileExists(name.c_str())) {
        uint32_t length = 0;
        char* data = LoadSave::ReadSaveFile(name.c_str(), &length);
        callback(data, data ? int(length) : 0, requestId);
        return;
    }
    if (LoadSave::BundleFileExists(name.c_str()) &&
        LoadSave::ReadBundleFileAsync(name.c_str(), callback, requestId))
        return;
    callback(nullptr, 0, requestId);
}

char* ReadPageFile(const char* path, uint32_t& length)
{
    length = 0;
    return LoadSave::SaveFileExists(path) ? LoadSave::ReadSaveFile(path, &length)
                                          : LoadSave::ReadBundleFile(path, &length);
}

// One page's file as the worker read it, and its pixels for a prefetch.
struct LoadedPage {
    std::string path;
    char* data = nullptr;  // MemoryManager block
    uint32_t length = 0;
    uint32_t* pixels = nullptr;  // MemoryManager block
    int width = 0, height = 0;
    int imageWidth = 0, imageHeight = 0;
};

// Reads a page without the lock, so that the main thread is not held up by
// the files: its image size from the header, and its pixels for a prefetch.
void ReadPage(LoadedPage& page, bool decode)
{
    page.data = ReadPageFile(page.path.c_str(), page.length);
    if (!page.data || page.length == 0) return;
    const ImageFileFormat kind = IdentifyImageFile(page.data, page.length);
    const auto* bytes = reinterpret_cast<const uint8_t*>(page.data);
    if (!ReadImageHeader(kind, bytes, page.length, page.imageWidth, page.imageHeight)) page.imageWidth = 0;
    if (!decode || (kind != ImageFileFormat::PNG && kind != ImageFileFormat::QOIF && kind != ImageFileFormat::GIF &&
                    kind != ImageFileFormat::JPEG))
        return;
    int width = 0, height = 0;
    uint32_t* pixels = DecodeImageOnThisThread(kind, bytes, page.length, width, height);
    if (pixels && (width <= 0 || height <= 0)) MemoryManager::Free(pixels), pixels = nullptr;
    if (pixels) page.pixels = pixels, page.width = width, page.height = height;
}

// The request's recorded pages with their files (lock held). As when read
// at once, an image's own size is its page's, so the regions' UVs follow it
// before any attachment takes them.
void StorePages(SSpriteLoadRequest* r, CSkeletonSprite* skeleton, std::vector<LoadedPage>& pages)
{
    for (size_t i = 0; i < pages.size(); ++i) {
        LoadedPage& loaded = pages[i];
        if (!loaded.data || loaded.length == 0) {
            MemoryManager::Free(loaded.data);
            MemoryManager::Free(loaded.pixels);
            continue;
        }
        SSpriteLoadRequest::Page& page = r->pages[i];
        page.fileData = reinterpret_cast<uint8_t*>(loaded.data);
        page.fileLength = int32_t(loaded.length);
        page.pixels = loaded.pixels;
        page.width = loaded.width, page.height = loaded.height;
        auto* atlasPage = static_cast<spAtlasPage*>(page.page);
        if (!atlasPage || loaded.imageWidth <= 0 || loaded.imageHeight <= 0) continue;
        atlasPage->width = loaded.imageWidth, atlasPage->height = loaded.imageHeight;
        for (spAtlasRegion* region : skeleton->m_atlas->regions)
            if (region->page == atlasPage) spAtlasRegion_updateUVs(region);
    }
}

void FreeTexts(SSpriteLoadRequest* r)
{
    MemoryManager::Free(r->atlasText);
    MemoryManager::Free(r->jsonText);
    r->atlasText = r->jsonText = nullptr;
    r->atlasLength = r->jsonLength = 0;
}

bool QueueCheck(int64_t requestId);

// Parses the skeleton once both reads have reported; queues itself again
// while any is out. The atlas comes first, recording its pages in the
// request; the pages are read without the lock; then the skeleton data.
// The lock is held whenever the request or its skeleton is touched, and the
// request is looked for again after the reads.
void SkeletonLoadCheckCompleteFunc(int64_t requestId)
{
    SkeletonRequestLock lock;
    SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(int(requestId));
    if (!r) return;
    if (r->pendingReads.load() > 0) {
        if (!QueueCheck(requestId)) r->state.store(13);
        return;
    }
    auto* skeleton = static_cast<CSkeletonSprite*>(r->skeleton);
    if (!r->atlasText || !r->jsonText || !skeleton) {
        FreeTexts(r);
        r->state.store(r->atlasText && r->jsonText ? 12 : 13);
        return;
    }
    skeleton->m_atlas = spAtlas_create(r->atlasText, r->atlasLength, r->directory ? r->directory : "", r);
    if (!skeleton->m_atlas) {
        DebugConsoleOutput("Error: %s\n", "the atlas text holds no page");
        FreeTexts(r);
        r->state.store(13);
        return;
    }
    std::vector<LoadedPage> pages(size_t(r->pageCount.load(std::memory_order_acquire)));
    for (size_t i = 0; i < pages.size(); ++i) pages[i].path = r->pages[i].path ? r->pages[i].path : "";
    const bool decode = r->prefetch;
    lock.Release();
    for (LoadedPage& page : pages) ReadPage(page, decode);

    SkeletonRequestLock again;
    r = g_TextureLoadManager.GetSpriteLoadRequest(int(requestId));
    if (!r || r->skeleton != skeleton) {
        for (LoadedPage& page : pages) MemoryManager::Free(page.data), MemoryManager::Free(page.pixels);
        return;
    }
    StorePages(r, skeleton, pages);
    skeleton->m_json = spSkeletonJson_create(skeleton->m_atlas);
    skeleton->m_data = spSkeletonJson_readSkeletonDataWithLength(skeleton->m_json, r->jsonText, r->jsonLength);
    if (!skeleton->m_data) DebugConsoleOutput("Error: %s\n", skeleton->m_json->error.c_str());
    FreeTexts(r);
    r->state.store(skeleton->m_data ? 6 : 13);
}

// Runs the check on a worker; without a job manager (or when it cannot
// queue) the reads have all reported, so it runs here.
bool QueueCheck(int64_t requestId)
{
    if (g_pJobManager &&
        g_pJobManager->AddNewJob(SkeletonLoadCheckCompleteFunc, nullptr, requestId, -1, nullptr, 0, false) >= 0)
        return true;
    return false;
}

}  // namespace

void Skeleton_RecordAsyncPage(spAtlasPage* page, const char* path)
{
    auto* r = static_cast<SSpriteLoadRequest*>(page->atlas->rendererObject);
    SkeletonRequestLock lock;
    const int32_t index = r->pageCount.load();
    if (index >= r->pageCapacity) {
        const int32_t capacity = r->pageCapacity ? r->pageCapacity * 2 : 4;
        auto* grown = new SSpriteLoadRequest::Page[size_t(capacity)];
        for (int32_t i = 0; i < index; ++i) grown[i] = r->pages[i];
        delete[] r->pages;
        r->pages = grown;
        r->pageCapacity = capacity;
    }
    r->pages[index].path = strdup(path);
    r->pages[index].page = page;
    r->pageCount.store(index + 1, std::memory_order_release);
}

bool CSkeletonSprite::LoadFromFileAsync(const char* baseName, const char* directory, int requestId)
{
    const std::string dir = directory ? directory : "";
    const std::string stem = dir + (baseName ? baseName : "");
    {
        SkeletonRequestLock lock;
        SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(requestId);
        if (!r) return false;
        std::free(r->directory);
        r->directory = strdup(dir.c_str());
        r->pendingReads.store(2);
        // The request holds the skeleton before any job can look for it.
        if (!r->skeleton) {
            r->skeleton = this;
            r->freeSkeleton = [](void* s) { delete static_cast<CSkeletonSprite*>(s); };
        }
    }
    ReadSkeletonFile(stem + ".atlas", requestId, &SkeletonLoadAtlasFileFunc);
    ReadSkeletonFile(stem + ".json", requestId, &SkeletonLoadJSONFileFunc);
    if (!QueueCheck(requestId)) SkeletonLoadCheckCompleteFunc(requestId);
    return true;
}

int CSkeletonSprite::FixupTexturesFromAsyncRequest(int requestId)
{
    SkeletonRequestLock lock;
    SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(requestId);
    if (!r || r->skeleton != this || !m_atlas || m_atlas->rendererObject != r) return 0;
    const int32_t count = r->pageCount.load(std::memory_order_acquire);
    for (int32_t i = 0; i < count; ++i) {
        SSpriteLoadRequest::Page& recorded = r->pages[i];
        auto* page = static_cast<spAtlasPage*>(recorded.page);
        if (!page || !recorded.fileData) continue;
        // The texture takes the file's bytes over.
        const int id = GR_Texture_Create_From_File(recorded.fileData, uint32_t(recorded.fileLength), true);
        recorded.fileData = nullptr;
        recorded.fileLength = 0;
        auto* texture = new SkeletonPageTexture;
        texture->textureId = id;
        page->rendererObject = texture;
        if (r->prefetch && recorded.pixels) {
            const RTexture* slot = GR_Texture_Get_NoLoad(id);
            if (slot && slot->texture)
                Graphics::PrefetchTextureWithData(slot->texture, reinterpret_cast<const uint8_t*>(recorded.pixels),
                                                  recorded.width, recorded.height);
        }
        MemoryManager::Free(recorded.pixels);
        recorded.pixels = nullptr;
    }
    m_atlas->rendererObject = nullptr;
    return 1;
}
