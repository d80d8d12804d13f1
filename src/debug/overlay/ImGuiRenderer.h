// The overlay's renderer back end: Dear ImGui's draw lists go through the
// runtime's own vertex batch, states and built-in shaders, so the overlay
// draws the same in a window and headless.
#pragma once

struct ImDrawData;

// Makes the font texture from Dear ImGui's font atlas (RGBA); no-op
// without a graphics device.
void ImGui_ImplQBGFX_CreateFontsTexture();
// Drops the font texture (the atlas keeps its pixels).
void ImGui_ImplQBGFX_DestroyFontsTexture();
bool ImGui_ImplQBGFX_HasFontsTexture();
// 2D matrices in device pixels and the states the overlay draws under.
void ImGui_ImplQBGFX_SetupRenderState();
void ImGui_ImplQBGFX_RenderDrawData(ImDrawData* drawData);

// 2D drawing in window pixels over whatever the game left set: saves the
// game's matrices, viewport, shader and states and sets the overlay's; the
// end puts them back. Nested pairs keep the outermost's saved state.
void ImGui_ImplQBGFX_BeginDebugDraw();
void ImGui_ImplQBGFX_EndDebugDraw();
