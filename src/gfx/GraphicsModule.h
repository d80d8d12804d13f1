// The rendering core as the runner sees it. Headless for now: the window, frames and textures accept their calls and draw nothing.
#pragma once

#include <cstdint>

// Stamp (Timing_Time) taken just before the last present.
extern int64_t g_PrePresentTime;

void INITIALIZE_Graphics_Draw();
void INITIALIZE_Graphics_Window();
bool GR_D3D_Init(int width, int height, uint32_t windowFlags);
void GR_D3D_Start_Frame();
void GR_D3D_Finish_Frame(bool present);
void GR_D3D_Reset();
void GR_D3D_End();
void Graphics_EndInit();
void TextureLoadManager_Create();
void TextureLoadManager_Process();
void FINALIZE_VertexFormats();
void FINALIZE_Graphics_Display();
void FINALIZE_Graphics_Texture();
void SetupFallbackTexture();
// Creates a texture from image data in the game file (null: a page whose
// image loads later) and answers its id. Placeholder: ids 0, 1, 2 ... and no image.
int GR_Texture_Create(const void* data, uint32_t length, bool flag, bool scalable);
bool EmbeddedImages_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool EffectDefs_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Shader_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool TextureGroupInfo_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void EffectsManager_StepEffectsForRoom(class CRoom* room);
void RenderStateManager_Force();
void RenderStateManager_SaveStates();
