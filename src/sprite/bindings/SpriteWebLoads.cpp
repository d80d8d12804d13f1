/*
 * Starts HTTP GETs for sprite images and fills the sprite's slot when the response comes. Each
 * request carries a small heap record that its cleanup function deletes. The records hold a slot
 * index or a request id, not a pointer, so the callbacks look the target up again and cope with
 * one that has gone. The plain path decodes inside the callback, while the background path hands a
 * copy of the bytes to the texture-load manager under its mutex. A slot or load request must exist
 * before its GET is issued, because the record refers to it.
 */
#include "sprite/bindings/SpriteWebLoads.h"

#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/Mutex.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/HttpSettings.h"
#include "gfx/TextureGroup.h"
#include "net/HttpRequests.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteFiles.h"
#include "sprite/SpritePlaceholder.h"
#include "sprite/SpriteRequests.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"

namespace {

// Returned by the plain callbacks as the event number. The background callback returns -1 instead.
constexpr int kImageLoadEvent = 60;

// What a web image is loaded with once it arrives.
struct SpriteWebRequest {
    int32_t sprite;
    int32_t frames;
    int32_t xOrigin;
    int32_t yOrigin;
    uint32_t flags;  // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};

// Masks for bits 0 to 2 of SpriteWebRequest::flags: a precise and smooth sprite has 1 | 4 = 5.
enum : uint32_t { kPrecise = 1, kRemoveBackground = 2, kSmooth = 4 };

// The caller passes the record on to HTTP_Get, and ASYNCFunc_SpriteCleanup deletes it. The values
// are given in the order of the struct's fields, so reordering those fields means changing this
// line too.
SpriteWebRequest* MakeRequest(int32_t index, const SpriteFileLoad& load)
{
    return new SpriteWebRequest{index, load.frames, load.xOrigin, load.yOrigin,
                                (load.precise ? kPrecise : 0u) | (load.removeBackground ? kRemoveBackground : 0u) |
                                    (load.smooth ? kSmooth : 0u)};
}

// The cast must name the type MakeRequest allocated, as m_pUserData is untyped. Clearing the
// pointer makes a second call harmless, since deleting null does nothing.
void ASYNCFunc_SpriteCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<SpriteWebRequest*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

int ASYNCFunc_SpriteAdd(HTTP_REQ_CONTEXT* record, void* user, int* map)
{
    const auto* request = static_cast<const SpriteWebRequest*>(user);
    const int32_t length = HttpResponseBytes(record);
    // A failed transfer holds its failure's description, not an image.
    const bool hasData = length > 0 && record->m_result;
    *map = CreateDsMap(4, "filename", 0.0, record->m_pURL ? record->m_pURL : "", "id", double(request->sprite),
                       nullptr, "http_status", double(record->m_status), nullptr, "status", hasData ? 0.0 : -1.0,
                       nullptr);
    CSprite* sprite = Sprite_Data(request->sprite);
    // The map is built before this check, so the event is still reported when the sprite was
    // deleted during the transfer.
    if (!sprite) return kImageLoadEvent;
    // The map's "status" tells only whether bytes came. A 404 whose error page was received in
    // full gives "status" 0 with "http_status" 404, and its bytes are not decoded here.
    if (record->m_status == 200 && hasData) {
        const bool removeBackground = request->flags & kRemoveBackground;
        if (!sprite->LoadFromBuffer(record->m_pBuffer, uint32_t(length), request->frames, request->flags & kPrecise,
                                    removeBackground, request->flags & kSmooth, request->xOrigin, request->yOrigin,
                                    !removeBackground))
            DebugConsoleOutput("Failed to decode data in Sprite_Add %s\n", record->m_pURL ? record->m_pURL : "");
    }
    // Reached after a skipped or failed decode as well, so the slot keeps its index and name and
    // its users are marked in each case.
    sprite->m_index = request->sprite;
    sprite->m_name = g_SpriteNames[request->sprite];
    MarkSpriteUsers(request->sprite);
    return kImageLoadEvent;
}

int ASYNCFunc_SpriteAddOrCreatePlaceholder(HTTP_REQ_CONTEXT* record, void* user, int* map)
{
    // Only the HTTP status decides. A 200 with an empty body takes the normal path, so it gets an
    // event map with "status" -1 and no placeholder.
    if (record->m_status == 200) return ASYNCFunc_SpriteAdd(record, user, map);
    const auto* request = static_cast<const SpriteWebRequest*>(user);
    Sprite_CreatePlaceholder(request->sprite);
    MarkSpriteUsers(request->sprite);
    return kImageLoadEvent;
}

// Holds the load manager's mutex for a scope, so every return in ASYNCFunc_SpriteAddAsync unlocks
// it. Copying is disabled because a copy would unlock a second time.
class TextureLoadLock {
public:
    TextureLoadLock() { g_TextureLoadManager.mutex->Lock(); }
    ~TextureLoadLock() { g_TextureLoadManager.mutex->Unlock(); }
    TextureLoadLock(const TextureLoadLock&) = delete;
    TextureLoadLock& operator=(const TextureLoadLock&) = delete;
};

// The background path stores a plain int32_t, so it needs its own cleanup with the matching cast.
void ASYNCFunc_SpriteAddAsyncCleanup(HTTP_REQ_CONTEXT* record)
{
    delete static_cast<int32_t*>(record->m_pUserData);
    record->m_pUserData = nullptr;
}

int ASYNCFunc_SpriteAddAsync(HTTP_REQ_CONTEXT* record, void* user, int*)
{
    const int32_t id = *static_cast<const int32_t*>(user);
    TextureLoadLock lock;
    // Looked up by id while the lock is held, as the request may have been removed since the GET
    // was issued. In that case there is nothing left to report to.
    SSpriteLoadRequest* request = g_TextureLoadManager.GetSpriteLoadRequest(id);
    if (!request) return -1;
    const int32_t length = HttpResponseBytes(record);
    if (record->m_status == 200 && record->m_result && length > 0 && Sprite_Data(request->sprite)) {
        // SpriteAddAsyncLoadFunc takes the block over, so it gets its own copy and not the
        // record's buffer.
        auto* bytes = static_cast<char*>(MemoryManager::_Alloc(uint64_t(length), __FILE__, __LINE__, false));
        if (bytes) {
            std::memcpy(bytes, record->m_pBuffer, size_t(length));
            // The request takes the bytes and decoding starts.
            SpriteAddAsyncLoadFunc(bytes, length, id);
            return -1;
        }
    }
    // Reached when any check above fails or the allocation does, so the status stored here can
    // even be 200. It is written before the state, so that a thread that sees the new state also
    // finds the status.
    request->httpStatus = record->m_status;
    request->state.store(13);
    return -1;
}

} // namespace

int32_t Sprite_AddFromWeb(const char* url, const SpriteFileLoad& load, bool placeholder)
{
    const int32_t index = Sprite_AddEmpty(nullptr);
    // The placeholder flag only selects the callback. The record and its cleanup are the same for
    // both.
    LoadSave::HTTP_Get(url, placeholder ? ASYNCFunc_SpriteAddOrCreatePlaceholder : ASYNCFunc_SpriteAdd,
                       ASYNCFunc_SpriteCleanup, MakeRequest(index, load), HttpConnectTimeout());
    return index;
}

// The index is not checked here. The callback looks it up when the response arrives, and until
// then the existing sprite is left as it is.
void Sprite_ReplaceFromWeb(int32_t index, const char* url, const SpriteFileLoad& load)
{
    LoadSave::HTTP_Get(url, ASYNCFunc_SpriteAdd, ASYNCFunc_SpriteCleanup, MakeRequest(index, load),
                       HttpConnectTimeout());
}

int32_t Sprite_AddAsyncFromWeb(const char* url, int frames, int xOrigin, int yOrigin, bool prefetch)
{
    // Zero and negative frame counts become 1.
    frames = frames < 1 ? 1 : frames;
    const int32_t index = Sprite_AddEmpty(nullptr);
    // The manager is created on first use and must exist before a request is added to it.
    if (!g_TextureLoadManager.initialised) TextureLoadManager_Create();
    auto* request = new SSpriteLoadRequest(url, index, frames, xOrigin, yOrigin, prefetch);
    // Added before the GET starts, because the callback finds the request by its id and gives up
    // when there is none.
    g_TextureLoadManager.AddSpriteLoadRequest(request);
    LoadSave::HTTP_Get(url, ASYNCFunc_SpriteAddAsync, ASYNCFunc_SpriteAddAsyncCleanup, new int32_t(request->id),
                       HttpConnectTimeout());
    return index;
}
