// GPU texture objects: a texture keeps its undecoded image file (or a CPU
// copy of its pixels) and is turned into a GL texture on first bind; the GPU
// copy can be dropped at any time and made again from what is kept. Also the
// eight texture stages, per-texture sampler settings and the render-target
// stack of framebuffers.
#pragma once

#include <cstdint>

enum eTextureFormat : int32_t {
    eTextureFormat_DXT5 = 5,
    eTextureFormat_A8R8G8B8 = 6,
    eTextureFormat_Depth16 = 7,
    eTextureFormat_Depth24 = 8,
    eTextureFormat_R16F = 9,
    eTextureFormat_R32F = 10,
    eTextureFormat_A4R4G4B4 = 11,
    eTextureFormat_R8 = 12,
    eTextureFormat_R8G8 = 13,
    eTextureFormat_RGBA16F = 14,
    eTextureFormat_RGBA32F = 15,
    eTextureFormat_BC7 = 16,
    eTextureFormat_ASTC = 17,
};

// Creation flags.
enum eTextureFlags : int32_t {
    eTextureFlags_RenderTarget = 2,
    eTextureFlags_Depth = 4,
    eTextureFlags_Second = 8,
    eTextureFlags_ASTCData = 0x80,
};

// Object flags.
constexpr int32_t kTexFullSize = 0x2;      // not reduced by the global texture scale
constexpr int32_t kTexNonPow2 = 0x4;       // a side is not a power of two: always clamps
constexpr int32_t kTexWantsMips = 0x10;    // the game file asks for mips on this page
constexpr int32_t kTexHasMips = 0x20;
constexpr int32_t kTexFromImage = 0x40;    // the GPU copy came from decoded image data
constexpr int32_t kTexResident = 0x80;     // the GPU copy exists
constexpr int32_t kTexDepth = 0x200;
constexpr int32_t kTexOwnMips = 0x400;     // the file carries its own mip levels

// Mip mode of a stage (sampler state 9): never, always, when the page asks.
enum eMipEnable : int32_t { eMipEnable_Off = 0, eMipEnable_On = 1, eMipEnable_Marked = 2 };

struct ImageInfo {
    int32_t width = 0, height = 0, bitsPerPixel = 0, zero = 0, format = 0, minusOne = 0, format2 = 0;
};

struct Texture {
    int32_t format = eTextureFormat_A8R8G8B8;
    int32_t width = 0, height = 0;
    int32_t mipLevels = 0;
    int32_t textureId = -1;
    int32_t flags = 0;
    uint32_t glTexture = 0xFFFFFFFFu;
    uint32_t glFramebuffer = 0xFFFFFFFFu;
    uint32_t glDepth = 0xFFFFFFFFu;
    uint8_t* cpuBuffer = nullptr;
    uint8_t* pixels = nullptr;
    const uint8_t* fileData = nullptr;
    int32_t fileLength = 0;
    bool ownsFile = false;  // file data lying in the game file is never freed
    Texture* next = nullptr;
    uint32_t glStencil = 0xFFFFFFFFu;
    int32_t magFilter = -1, minFilter = -1, mipFilter = -1, wrapU = -1, wrapV = -1;
    float minLod = -1.0f, maxLod = -1.0f, lodBias = -1.0f;
    int32_t maxAniso = -1;
    uint8_t settingsDirty = 1;
    int32_t settingsGeneration = -1;

    bool HasGL() const { return glTexture != 0xFFFFFFFFu; }
    static Texture* ms_pFirst;
};

namespace Graphics {
// A texture over image-file bytes, decoded on first bind. ownData: the
// object frees the bytes with itself (MemoryManager::Free).
Texture* CreateTextureFromFile(const uint8_t* data, uint32_t length, ImageInfo* info, eTextureFormat format,
                               bool scalable, bool ownData = false);
Texture* CreateTextureFromData(const uint8_t* pixels, uint32_t length, int width, int height, ImageInfo* info,
                               eTextureFormat format, int32_t flags);
Texture* CreateTexture(int width, int height, int mipLevels, int32_t flags, eTextureFormat format,
                       const uint8_t* data);
void FreeTexture(void* texture);
// Drops the GPU copy; the source stays.
void FlushTexture(void* texture);
// Binds a texture (null: the blank one) to stage 0-7, uploading it first
// when needed. False for a stage outside 0-7, and for a texture refused.
bool SetTexture(int stage, void* texture);
void PrefetchTexture(void* texture);
void PrefetchTextureWithData(void* texture, const uint8_t* pixels, int width, int height);
bool UpdateRegion(void* texture, int x, int y, int width, int height);
bool CopySurface(void* texture, int unused, int width, int height, const void* pixels, int length,
                 eTextureFormat format);
bool IsTextureFormatSupported(int format);
// Drops the GPU copy of every texture object.
void TextureFlush(bool all);

bool SaveRenderTarget();
// False for an attachment other than 0 and when the framebuffer is not
// complete.
bool SetRenderTarget(int attachment, void* texture, void* depthTexture);
bool RestoreRenderTarget();
} // namespace Graphics

int BytesPerPixel(int format);
int GetSize(int size);
// Sets the current render-target entry's framebuffer (the host's screen).
void BindStackFBO(int framebuffer, int width, int height, int format);
eTextureFormat topRenderBufferStackFormat();
void InitTextureResources();
void FreeTextureResources();
// At each scene begin: the active stage gets the blank texture again, so
// the first real bind of a frame reaches the GL.
void _InvalidateTextureState();
// Builds mip levels 1 and up from RGBA8 pixels and uploads them to the
// bound texture (test hook: each level's bytes to the callback).
void GenerateMips(Texture* texture, int width, int height, int bytesPerPixel, const uint8_t* pixels);
void Texture_SetMipHook(void (*hook)(int level, int width, int height, const uint8_t* rgba));
// Texture whose group status changes with its residency (set by the loader).
void Texture_SetResidencyHook(void (*hook)(int textureId));
// 0: quiet; 1: a line when a texture of a group becomes resident or is
// flushed; 2 and up: also for textures of no group.
extern int g_TextureDebugLevel;

// Texture binds since the frame began.
extern int numTextureSwaps;
