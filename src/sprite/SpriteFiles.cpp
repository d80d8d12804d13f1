#include "sprite/SpriteFiles.h"

#include <cstring>
#include <memory>
#include <strings.h>
#include <vector>

#include "core/Base64.h"
#include "core/Console.h"
#include "core/LoadSave.h"
#include "core/MemoryManager.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "gfx/TextureGroup.h"
#include "sprite/SkeletonSprite.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteRequests.h"
#include "sprite/SpriteTable.h"
#include "sprite/SwfSprite.h"

namespace {

constexpr int kImageLoadEvent = 60;

bool StartsWith(const char* text, const char* prefix) { return strncasecmp(text, prefix, std::strlen(prefix)) == 0; }

// The bytes of a file (save area first, then the bundle) or of a data URL;
// empty with found false when there are none.
struct FileBytes {
    std::vector<uint8_t> bytes;
    bool found = false;
};

FileBytes ReadImage(const char* name)
{
    FileBytes out;
    if (StartsWith(name, "data:")) {
        const char* comma = std::strchr(name, ',');
        if (!comma) return out;
        out.bytes.resize(Base64DecodedLength(comma + 1) + 1);
        out.bytes.resize(Base64Decode(comma + 1, out.bytes.data()));
        out.found = true;
        return out;
    }
    const TextureLoadHooks& hooks = TextureLoad_GetHooks();
    uint32_t length = 0;
    char* data = hooks.readSaveFile ? hooks.readSaveFile(name, &length) : nullptr;
    if (!data && hooks.readBundleFile) data = hooks.readBundleFile(name, &length);
    if (!data) return out;
    out.bytes.assign(reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
    MemoryManager::Free(data);
    out.found = true;
    return out;
}

// A sprite loaded from the file, or null.
std::unique_ptr<CSprite> Load(const char* name, const SpriteFileLoad& load, bool* found)
{
    const FileBytes file = ReadImage(name);
    if (found) *found = file.found;
    if (!file.found) return nullptr;
    auto sprite = std::make_unique<CSprite>();
    if (!sprite->LoadFromBuffer(file.bytes.data(), uint32_t(file.bytes.size()), load.frames, load.precise,
                                load.removeBackground, load.smooth, load.xOrigin, load.yOrigin,
                                !load.removeBackground)) {
        DebugConsoleOutput("Sprite image %s was refused\n", name);
        return nullptr;
    }
    return sprite;
}

// The engine's own sprite files hold SWF data.
bool IsSpriteFile(const char* name)
{
    const size_t n = std::strlen(name);
    return n >= 4 && strcasecmp(name + n - 4, ".qxs") == 0 && !StartsWith(name, "data:");
}

std::unique_ptr<CSprite> LoadSpriteFile(const char* name, int xOrigin, int yOrigin)
{
    auto sprite = std::make_unique<CSprite>();
    if (!sprite->LoadFromQXSFile(name, xOrigin, yOrigin)) return nullptr;
    return sprite;
}

// Skeleton JSON files, with their atlas beside them.
bool IsSkeletonFile(const char* name)
{
    const size_t n = std::strlen(name);
    return n >= 5 && strcasecmp(name + n - 5, ".json") == 0 && !StartsWith(name, "data:");
}

// A skeleton sprite read from its files at once, or null when they hold no
// skeleton.
std::unique_ptr<CSprite> LoadSkeletonFile(const char* name)
{
    auto skeleton = std::make_unique<CSkeletonSprite>(name);
    if (!skeleton->HasData()) return nullptr;
    auto sprite = std::make_unique<CSprite>();
    sprite->TakeSkeleton(skeleton.release());
    return sprite;
}

// A skeleton for sprite_add_ext: its files are read and parsed in the
// background, and the new sprite takes it over through a load request, as
// an image's frames, with the image-load event (status -4 when the files
// hold none).
int32_t AddSkeletonThroughRequest(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch)
{
    const int32_t index = Sprite_AddEmpty(nullptr);
    if (!g_TextureLoadManager.initialised) TextureLoadManager_Create();
    auto* request = new SSpriteLoadRequest(name, index, frames, xOrigin, yOrigin, prefetch);
    request->httpStatus = 0;  // a local file: no HTTP status to report
    g_TextureLoadManager.AddSpriteLoadRequest(request);
    // The request holds the skeleton from the start and frees it unless a
    // sprite takes it over.
    new CSkeletonSprite(name, request->id);
    return index;
}

void RaiseImageLoad(const char* name, int id, int status)
{
    const int map = CreateDsMap(4, "filename", 0.0, name, "id", double(id), nullptr, "http_status", 0.0, nullptr,
                                "status", double(status), nullptr);
    CreateAsynEventWithDSMap(map, kImageLoadEvent);
}

} // namespace

bool CSprite::LoadFromQXSFile(const char* name, int xOrigin, int yOrigin)
{
    const FileBytes file = ReadImage(name);
    if (!file.found) return false;
    char reason[160] = "no SWF data";
    m_loadedFromData = false;
    if (!Swf_ReadData(*this, file.bytes.data(), file.bytes.size(), false, xOrigin, yOrigin, reason, sizeof reason)) {
        DebugConsoleOutput("Sprite file %s: its SWF data is damaged: %s\n", name, reason);
        return false;
    }
    m_type = SPRITE_SWF;
    return true;
}

bool Sprite_IsWebName(const char* name)
{
    return name && (StartsWith(name, "http://") || StartsWith(name, "https://"));
}

int32_t Sprite_Add(const char* name, const SpriteFileLoad& load)
{
    if (!name || Sprite_IsWebName(name)) return -1;
    std::unique_ptr<CSprite> sprite = IsSkeletonFile(name) ? LoadSkeletonFile(name) : nullptr;
    if (!sprite)
        sprite = IsSpriteFile(name) ? LoadSpriteFile(name, load.xOrigin, load.yOrigin) : Load(name, load, nullptr);
    if (!sprite) return -1;
    return Sprite_AddLoaded(sprite.release());
}

bool Sprite_Replace(int32_t index, const char* name, const SpriteFileLoad& load)
{
    CSprite* slot = Sprite_Data(index);
    if (!name || !slot || Sprite_IsWebName(name)) return false;
    std::unique_ptr<CSprite> sprite = Load(name, load, nullptr);
    if (!sprite) return false;
    // The slot's record stays where it is: the frames are copied into it.
    slot->Assign(sprite.get());
    slot->m_loadedFromData = false;
    slot->m_index = index;
    slot->m_name = g_SpriteNames[index];
    return true;
}

int32_t Sprite_Add_Async(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch)
{
    if (!name || Sprite_IsWebName(name)) return -1;
    frames = frames < 1 ? 1 : frames;
    // A data URL carries its bytes: they go to the decode as a file's would.
    const bool dataUrl = StartsWith(name, "data:");
    const bool inSave = !dataUrl && LoadSave::SaveFileExists(name);
    if (!dataUrl && !inSave && !LoadSave::BundleFileExists(name)) {
        RaiseImageLoad(name, -1, -3);
        return -1;
    }
    if (IsSkeletonFile(name)) return AddSkeletonThroughRequest(name, frames, xOrigin, yOrigin, prefetch);
    if (IsSpriteFile(name)) {
        // Read at once: no background request.
        std::unique_ptr<CSprite> loaded = LoadSpriteFile(name, xOrigin, yOrigin);
        if (!loaded) {
            RaiseImageLoad(name, -1, -4);
            return -1;
        }
        return Sprite_AddLoaded(loaded.release());
    }
    const int32_t index = Sprite_AddEmpty(nullptr);
    CSprite* sprite = Sprite_Data(index);
    if (!dataUrl) {
        sprite->LoadFromFileAsync(name, frames, xOrigin, yOrigin, prefetch, !inSave);
        return index;
    }
    const FileBytes file = ReadImage(name);
    auto* request = new SSpriteLoadRequest(name, index, frames, xOrigin, yOrigin, prefetch);
    request->httpStatus = 0;
    if (!g_TextureLoadManager.initialised) TextureLoadManager_Create();
    g_TextureLoadManager.AddSpriteLoadRequest(request);
    char* bytes = nullptr;
    if (file.found && !file.bytes.empty()) {
        bytes = static_cast<char*>(MemoryManager::Alloc(file.bytes.size(), __FILE__, __LINE__, false));
        std::memcpy(bytes, file.bytes.data(), file.bytes.size());
    }
    SpriteAddAsyncLoadFunc(bytes, int(file.bytes.size()), request->id);
    return index;
}
