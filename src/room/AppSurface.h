// The application surface (the room is drawn into it at its own size and
// then copied to the screen) and the GUI transform (the GUI is drawn after
// it, straight to the screen, in a space of its own whose size the game
// may set).
#pragma once

#include <cstdint>

#include "gfx/Matrix.h"

// The game wants the application surface; copied into bUsingAppSurface at
// the top of every frame.
extern bool AppSurfaceEnabled;
extern bool bUsingAppSurface;
// The size to use again when the surface is switched back on.
extern int32_t OldApplicationWidth;
extern int32_t OldApplicationHeight;

// The back buffer's size.
int DeviceWidth();
int DeviceHeight();

// Top of the frame: makes the application surface when it is wanted and
// missing, applies a pending resize, or frees it when it is not wanted.
void AppSurface_Prepare();
// Sets the window's drawing region from the running room: the bounding box
// of the visible views' ports (at least 8 x 8), or the room's size, and no
// larger than the display. A changed region resizes the application surface
// at the next frame.
void Draw_Room_SetSize();
// Copies a surface to the back-buffer rectangle, keeping its aspect ratio
// (centred, with bars) when asked; resetStates draws it with plain states
// and no shader, and puts them back afterwards.
void RenderSurface_AspectAdjusted(int surface, float x, float y, float width, float height, bool keepAspect,
                                  bool unused, bool resetStates);

// The GUI transform: guiToScreen maps GUI units into the centred screen
// space of the GUI projection, screenToGui maps back-buffer pixels to GUI
// units; the scale and offset come back too.
void CalcGUITransformMat(qxMatrix* guiToScreen, qxMatrix* screenToGui, float& scaleX, float& scaleY, float& offsetX,
                         float& offsetY);
// Either matrix may be null. The part of GUI space on screen: left, top,
// right, bottom.
void Calc_GUI_Matrices_And_Rect(qxMatrix* guiToScreen, qxMatrix* screenToGui, float rect[4]);
// Makes the GUI transform the view matrix and the GUI rectangle the drawn
// area, leaving the view port and projection alone; the window's GUI
// conversions take the matrix back from GUI space.
void Calc_GUI_Scale();
// Everything the GUI pass draws with: the whole back buffer as view port,
// the GUI projection and view, the GUI rectangle as the drawn area.
void SetGuiView();
