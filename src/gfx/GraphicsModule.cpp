/*
 * Supplies empty bodies for the device, window, texture and effect calls, so callers link and run
 * without drawing. The loaders here report success without reading their arguments, and texture
 * creation only hands out numbers.
 */
#include "gfx/GraphicsModule.h"

int64_t g_PrePresentTime = 0;

void INITIALIZE_Graphics_Draw() {}
void INITIALIZE_Graphics_Window() {}
bool GR_D3D_Init(int width, int height, uint32_t windowFlags) { return true; }
void GR_D3D_Start_Frame() {}
void GR_D3D_Finish_Frame(bool present) {}
void GR_D3D_Reset() {}
void GR_D3D_End() {}
void Graphics_EndInit() {}
void TextureLoadManager_Create() {}
void TextureLoadManager_Process() {}
void FINALIZE_VertexFormats() {}
void FINALIZE_Graphics_Display() {}
void FINALIZE_Graphics_Texture() {}
void SetupFallbackTexture() {}
int GR_Texture_Create(const void*, uint32_t, bool, bool)
{
    // Starts at 0 and rises by one per call whatever the arguments, so the first texture gets 0
    // and 0 is a real id.
    static int nextId = 0;
    return nextId++;
}
bool EmbeddedImages_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool EffectDefs_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Shader_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool TextureGroupInfo_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void EffectsManager_StepEffectsForRoom(class CRoom* room) {}
void RenderStateManager_Force() {}
void RenderStateManager_SaveStates() {}
