// Texture pages that live in files beside the game data, read, decoded and
// uploaded when first needed, one texture or a whole group at a time, on
// worker jobs so that the frame keeps running; texture groups and their
// status; sprite image requests that end with an asynchronous event.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/Mutex.h"

struct RTexture;
struct QXTPageEntry;
class IBuffer;

struct STextureLoadRequest {
    int32_t id = 0;
    int32_t texture = -1;
    uint8_t prefetch = 0;
    char* fileName = nullptr;
    std::atomic<const uint8_t*> fileData{nullptr};
    std::atomic<int32_t> fileLength{0};
    std::atomic<uint8_t*> pixels{nullptr};
    std::atomic<int32_t> width{0}, height{0};
    int32_t imageKind = -1;
    std::atomic<int32_t> state{0};
    uint8_t cancel = 0;
    RTexture* slot = nullptr;
    STextureLoadRequest* next = nullptr;
    STextureLoadRequest* prev = nullptr;
};

struct STextureGroupLoadRequest {
    int32_t id = 0;
    int32_t group = -1;
    uint8_t prefetch = 0;
    int32_t state = 0;  // 0 new, 1 loading, 2 loaded, 3 cancelled, 4 finished, 5 bad group, 6 failed
    uint8_t cancel = 0;
    STextureGroupLoadRequest* next = nullptr;
    STextureGroupLoadRequest* prev = nullptr;
};

// A sprite image or skeleton loaded at run time; the sprite loader moves it
// from state 1 and 5, to 6 once decoded (a skeleton once read), and sets 13
// or 14 on a failed read or decode.
struct SSpriteLoadRequest {
    SSpriteLoadRequest(const char* name, int sprite, int frames, int xOrigin, int yOrigin, bool prefetch);
    ~SSpriteLoadRequest();
    int32_t id = 0;
    int32_t sprite = -1;
    int32_t frames = 0;
    int32_t xOrigin = 0, yOrigin = 0;
    bool prefetch = false;
    char* fileName = nullptr;
    uint8_t* fileData = nullptr;  // MemoryManager block; null once a sprite took it
    int32_t fileLength = 0;
    // What the decode found: the pixels (kept only for a prefetch), the
    // image size, one page entry per frame (texture not yet set) and the
    // box around every frame's visible pixels.
    uint32_t* pixels = nullptr;  // MemoryManager block
    int32_t width = 0, height = 0;
    QXTPageEntry* entries = nullptr;  // `frames` entries, new[]
    float boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
    int32_t httpStatus = 200;
    // A skeleton read for the sprite (the sprite layer's object), and how
    // the request frees it while no sprite has taken it.
    void* skeleton = nullptr;
    void (*freeSkeleton)(void* skeleton) = nullptr;
    // A skeleton read in the background: the directory of its files, its
    // atlas and JSON texts (MemoryManager blocks) as they arrive, and the
    // atlas pages met while parsing. Reads still out and the page count are
    // changed atomically; a page's fields are written before the count
    // that publishes them.
    char* directory = nullptr;
    char* atlasText = nullptr;
    int32_t atlasLength = 0;
    char* jsonText = nullptr;
    int32_t jsonLength = 0;
    std::atomic<int32_t> pendingReads{0};
    struct Page {
        char* path = nullptr;
        void* page = nullptr;         // the skeleton's atlas page
        uint8_t* fileData = nullptr;  // MemoryManager block
        int32_t fileLength = 0;
        uint32_t* pixels = nullptr;  // MemoryManager block, decoded for a prefetch
        int32_t width = 0, height = 0;
    };
    Page* pages = nullptr;  // new[]
    int32_t pageCapacity = 0;
    std::atomic<int32_t> pageCount{0};
    std::atomic<int32_t> state{0};
    uint8_t abort = 0;
    uint8_t spriteCancelled = 0;
    uint8_t handedOver = 0;
    SSpriteLoadRequest* next = nullptr;
    SSpriteLoadRequest* prev = nullptr;
};

struct STextureGroupInfo {
    char* name = nullptr;
    char* directory = nullptr;
    char** fileNames = nullptr;   // groups added at run time
    IBuffer** buffers = nullptr;  // groups added at run time
    char* extension = nullptr;
    int32_t loadType = 0;  // 0 default, 1 dynamic, 3 added at run time, others one by one
    uint8_t inUse = 0;
    uint8_t loaded = 0;
    uint8_t fetched = 0;
    uint8_t failed = 0;
    int32_t textureCount = 0, spriteCount = 0, fontCount = 0, tilesetCount = 0;
    int32_t* textures = nullptr;
    const int32_t* sprites = nullptr;
    const int32_t* fonts = nullptr;
    const int32_t* tilesets = nullptr;
};

