#include "gfx/GraphicsDevice.h"

int64_t g_PrePresentTime = 0;
int32_t g_DisplayAACapability = 0;

// None until the host chooses one: without it there is no device, so the
// device cannot open, frames do nothing and no texture is made.
namespace {
const GraphicsBackend* g_backend = nullptr;
} // namespace

void Graphics_SetBackend(const GraphicsBackend* backend) { g_backend = backend; }
const GraphicsBackend* Graphics_GetBackend() { return g_backend; }

bool GR_D3D_Init(int width, int height, uint32_t windowFlags)
{
    return g_backend && g_backend->open(width, height, windowFlags);
}
void GR_D3D_Start_Frame()
{
    if (g_backend) g_backend->beginFrame();
}
void GR_D3D_Finish_Frame(bool present)
{
    if (g_backend) g_backend->endFrame(present);
}
void GR_D3D_Reset()
{
    if (g_backend) g_backend->reset();
}
void GR_D3D_End()
{
    if (g_backend) g_backend->close();
}
int GR_Texture_Create(const void* data, uint32_t length, bool flag, bool scalable)
{
    return g_backend ? g_backend->createTexture(data, length, flag, scalable) : -1;
}
