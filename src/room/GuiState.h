// The GUI transform state of the room drawing: display scale, GUI size,
// offsets and scale, and whether the GUI pass is running.
#pragma once

#include <cstdint>

extern float DisplayScaleX;
extern float DisplayScaleY;
extern int32_t GUI_Width;
extern int32_t GUI_Height;
extern bool GUI_Maximise;
// The GUI offsets hold kOffsetNotSet until a game sets them.
constexpr double kOffsetNotSet = 2147483648.0;
extern double GUI_Xoffset;
extern double GUI_Yoffset;
extern double GUI_X_Scale;
extern double GUI_Y_Scale;
extern bool InGUI_Zone;

// The state before any room is drawn.
void GuiState_Reset();
