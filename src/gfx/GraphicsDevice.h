// The graphics device as the rendering core drives it. The work that needs
// a device goes through a back end: a table of operations that the host
// chooses at start-up (the headless back end in gfx/headless draws nothing).
#pragma once

#include <cstdint>

struct GraphicsBackend {
    const char* name;
    // Opens the device on the host's window at that size; false when there
    // is no device to draw with.
    bool (*open)(int width, int height, uint32_t windowFlags);
    // Releases the device at shut-down.
    void (*close)();
    // Brings a lost device back and clears it.
    void (*reset)();
    // Opens and closes one frame's scene; present shows the frame.
    void (*beginFrame)();
    void (*endFrame)(bool present);
    // Makes a texture from image data in the game file (null: a page whose
    // image loads later) and answers its id.
    int (*createTexture)(const void* data, uint32_t length, bool flag, bool scalable);
};

// Chooses the back end every device call goes to; set by the host before
// the runner starts.
void Graphics_SetBackend(const GraphicsBackend* backend);
const GraphicsBackend* Graphics_GetBackend();

// Stamp (Timing_Time) taken just before the last present.
extern int64_t g_PrePresentTime;
// The anti-aliasing levels the display offers, one bit per sample count
// (2, 4, 8): set by the back end when it opens the device; 0 offers none.
extern int32_t g_DisplayAACapability;

bool GR_D3D_Init(int width, int height, uint32_t windowFlags);
void GR_D3D_Start_Frame();
void GR_D3D_Finish_Frame(bool present);
void GR_D3D_Reset();
void GR_D3D_End();
int GR_Texture_Create(const void* data, uint32_t length, bool flag, bool scalable);
