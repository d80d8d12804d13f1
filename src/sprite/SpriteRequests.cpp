// Sprites loaded in the background: the file is read (the bundle through
// its asynchronous reader), decoded on a job worker, cut into frames whose
// page entries hug their visible pixels, and handed to the sprite on the
// main thread when the texture-load manager reaches the request.
#include "sprite/SpriteRequests.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/PageEntry.h"
#include "gfx/ImageDecode.h"
#include "gfx/TextureGroup.h"
#include "gfx/TextureImages.h"
#include "gfx/TexturePage.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"

namespace {

struct Lock {
    Lock() { g_TextureLoadManager.mutex->Lock(); }
    ~Lock() { g_TextureLoadManager.mutex->Unlock(); }
};

// A decode in flight holds the file bytes itself, so that a request
// dropped meanwhile (game end) does not take them from under the worker.
struct SpriteDecodeJob {
    int32_t requestId;
    uint8_t* data;
    int32_t length;
};

// One frame's entry: the smallest rectangle holding every pixel of columns
// [left, left + w) whose alpha is not 0. A frame with none gets an empty
// entry at its corner and leaves `found` false.
QXTPageEntry FrameEntry(const uint32_t* pixels, int width, int height, int left, int w, bool& found, int& right,
                        int& top, int& bottom)
{
    int minX = INT_MAX, maxX = -1, minY = INT_MAX, maxY = -1;
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = pixels + size_t(y) * size_t(width) + size_t(left);
        for (int x = 0; x < w; ++x) {
            if ((row[x] >> 24) == 0) continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    QXTPageEntry e{};
    e.ow = int16_t(w), e.oh = int16_t(height), e.tp = -1;
    found = maxX >= 0;
    if (!found) {
        e.x = int16_t(left);
        return e;
    }
    e.x = int16_t(left + minX), e.y = int16_t(minY);
    e.w = e.CropWidth = int16_t(maxX - minX + 1);
    e.h = e.CropHeight = int16_t(maxY - minY + 1);
    e.XOffset = int16_t(minX), e.YOffset = int16_t(minY);
    right = maxX, top = minY, bottom = maxY;
    return e;
}

void DecodeDone(void* decoded, int width, int height, uint64_t user)
{
    auto* job = reinterpret_cast<SpriteDecodeJob*>(user);
    auto* pixels = static_cast<uint32_t*>(decoded);
    int frames = 1;
    {
        Lock lock;
        SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(job->requestId);
        if (!r) {
            MemoryManager::Free(job->data);
            MemoryManager::Free(pixels);
            delete job;
            return;
        }
        frames = std::max(1, r->frames);
    }
    // A frame must be at least one column wide and fit a page entry.
    const int w = pixels && width > 0 ? width / frames : 0;
    QXTPageEntry* entries = nullptr;
    float box[4] = {0, 0, 0, 0};
    if (w >= 1 && w <= kMaxPageEntrySize && height >= 1 && height <= kMaxPageEntrySize && width <= kMaxPageEntrySize) {
        entries = new QXTPageEntry[size_t(frames)];
        int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
        for (int i = 0; i < frames; ++i) {
            bool found = false;
            int r = 0, t = 0, b = 0;
            entries[i] = FrameEntry(pixels, width, height, i * w, w, found, r, t, b);
            if (!found) continue;
            left = std::min(left, int(entries[i].XOffset)), right = std::max(right, r);
            top = std::min(top, t), bottom = std::max(bottom, b);
        }
        // Nothing visible anywhere: the whole frame is the box.
        if (right < 0) left = 0, right = w - 1, top = 0, bottom = height - 1;
        box[0] = float(left), box[1] = float(top), box[2] = float(right), box[3] = float(bottom);
    }
    Lock lock;
    SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(job->requestId);
    if (!r) {
        MemoryManager::Free(job->data);
        MemoryManager::Free(pixels);
        delete[] entries;
        delete job;
        return;
    }
    r->fileData = job->data;
    r->fileLength = job->length;
    delete job;
    if (!entries) {
        MemoryManager::Free(pixels);
        r->state.store(14);
        return;
    }
    delete[] r->entries;
    r->entries = entries;
    r->boxLeft = box[0], r->boxTop = box[1], r->boxRight = box[2], r->boxBottom = box[3];
    r->width = width, r->height = height;
    if (r->prefetch) {
        MemoryManager::Free(r->pixels);
        r->pixels = pixels;
    } else {
        MemoryManager::Free(pixels);
    }
    r->state.store(6);
}

// Starts the decode of the request's bytes by their first word; state 14
// when the format is unknown or the decoder cannot start. Lock held.
void KickOffDecompression(SSpriteLoadRequest* r)
{
    const ImageFileFormat kind = IdentifyImageFile(r->fileData, uint32_t(r->fileLength));
    const char* name = kind == ImageFileFormat::QOIF ? "QIOF"
                       : kind == ImageFileFormat::GIF ? "GIF"
                       : kind == ImageFileFormat::PNG ? "PNG"
                       : kind == ImageFileFormat::JPEG ? "JPEG"
                                                       : nullptr;
    if (!name) {
        r->state.store(14);
        return;
    }
    auto* job = new SpriteDecodeJob{r->id, r->fileData, r->fileLength};
    r->fileData = nullptr;
    r->fileLength = 0;
    r->state.store(5);
    if (DecodeImageAsync(kind, job->data, uint32_t(job->length), &DecodeDone, reinterpret_cast<uint64_t>(job)))
        return;
    r->fileData = job->data;
    r->fileLength = job->length;
    delete job;
    DebugConsoleOutput("sprite_add_ext() - couldn't decompress %s\n", name);
    r->state.store(14);
}

} // namespace

void SpriteAddAsyncLoadFunc(const char* data, int length, long requestId)
{
    Lock lock;
    SSpriteLoadRequest* r = g_TextureLoadManager.GetSpriteLoadRequest(int32_t(requestId));
    if (!r || !data || length <= 0) {
        MemoryManager::Free(const_cast<char*>(data));
        if (r) r->state.store(13);
        return;
    }
    MemoryManager::Free(r->fileData);
    r->fileData = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    r->fileLength = length;
    KickOffDecompression(r);
}

bool CSprite::LoadFromFileAsync(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch,
                                bool fromBundle)
{
    if (!g_TextureLoadManager.initialised) TextureLoadManager_Create();
    auto* r = new SSpriteLoadRequest(name, m_index, frames, xOrigin, yOrigin, prefetch);
    r->httpStatus = 0;  // a local file: no HTTP status to report
    g_TextureLoadManager.AddSpriteLoadRequest(r);
    const long id = r->id;
    const TextureLoadHooks& hooks = TextureLoad_GetHooks();
    if (fromBundle) {
        if (!hooks.readBundleFileAsync || !hooks.readBundleFileAsync(name, &SpriteAddAsyncLoadFunc, id))
            SpriteAddAsyncLoadFunc(nullptr, 0, id);
        return true;
    }
    uint32_t length = 0;
    char* data = hooks.readSaveFile ? hooks.readSaveFile(name, &length) : nullptr;
    SpriteAddAsyncLoadFunc(data, int(length), id);
    return true;
}

bool CSprite::SetupFromRequest(SSpriteLoadRequest* r)
{
    if (r && r->skeleton) {
        auto* skeleton = static_cast<CSkeletonSprite*>(r->skeleton);
        skeleton->FixupTexturesFromAsyncRequest(r->id);
        if (!skeleton->HasData()) return false;
        const int32_t index = m_index;
        const char* name = m_name;
        Clear();
        m_index = index, m_name = name;
        TakeSkeleton(skeleton);
        r->skeleton = nullptr;
        return true;
    }
    const int frames = r ? r->frames : 0;
    if (frames < 1 || !r->entries || !r->fileData || r->fileLength <= 0 || r->width < frames) return false;
    // The table's index and name belong to the slot, not to the image.
    const int32_t index = m_index;
    const char* name = m_name;
    Clear();
    m_index = index, m_name = name;
    m_transparent = false;
    m_smooth = false;
    m_numFrames = frames;
    m_width = r->width / frames;
    m_height = r->height;
    m_bboxMode = BBOX_AUTOMATIC;
    m_preload = true;
    m_collisionKind = COLLISION_BBOX;
    m_xOrigin = r->xOrigin, m_yOrigin = r->yOrigin;
    // The texture takes the file's bytes over; the request lets go of them.
    const int texture = GR_Texture_Create_From_File(r->fileData, uint32_t(r->fileLength), true);
    r->fileData = nullptr;
    r->fileLength = 0;
    m_textures = new int32_t[1]{texture};
    m_numTextures = 1;
    if (r->pixels) {
        const RTexture* slot = GR_Texture_Get_NoLoad(texture);
        if (r->prefetch && slot && slot->texture)
            Graphics::PrefetchTextureWithData(slot->texture, reinterpret_cast<const uint8_t*>(r->pixels), r->width,
                                              r->height);
        MemoryManager::Free(r->pixels);
        r->pixels = nullptr;
    }
    m_pageEntries = new QXTPageEntry*[size_t(frames)];
    for (int i = 0; i < frames; ++i) {
        m_pageEntries[i] = new QXTPageEntry(r->entries[i]);
        m_pageEntries[i]->tp = int16_t(texture);
    }
    m_numLocalPageEntries = frames;
    m_ownsPageEntries = true;
    ComputeCullRadius();
    m_bbox = {r->boxLeft, r->boxTop, r->boxRight, r->boxBottom};
    return true;
}
