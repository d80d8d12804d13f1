// The GUI transform state of the room drawing: display scale, GUI size,
// offsets and scale, and whether the GUI pass is running.
#pragma once

#include <cstdint>

extern float DisplayScaleX;
extern float DisplayScaleY;
extern int32_t GUI_Width;
extern int32_t GUI_Height;
extern bool GUI_Maximise;
extern double GUI_Xoffset;   // 2^31: not set
extern double GUI_Yoffset;
extern double GUI_X_Scale;
extern double GUI_Y_Scale;
extern bool InGUI_Zone;

// The state before any room is drawn.
void GuiState_Reset();