class TextureLoadManager {
public:
    void Init();
    // One step of every pending request; finished ones are removed.
    void Process();
    void ProcessTextureLoadRequests();
    void ProcessSpriteLoadRequests();
    void ProcessTextureGroupLoadRequests();
    bool ProcessTextureLoadRequest(STextureLoadRequest* r, bool async);
    bool ProcessTextureGroupLoadRequest(STextureGroupLoadRequest* r, bool async);
    bool ProcessSpriteLoadRequest(SSpriteLoadRequest* r, bool async);
    bool LoadGroup(int group, bool prefetch, bool async);
    bool UnloadGroup(int group);
    void AbortTextureLoadRequests(int texture, bool alsoGroups);
    void AbortTextureGroupLoadRequests(int group, bool alsoTextures);
    void CancelSpriteLoadRequests(int sprite);
    SSpriteLoadRequest* GetSpriteLoadRequest(int id);
    // Queues a sprite request (state 0 is processed at once).
    void AddSpriteLoadRequest(SSpriteLoadRequest* r);

    // Starts the load of a texture that is not loaded; true when its slot
    // has its own texture object afterwards.
    bool RequestTexture(int texture, bool synchronous);
    // Starts the load of a texture's dynamic group; true when the texture's
    // slot has its own object afterwards.
    bool RequestGroupFor(int group, bool synchronous, int texture);
    bool HasGroupRequest(int group);
    // Drops every request and group (game end).
    void Reset();

    STextureLoadRequest* texHead = nullptr;
    STextureLoadRequest* texTail = nullptr;
    int32_t texCount = 0;
    SSpriteLoadRequest* spriteHead = nullptr;
    SSpriteLoadRequest* spriteTail = nullptr;
    int32_t spriteCount = 0;
    STextureGroupLoadRequest* groupHead = nullptr;
    STextureGroupLoadRequest* groupTail = nullptr;
    int32_t groupCount = 0;
    uint8_t autoLoad = 1;
    uint8_t debugMode = 0;
    uint8_t asyncLoad = 1;
    int32_t placeholderSprite = -1;
    Mutex* mutex = nullptr;
    uint8_t initialised = 0;
};

extern TextureLoadManager g_TextureLoadManager;

// Groups.
bool TextureGroupInfo_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// Page numbers in the group lists become texture ids (pageIds[page]).
void TextureGroupInfo_RemapIndices(const int32_t* pageIds, int pageCount);
void TextureGroupInfo_UpdateTextureGroupIDs();
STextureGroupInfo* TextureGroupInfo_Find(const char* name, int* index);
STextureGroupInfo* TextureGroupInfo_FindTex(int texture);
// The record of an in-use group, or null.
STextureGroupInfo* TextureGroupInfo_Get(int group);
int TextureGroupInfo_Count();
// -1 bad group, 0 unloaded, 1 loading, 2 loaded, 3 fetched.
int TextureGroupInfo_GetStatus(int group);
void TextureGroupInfo_RefreshTextureState(int group);
// Called whenever a texture gains or loses its GPU copy (the texture
// objects' residency hook, installed by TextureLoadManager::Init).
void TextureGroup_NoteResidency(int texture);
// A cleared, in-use record; -1 (logged) when the free index is still in use.
STextureGroupInfo* TextureGroupInfo_Create(int* index);
bool TextureGroupInfo_Delete(int group);

// What the loader needs from above: file reads in the save area and the
// bundle, the sprite table, and the sprites' own set-up from a request.
struct TextureLoadHooks {
    char* (*readSaveFile)(const char* name, uint32_t* length);  // null when not there
    bool (*readBundleFileAsync)(const char* name, void (*callback)(const char*, int, long), long user);
    char* (*readBundleFile)(const char* name, uint32_t* length);
    bool (*spriteExists)(int sprite);
    bool (*setupSpriteFromRequest)(SSpriteLoadRequest* request);
    int (*spriteFirstTexture)(int sprite);
};
void TextureLoad_SetHooks(const TextureLoadHooks& hooks);
const TextureLoadHooks& TextureLoad_GetHooks();
void TextureLoad_SetSpriteTextureHook(int (*hook)(int sprite));

// The runner's calls.
void TextureLoadManager_Create();
void TextureLoadManager_Process();
// Whether the sprite exists, through the sprite table's hook.
bool TextureLoad_SpriteExists(int sprite);
void TextureGroups_Free();
// The texture debug line of a texture that became resident ("unpacked") or
// was flushed, at the level set by texture_debug_messages.
void TextureDebugReport(const char* what, int texture, int width, int height);
