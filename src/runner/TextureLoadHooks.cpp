// What the texture code reaches through hooks: the save area and the
// bundle, the sprite table, and whether the active camera draws in 3D.
#include "core/LoadSave.h"
#include "core/PageEntry.h"
#include "gfx/TextureGroup.h"
#include "gfx/TexturePage.h"
#include "room/Camera.h"
#include "room/CameraManager.h"
#include "runner/ModuleHooks.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"
#include "sprite/bindings/ResourceFunctionFamilies.h"

namespace {

char* ReadSave(const char* name, uint32_t* length)
{
    return LoadSave::SaveFileExists(name) ? LoadSave::ReadSaveFile(name, length) : nullptr;
}

bool ReadBundleAsync(const char* name, void (*callback)(const char*, int, long), long user)
{
    return LoadSave::ReadBundleFileAsync(name, callback, user);
}

char* ReadBundle(const char* name, uint32_t* length) { return LoadSave::ReadBundleFile(name, length); }

bool SpriteExists(int sprite) { return Sprite_Exists(sprite); }

// A decoded background load becomes the sprite's frames; the instances
// drawing it take its new box.
bool SetupSprite(SSpriteLoadRequest* request)
{
    CSprite* s = Sprite_Data(request->sprite);
    if (!s || !s->SetupFromRequest(request)) return false;
    MarkSpriteUsers(request->sprite);
    return true;
}

// The texture of a sprite's first frame: its page entry's, else its own.
int FirstTexture(int sprite)
{
    const CSprite* s = Sprite_Exists(sprite) ? Sprite_Data(sprite) : nullptr;
    if (!s || s->m_numFrames < 1) return -1;
    if (s->m_pageEntries && s->m_pageEntries[0]) return s->m_pageEntries[0]->tp;
    return s->m_textures ? s->m_textures[0] : -1;
}

bool ActiveCameraIs3D()
{
    const CCamera* camera = CameraManager().GetActiveCamera();
    return camera && !camera->Is2D();
}

} // namespace

void InstallTextureLoadHooks()
{
    TextureLoad_SetHooks({ReadSave, ReadBundleAsync, ReadBundle, SpriteExists, SetupSprite, FirstTexture});
    GR_Texture_SetCameraQuery(ActiveCameraIs3D);
}
