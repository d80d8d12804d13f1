// The load manager: texture, group and sprite requests, each advanced one
// step per frame (or run to the end at once when not asynchronous). File
// reads come through the runner's hooks; decodes run on the job manager.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/PageEntry.h"
#include "data/Buffer.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "gfx/TextureGroup.h"
#include "gfx/TextureImages.h"
#include "gfx/TexturePage.h"
#include "gfx/VertexBatch.h"

// Its mutex is null until Init, so nothing that takes the lock may run before that.
TextureLoadManager g_TextureLoadManager;

void TextureGroups_Free();

namespace {

// Empty until TextureLoad_SetHooks, which is why each hook is tested for null before it is called
// here.
TextureLoadHooks g_hooks{};
// Each kind of request has its own numbering, so the same id can stand for a texture, a group and
// a sprite request at once.
int32_t g_nextTextureRequest = 0, g_nextGroupRequest = 0, g_nextSpriteRequest = 0;

int32_t NextId(int32_t& counter)
{
    const int32_t id = counter++;
    if (counter < 0) counter = 0;
    return id;
}

// Holds the manager's mutex for a scope. The per-frame passes keep it for the whole walk, so a
// callback arriving on another thread waits until the pass is over.
struct Lock {
    Lock() { g_TextureLoadManager.mutex->Lock(); }
    ~Lock() { g_TextureLoadManager.mutex->Unlock(); }
};

template <class R>
void Append(R*& head, R*& tail, int32_t& count, R* r)
{
    // With an empty list the head takes the new request; otherwise the old tail links to it.
    // Requests are therefore processed in the order they were added.
    r->prev = tail, r->next = nullptr;
    (tail ? tail->next : head) = r;
    tail = r;
    ++count;
}

template <class R>
void Remove(R*& head, R*& tail, int32_t& count, R* r)
{
    (r->prev ? r->prev->next : head) = r->next;
    (r->next ? r->next->prev : tail) = r->prev;
    // The request is only unlinked, not freed, and its own links keep their old values, so a walk
    // must have saved the next pointer if the request is then deleted.
    --count;
}

STextureLoadRequest* FindTexture(int32_t id)
{
    // Both callbacks call this with the lock held, and must keep it while they use the result.
    for (STextureLoadRequest* r = g_TextureLoadManager.texHead; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

void FreeData(STextureLoadRequest* r)
{
    // The exchange empties the field as it takes the pointer, so calling this again cannot free
    // the same block twice.
    MemoryManager::Free(const_cast<uint8_t*>(r->fileData.exchange(nullptr)));
    r->fileLength = 0;
    MemoryManager::Free(r->pixels.exchange(nullptr));
}

void DeleteRequest(STextureLoadRequest* r)
{
    // The request must already be off the list, or never have joined it. The data blocks belong to
    // MemoryManager, while the name came from strdup and goes back through free.
    FreeData(r);
    std::free(r->fileName);
    delete r;
}

// Bundle read finished (any thread).
void TextureLoadRequestAsyncFunc(const char* data, int length, long requestId)
{
    // The callback gets an id instead of a pointer because the request may be gone by now; the
    // bytes then have no owner and are freed here.
    Lock lock;
    STextureLoadRequest* r = FindTexture(static_cast<int32_t>(requestId));
    if (!r) {
        MemoryManager::Free(const_cast<char*>(data));
        return;
    }
    if (data && length > 0) {
        r->fileData.store(reinterpret_cast<const uint8_t*>(data));
        r->fileLength.store(length);
        // State 3 decodes the image on a job first; state 5 makes the texture object directly from
        // the file bytes. The state is stored last, after the data it announces.
        r->state.store(r->prefetch && g_TextureLoadManager.asyncLoad ? 3 : 5);
    } else {
        MemoryManager::Free(const_cast<char*>(data));
        // Only the state is set here; the slot is marked by the next step of the request.
        r->state.store(12);
    }
}

// A decode job: it holds the file data while it runs and hands both back.
struct DecodeJob {
    // An id, so that the result can be dropped if the request was deleted while the decode ran.
    int32_t requestId;
    // Owned by the job while it runs. The request's own pointer is null meanwhile, so deleting the
    // request cannot free bytes the decoder is still reading.
    const uint8_t* data;
    int32_t length;
};

void TextureDecompressAsyncFunc(DecodeJob* job, uint8_t* pixels, int width, int height)
{
    Lock lock;
    STextureLoadRequest* r = FindTexture(job->requestId);
    if (!r) {
        // Without the request nobody else would release either block.
        MemoryManager::Free(const_cast<uint8_t*>(job->data));
        MemoryManager::Free(pixels);
        return;
    }
    // The file bytes go back even when pixels arrived, since state 6 still makes the texture
    // object from them.
    r->fileData.store(job->data);
    r->fileLength.store(job->length);
    if (pixels) {
        r->pixels.store(pixels);
        r->width.store(width);
        r->height.store(height);
        r->state.store(6);
    } else {
        // The returned file data stays with the request and is freed when the request is deleted.
        r->state.store(13);
    }
}

void DecodeDone(void* pixels, int width, int height, uint64_t user)
{
    // The job's address travelled through the decoder as the 64-bit user value. Only the job
    // record is deleted here, as its data has been passed on or freed.
    auto* job = reinterpret_cast<DecodeJob*>(user);
    TextureDecompressAsyncFunc(job, static_cast<uint8_t*>(pixels), width, height);
    delete job;
}

// The file a texture's image is read from; false when it has none.
bool FileName(const RTexture* slot, char* name, size_t size, STextureLoadRequest* r)
{
    // Without a group record the name comes from the page number alone. With one it is built from
    // the group: directory "tex", name "level1", file number 2 and extension ".qxtex" give
    // "tex/level1_2.qxtex".
    const STextureGroupInfo* g = TextureGroupInfo_Get(slot->group);
    int n;
    if (g && g->loadType == 3) {
        int at = -1;
        // Names are stored parallel to the texture ids, so the texture's position gives its file
        // name. If an id is listed twice, the last position counts.
        for (int i = 0; i < g->textureCount; ++i)
            if (g->textures[i] == r->texture) at = i;
        if (at < 0) return false;
        if (g->fileNames && g->fileNames[at]) {
            n = std::snprintf(name, size, "%s", g->fileNames[at]);
        } else {
            return false;
        }
    } else if (g && g->directory && g->directory[0]) {
        n = std::snprintf(name, size, "%s/%s_%d%s", g->directory, g->name, slot->fileNumber, g->extension);
    } else if (g) {
        n = std::snprintf(name, size, "%s_%d%s", g->name, slot->fileNumber, g->extension);
    } else {
        n = std::snprintf(name, size, "texture_%d.qxtex", slot->pageNumber);
    }
    // snprintf returns the length it needed, so a name that was cut short is refused instead of
    // opening a different file. The 260-byte buffer of ReadData allows 259 characters.
    return n > 0 && static_cast<size_t>(n) < size;
}

// The bytes of the buffer a run-time group's texture comes from: a copy
// (the buffer may change or go before the decode ends); null without one.
char* BufferCopy(const RTexture* slot, int texture, uint32_t* length)
{
    const STextureGroupInfo* g = TextureGroupInfo_Get(slot->group);
    if (!g || g->loadType != 3 || !g->buffers) return nullptr;
    for (int i = 0; i < g->textureCount; ++i) {
        const IBuffer* b = g->textures[i] == texture ? g->buffers[i] : nullptr;
        // An entry without usable bytes is passed over, and with no other match the caller goes on
        // to look for a file.
        if (!b || !b->Data() || b->Size() == 0) continue;
        auto* copy = static_cast<char*>(MemoryManager::Alloc(b->Size(), __FILE__, __LINE__, false));
        std::memcpy(copy, b->Data(), b->Size());
        *length = b->Size();
        return copy;
    }
    return nullptr;
}

// Finds the request's data: a run-time group's buffer, else the save area
// at once, else the bundle. Returns the next state.
int ReadData(STextureLoadRequest* r, bool async)
{
    uint32_t fromBuffer = 0;
    if (char* bytes = BufferCopy(r->slot, r->texture, &fromBuffer)) {
        r->fileData.store(reinterpret_cast<uint8_t*>(bytes));
        r->fileLength.store(static_cast<int32_t>(fromBuffer));
        // State 3 is chosen only for an asynchronous prefetch; a synchronous load must not enter
        // it, because it could not wait for the decode job.
        return async && r->prefetch ? 3 : 5;
    }
    char name[260];
    if (!FileName(r->slot, name, sizeof name, r)) return 12;
    r->fileName = strdup(name);
    uint32_t length = 0;
    // A file in the save area takes the place of the one in the bundle. An empty file found there
    // fails the request, because the bundle is tried only when the pointer is null.
    char* data = g_hooks.readSaveFile ? g_hooks.readSaveFile(name, &length) : nullptr;
    if (!data && async && g_hooks.readBundleFileAsync) {
        // Set before the read starts, since the callback replaces it with the outcome.
        r->state.store(2);
        if (!g_hooks.readBundleFileAsync(name, &TextureLoadRequestAsyncFunc, r->id)) return 12;
        // Read back rather than assumed to be 2, because the callback may already have moved the
        // request on. The per-frame pass holds the lock here, so a callback on another thread
        // cannot slip in between this read and the caller's store.
        return r->state.load();
    }
    if (!data && g_hooks.readBundleFile) data = g_hooks.readBundleFile(name, &length);
    if (!data || length == 0) {
        MemoryManager::Free(data);
        return 12;
    }
    r->fileData.store(reinterpret_cast<uint8_t*>(data));
    r->fileLength.store(static_cast<int32_t>(length));
    return async && r->prefetch ? 3 : 5;
}

// The slot takes the object made from the request's data.
void MakeObject(STextureLoadRequest* r)
{
    if (g_TextureDebugLevel != 0)
        DebugConsoleOutput("Loaded texture - %s - %d(%08x)\n", r->fileName ? r->fileName : "", r->fileLength.load(),
                           r->fileLength.load());
    ImageInfo info;
    // The exchange gives the file bytes to the new texture object, so the request no longer frees
    // them.
    Texture* t = Graphics::CreateTextureFromFile(r->fileData.exchange(nullptr), static_cast<uint32_t>(r->fileLength.load()),
                                                 &info, eTextureFormat_A8R8G8B8, false, true);
    r->fileLength = 0;
    RTexture* s = r->slot;
    s->texture = t;
    // From now on OwnObject is true for the slot, which makes other pending requests for the same
    // texture finish without loading it again.
    s->borrowed = 0;
    t->textureId = r->texture;
    // Only a slot with no page number takes its size from the image; a numbered page keeps the
    // size it already has. A width of 256 gives a texel width of 1/256, and the test for 0 avoids
    // a division by zero.
    if (s->pageNumber < 0) {
        s->width = static_cast<int16_t>(info.width), s->height = static_cast<int16_t>(info.height);
        s->textureWidth = s->width, s->textureHeight = s->height;
        s->texelWidth = info.width > 0 ? 1.0f / info.width : 1.0f;
        s->texelHeight = info.height > 0 ? 1.0f / info.height : 1.0f;
    }
    if (s->mipLevels > 0) {
        t->flags |= kTexWantsMips;
        t->mipLevels = s->mipLevels;
    }
}

// A borrowed object does not count as loaded, so the texture's own load still goes ahead while the
// slot shows it.
bool OwnObject(const RTexture* s) { return s && s->texture && !s->borrowed; }

void SpriteEvent(SSpriteLoadRequest* r, int status)
{
    const int map = CreateDsMap(0);
    DsMapAddString(map, "filename", r->fileName ? r->fileName : "");
    // The event's id is the sprite's number, not the request's, and the status is 0 for success or
    // a negative code.
    DsMapAddInt(map, "id", r->sprite);
    DsMapAddInt(map, "http_status", r->httpStatus);
    DsMapAddInt(map, "status", status);
    CreateAsynEventWithDSMap(map, 60);
}

} // namespace

const TextureLoadHooks& TextureLoad_GetHooks() { return g_hooks; }

void TextureLoad_SetHooks(const TextureLoadHooks& hooks)
{
    g_hooks = hooks;
    // This hook is also passed on by itself, as nothing in this file calls it.
    TextureLoad_SetSpriteTextureHook(hooks.spriteFirstTexture);
}

SSpriteLoadRequest::SSpriteLoadRequest(const char* name, int s, int f, int xo, int yo, bool fetch)
    : sprite(s), frames(f < 0 ? 0 : f), xOrigin(xo), yOrigin(yo), prefetch(fetch),
      fileName(name ? strdup(name) : nullptr)
{
}

SSpriteLoadRequest::~SSpriteLoadRequest()
{
    std::free(fileName);
    // Once handed over, the file data is left alone, because the sprite was set up from it.
    if (!handedOver) MemoryManager::Free(fileData);
    MemoryManager::Free(pixels);
    delete[] entries;
    if (skeleton && freeSkeleton) freeSkeleton(skeleton);
    std::free(directory);
    MemoryManager::Free(atlasText);
    MemoryManager::Free(jsonText);
    // Only pages up to the published count are released. Each page's blocks must go before the
    // array that holds their pointers.
    for (int32_t i = 0; i < pageCount.load(); ++i) {
        std::free(pages[i].path);
        MemoryManager::Free(pages[i].fileData);
        MemoryManager::Free(pages[i].pixels);
    }
    delete[] pages;
}

void TextureLoadManager::Init()
{
    // The mutex is made once, so a repeated Init keeps the one that may already be in use.
    if (!mutex) mutex = new Mutex("TextureLoadMutex");
    Texture_SetResidencyHook(TextureGroup_NoteResidency);
    initialised = 1;
}

void TextureLoadManager::Process()
{
    if (!initialised) return;
    // Groups come last so that a group sees the textures that finished in this same call.
    ProcessTextureLoadRequests();
    ProcessSpriteLoadRequests();
    ProcessTextureGroupLoadRequests();
}

void TextureLoadManager::ProcessTextureLoadRequests()
{
    Lock lock;
    for (STextureLoadRequest* r = texHead; r;) {
        // Saved first, because the request may be deleted before the walk moves on.
        STextureLoadRequest* next = r->next;
        ProcessTextureLoadRequest(r, true);
        // 10 is the final state of a texture request, while a sprite request ends at 11 and a
        // group request at 4.
        if (r->state.load() == 10) {
            Remove(texHead, texTail, texCount, r);
            DeleteRequest(r);
        }
        r = next;
    }
}

void TextureLoadManager::ProcessSpriteLoadRequests()
{
    Lock lock;
    for (SSpriteLoadRequest* r = spriteHead; r;) {
        SSpriteLoadRequest* next = r->next;
        ProcessSpriteLoadRequest(r, true);
        if (r->state.load() == 11) {
            // Removing the request here, in the pass that owns the walk, keeps the step function
            // free of list changes after state 0.
            Remove(spriteHead, spriteTail, spriteCount, r);
            delete r;
        }
        r = next;
    }
}

void TextureLoadManager::ProcessTextureGroupLoadRequests()
{
    Lock lock;
    for (STextureGroupLoadRequest* r = groupHead; r;) {
        STextureGroupLoadRequest* next = r->next;
        ProcessTextureGroupLoadRequest(r, true);
        // A failed or cancelled group also ends in state 4, so it leaves the list the same way as
        // a loaded one.
        if (r->state == 4) {
            Remove(groupHead, groupTail, groupCount, r);
            delete r;
        }
        r = next;
    }
}

bool TextureLoadManager::ProcessTextureLoadRequest(STextureLoadRequest* r, bool async)
{
    // An asynchronous prefetch from the bundle, for a kind numbered 1 to 4, goes 0, 1, 2, 3, 4, 6,
    // 8, 10. A synchronous prefetch goes 0, 1, 5, 7, 8, 10 inside one call. States 9 and 11 to 14
    // are the cancelled and failed ends, and they also lead to 10.
    bool result = true;
    for (;;) {
        const int state = r->state.load();
        int nextState = state;
        RTexture* s = r->slot;
        switch (state) {
        case 0:
            // Looks the slot up without starting a load, which would come back into this manager.
            r->slot = GR_Texture_Get_NoLoad(r->texture);
            nextState = r->slot ? 1 : 11;
            if (async) {
                Lock lock;
                // This is the only place a texture request joins the list, and only when
                // asynchronous; a synchronous one stays the caller's to delete.
                Append(texHead, texTail, texCount, r);
                r->state.store(nextState);
                return true;
            }
            break;
        case 1:
            // The same order is used in the later states: cancelled, no slot, already loaded by
            // someone else, then the real work.
            if (r->cancel) nextState = 9;
            else if (!s) nextState = 11;
            else if (OwnObject(s)) nextState = r->prefetch ? 7 : 8;
            else {
                nextState = ReadData(r, async);
                if (nextState == 12) s->loadFailed = -1;
            }
            break;
        case 2:
        // A cancel is not acted on while a read or decode is out; it takes effect in the first
        // step after the callback.
        case 4: return true;  // waiting for a callback
        case 3:
            // Nothing will use the bytes after a cancel, so they go now instead of with the
            // request.
            if (r->cancel) FreeData(r), nextState = 9;
            else if (!s) nextState = 11;
            else if (OwnObject(s)) FreeData(r), nextState = r->prefetch ? 7 : 8;
            else if (!r->fileData.load() || r->fileLength.load() == 0) s->loadFailed = -1, nextState = 12;
            else {
                const ImageFileFormat kind =
                    IdentifyImageFile(r->fileData.load(), static_cast<uint32_t>(r->fileLength.load()));
                r->imageKind = kind == ImageFileFormat::ASTC ? 5 : int(kind) >= 1 && int(kind) <= 4 ? int(kind) : -1;
                // The default for kinds without a job decode, and for a job that cannot start.
                nextState = 5;
                if (r->imageKind >= 1 && r->imageKind <= 4) {
                    // The job holds the file data while it decodes and hands it back.
                    auto* job = new DecodeJob{r->id, r->fileData.exchange(nullptr), r->fileLength.exchange(0)};
                    // Set before the job starts, and followed by a direct return, so that the
                    // store at the end of the loop cannot overwrite the state set by the callback.
                    r->state.store(4);
                    if (DecodeImageAsync(kind, job->data, static_cast<uint32_t>(job->length), &DecodeDone,
                                         reinterpret_cast<uint64_t>(job)))
                        return true;
                    // The decode did not start, so the bytes go back to the request and state 5
                    // makes the object without decoded pixels.
                    r->fileData.store(job->data);
                    r->fileLength.store(job->length);
                    delete job;
                }
            }
            break;
        case 5:
        case 6:
            if (r->cancel) FreeData(r), nextState = 9;
            else if (!s) nextState = 11;
            else if (OwnObject(s)) FreeData(r), nextState = state == 5 && r->prefetch ? 7 : 8;
            else if (!r->fileData.load() || r->fileLength.load() == 0) s->loadFailed = -1, nextState = 12;
            else {
                MakeObject(r);
                if (state == 6) {
                    // The pixels are only lent to the upload and are freed straight after it.
                    // State 7 is skipped, as the texture has then been prefetched already.
                    uint8_t* pixels = r->pixels.exchange(nullptr);
                    Graphics::PrefetchTextureWithData(s->texture, pixels, r->width.load(), r->height.load());
                    MemoryManager::Free(pixels);
                    nextState = 8;
                } else {
                    // A prefetch gets a step of its own, which puts the upload in a later frame
                    // when asynchronous.
                    nextState = r->prefetch ? 7 : 8;
                }
            }
            break;
        case 7:
            if (r->cancel) nextState = 9;
            else {
                // Tested again because the slot may have lost its object since the previous step.
                if (OwnObject(s)) Graphics::PrefetchTexture(s->texture);
                nextState = 8;
            }
            break;
        case 8:
        case 9:
        case 11:
        case 12:
        case 13:
        case 14:
            // A read that failed on a worker marks the slot here.
            if (s && state == 12) s->loadFailed = -1;
            if (s) TextureGroupInfo_RefreshTextureState(s->group);
            // A cancelled request counts as a success; only the failed ends give false.
            result = state == 8 || state == 9;
            nextState = 10;
            break;
        default: return result;
        }
        r->state.store(nextState);
        // Asynchronous requests do one step per call, while synchronous ones loop until state 10.
        if (async || nextState == 10) return result;
    }
}

bool TextureLoadManager::ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool async)
{
    for (;;) {
        // Looked up again on every step, since the group may be deleted while its request is
        // pending.
        STextureGroupInfo* g = TextureGroupInfo_Get(r->group);
        switch (r->state) {
        case 0:
            if (!g) {
                r->state = 5;
            } else {
                for (int i = 0; i < g->textureCount; ++i) {
                    const int id = g->textures[i];
                    // Ids outside the texture table are skipped without failing the group.
                    if (id < 0 || id >= GR_Texture_Count()) continue;
                    auto* t = new STextureLoadRequest;
                    t->id = NextId(g_nextTextureRequest);
                    t->texture = id;
                    t->prefetch = r->prefetch;
                    ProcessTextureLoadRequest(t, async);
                    // A synchronous texture request has run to its end and never joined the list.
                    // An asynchronous one now belongs to the list and must not be touched here.
                    if (!async) DeleteRequest(t);
                }
                r->state = 1;
            }
            if (async) {
                Lock lock;
                // A bad group is queued as well, in state 5, and the next pass ends it.
                Append(groupHead, groupTail, groupCount, r);
                return true;
            }
            break;
        case 1:
            // Refreshed first, because the tests below read the group's loaded, fetched and failed
            // flags.
            TextureGroupInfo_RefreshTextureState(r->group);
            // A cancel comes before the other tests, so a cancelled request ends as such even if
            // the group has gone or failed.
            if (r->cancel) r->state = 3;
            else if (!g) r->state = 5;
            else if (g->failed) r->state = 6;
            else if (g->loaded && (!r->prefetch || g->fetched)) r->state = 2;
            // Run to the end at once, a group that did not load now never
            // will: it fails rather than waiting for ever.
            else if (!async) r->state = 6;
            else return true;
            break;
        case 2:
        case 3: r->state = 4; return true;
        case 5:
        case 6: r->state = 4; return false;
        default: return true;
        }
        // An asynchronous caller gets false already in the step that finds the failure; the step
        // that ends the request returns false too.
        if (async) return r->state != 5 && r->state != 6;
    }
}

bool TextureLoadManager::ProcessSpriteLoadRequest(SSpriteLoadRequest* r, bool async)
{
    for (;;) {
        const int state = r->state.load();
        int next = state;
        switch (state) {
        case 0:
            next = 1;
            if (async) {
                // The state is set before the request becomes visible in the list.
                r->state.store(next);
                Lock lock;
                Append(spriteHead, spriteTail, spriteCount, r);
                return true;
            }
            break;
        case 1:
        case 3:
        // Returns even when not asynchronous, so a synchronous call does not run past the point
        // where the loader takes over.
        case 5: return true;  // the sprite loader moves it on
        case 2:
        case 4: next = r->abort ? 9 : r->spriteCancelled ? 8 : 12; break;
        case 6:
            // An abort ends the request with no event at all, while a cancelled sprite still
            // reports -2.
            if (r->abort) next = 9;
            else if (r->spriteCancelled) next = 8;
            else if (!g_hooks.spriteExists || !g_hooks.spriteExists(r->sprite)) next = 12;
            else next = g_hooks.setupSpriteFromRequest && g_hooks.setupSpriteFromRequest(r) ? 7 : 15;
            break;
        case 7:
            SpriteEvent(r, 0);
            // Tells the destructor to leave the file data alone; it must be set before the request
            // reaches 11 and is deleted.
            r->handedOver = 1;
            next = 11;
            break;
        case 8:
            SpriteEvent(r, -2);
            next = 11;
            break;
        case 9:
        case 10: next = 11; break;
        case 12:
        case 13:
        case 14:
        case 15:
            // Gives each failure its own status: 12 becomes -3, 13 becomes -4, 14 becomes -5 and
            // 15 becomes -6.
            SpriteEvent(r, -3 - (state - 12));
            // State 10 only passes on to 11, so the event is sent once.
            next = 10;
            break;
        default: return true;
        }
        r->state.store(next);
        if (async || next == 11) return next != 12;
    }
}

void TextureLoadManager::AddSpriteLoadRequest(SSpriteLoadRequest* r)
{
    // The id is set before the request joins the list. From then on the manager owns it and
    // deletes it at state 11.
    r->id = NextId(g_nextSpriteRequest);
    ProcessSpriteLoadRequest(r, true);
}

SSpriteLoadRequest* TextureLoadManager::GetSpriteLoadRequest(int id)
{
    Lock lock;
    // The lock is released on return, so the pointer is good only until a later pass or Reset
    // deletes the request.
    for (SSpriteLoadRequest* r = spriteHead; r; r = r->next)
        if (r->id == id) return r;
    return nullptr;
}

bool TextureLoadManager::RequestTexture(int texture, bool synchronous)
{
    {
        // The lock covers only the search. A pending prefetch makes a second request needless, but
        // a pending load without prefetch does not stop this one.
        Lock lock;
        for (STextureLoadRequest* r = texHead; r; r = r->next)
            if (r->texture == texture && r->prefetch) return false;  // pending
    }
    auto* r = new STextureLoadRequest;
    r->id = NextId(g_nextTextureRequest);
    r->texture = texture;
    r->prefetch = 1;
    // With asyncLoad off, the texture is loaded before the call returns.
    const bool async = !synchronous && asyncLoad;
    ProcessTextureLoadRequest(r, async);
    const RTexture* s = GR_Texture_Get_NoLoad(texture);
    // In the asynchronous case only state 0 has run, so this tells whether the slot already had
    // its own object.
    const bool loaded = OwnObject(s);
    if (!async) DeleteRequest(r);
    return loaded;
}

bool TextureLoadManager::HasGroupRequest(int group)
{
    Lock lock;
    // A cancelled request still counts until the next pass takes it off the list.
    for (STextureGroupLoadRequest* r = groupHead; r; r = r->next)
        if (r->group == group) return true;
    return false;
}

bool TextureLoadManager::RequestGroupFor(int group, bool synchronous, int texture)
{
    {
        Lock lock;
        // Every texture of a dynamic group may ask for it, so a prefetch already pending for the
        // group is enough.
        for (STextureGroupLoadRequest* r = groupHead; r; r = r->next)
            if (r->group == group && r->prefetch) return false;
    }
    auto* r = new STextureGroupLoadRequest;
    r->id = NextId(g_nextGroupRequest);
    r->group = group;
    r->prefetch = 1;
    const bool async = !synchronous && asyncLoad;
    ProcessTextureGroupLoadRequest(r, async);
    if (!async) delete r;
    // The answer is about the one texture asked for, not about the whole group.
    return OwnObject(GR_Texture_Get_NoLoad(texture));
}

bool TextureLoadManager::LoadGroup(int group, bool prefetch, bool async)
{
    STextureGroupInfo* g = TextureGroupInfo_Get(group);
    if (!g) {
        DebugConsoleOutput("TextureLoadManager::LoadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == 0) {
        DebugConsoleOutput("TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - "
                           "\"%s\" is of type Default\n",
                           g->name);
        // Reported as a success although nothing is started.
        return true;
    }
    TextureGroupInfo_RefreshTextureState(group);
    if (g->loaded && (!prefetch || g->fetched)) return true;
    {
        Lock lock;
        // A pending request counts only if it does at least as much: a prefetch covers a plain
        // load, but a plain load does not cover a prefetch.
        for (STextureGroupLoadRequest* r = groupHead; r; r = r->next)
            if (r->group == group && (!prefetch || r->prefetch)) return false;
    }
    auto* r = new STextureGroupLoadRequest;
    r->id = NextId(g_nextGroupRequest);
    r->group = group;
    r->prefetch = prefetch ? 1 : 0;
    const bool result = ProcessTextureGroupLoadRequest(r, async);
    if (async) return result;
    delete r;
    // The result is judged from the group's flags after the load, on a record looked up afresh.
    g = TextureGroupInfo_Get(group);
    return g && g->loaded && (!prefetch || g->fetched);
}

bool TextureLoadManager::UnloadGroup(int group)
{
    STextureGroupInfo* g = TextureGroupInfo_Get(group);
    if (!g) {
        DebugConsoleOutput("TextureLoadManager::UnloadGroup(): Texture group with index %d not found\n", group);
        return false;
    }
    if (g->loadType == 0) {
        DebugConsoleOutput("TextureLoadManager::UnloadGroup(): Texture group %s is in WAD and can't be unloaded\n",
                           g->name);
        return false;
    }
    // Pending requests are cancelled first; otherwise they would fill the slots again after the
    // textures are freed.
    AbortTextureGroupLoadRequests(group, true);
    // Drawing still batched may use these textures, so it goes out before they are freed.
    Graphics::Flush();
    for (int i = 0; i < g->textureCount; ++i) GR_Texture_Free(g->textures[i]);
    TextureGroupInfo_RefreshTextureState(group);
    return true;
}

void TextureLoadManager::AbortTextureLoadRequests(int texture, bool alsoGroups)
{
    Lock lock;
    for (STextureLoadRequest* r = texHead; r; r = r->next) {
        if (r->texture != texture) continue;
        // Only marked here; the request ends in a later step, which also frees its data.
        r->cancel = 1;
        // The group is found through the pending request's slot, so with no request for this
        // texture no group is cancelled.
        if (alsoGroups && r->slot)
            for (STextureGroupLoadRequest* g = groupHead; g; g = g->next)
                if (g->group == r->slot->group) g->cancel = 1;
    }
}

void TextureLoadManager::AbortTextureGroupLoadRequests(int group, bool alsoTextures)
{
    Lock lock;
    for (STextureGroupLoadRequest* g = groupHead; g; g = g->next)
        if (g->group == group) g->cancel = 1;
    if (!alsoTextures) return;
    const STextureGroupInfo* info = TextureGroupInfo_Get(group);
    if (!info) return;
    // Matched by texture id, so a request made for a single texture of the group is cancelled
    // along with those the group started.
    for (STextureLoadRequest* r = texHead; r; r = r->next)
        for (int i = 0; i < info->textureCount; ++i)
            if (info->textures[i] == r->texture) r->cancel = 1;
}

void TextureLoadManager::CancelSpriteLoadRequests(int sprite)
{
    Lock lock;
    // The request reports the cancel from state 2, 4 or 6; in 1, 3 and 5 it first waits for the
    // sprite loader.
    for (SSpriteLoadRequest* r = spriteHead; r; r = r->next)
        if (r->sprite == sprite) r->spriteCancelled = 1;
}

void TextureLoadManager::Reset()
{
    // Without a mutex Init has not run, and the lock could not be taken.
    if (!mutex) return;
    Lock lock;
    // Requests are dropped in whatever state they are, and no events are sent for the sprites.
    while (texHead) {
        STextureLoadRequest* r = texHead;
        Remove(texHead, texTail, texCount, r);
        DeleteRequest(r);
    }
    while (spriteHead) {
        SSpriteLoadRequest* r = spriteHead;
        Remove(spriteHead, spriteTail, spriteCount, r);
        delete r;
    }
    while (groupHead) {
        STextureGroupLoadRequest* r = groupHead;
        Remove(groupHead, groupTail, groupCount, r);
        delete r;
    }
    autoLoad = 1, debugMode = 0, asyncLoad = 1, placeholderSprite = -1;
    g_nextTextureRequest = g_nextGroupRequest = g_nextSpriteRequest = 0;
    // The groups go after the requests, so no request is left that refers to a freed group.
    TextureGroups_Free();
}

void TextureLoadManager_Create() { g_TextureLoadManager.Init(); }
void TextureLoadManager_Process() { g_TextureLoadManager.Process(); }

// False when no hook is installed, so without a sprite table no sprite exists.
bool TextureLoad_SpriteExists(int sprite) { return g_hooks.spriteExists && g_hooks.spriteExists(sprite); }
