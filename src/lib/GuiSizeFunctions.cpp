// The GUI's size and scale and the application surface's switches (wanted
// at all, drawn to the screen) as game code sets them: the settings belong
// to room drawing, which recomputes the GUI transform at once when the
// graphics are up.
#include <cmath>

#include "core/ResultArrays.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "gfx/Window.h"
#include "lib/TamloFunctions.h"
#include "platform/InputState.h"
#include "room/AppSurface.h"
#include "room/GuiState.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {


// Before the graphics are up the new settings just stay in their variables, so every setter can
// call this after its last assignment.
void Recompute()
{
    if (Graphics::Initialised()) Calc_GUI_Scale();
}

// Shared by the x and y functions: converts the device's raw mouse position and rounds down, so
// -0.5 becomes -1. A device outside 0 to IO_MOUSE_DEVICES - 1 returns before the position arrays
// are read.
void ToGui(RValue& result, RValue* args, bool x)
{
    const int32_t device = QXGetInt32(args, 0);
    if (device < 0 || device >= IO_MOUSE_DEVICES) return;  // undefined
    float gx = 0, gy = 0;
    ConvertRawToGUI(float(MousePosX[device]), float(MousePosY[device]), gx, gy);
    SetReal(&result, std::floor(x ? gx : gy));
}
void F_DeviceMouseXToGui(RValue& result, CInstance*, CInstance*, int, RValue* args) { ToGui(result, args, true); }
void F_DeviceMouseYToGui(RValue& result, CInstance*, CInstance*, int, RValue* args) { ToGui(result, args, false); }

// An explicit size replaces whatever display_set_gui_maximise left: the flag, offsets and scales
// all go back to their defaults before the transform is recomputed. A negative size makes
// GuiExtent fall back to the window or the application surface.
void F_DisplaySetGuiSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    GUI_Width = QXGetInt32(args, 0);
    GUI_Height = QXGetInt32(args, 1);
    GUI_Maximise = false;
    GUI_Xoffset = GUI_Yoffset = kOffsetNotSet;
    GUI_X_Scale = GUI_Y_Scale = 1.0;
    Recompute();
    SetReal(&result, 0);
}

// Starts from the defaults and overrides only what the argument count covers, so values from an
// earlier call don't linger. The sizes become -1, which makes GuiExtent measure the window.
void F_DisplaySetGuiMaximise(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GUI_Maximise = true;
    GUI_Xoffset = GUI_Yoffset = kOffsetNotSet;
    GUI_X_Scale = GUI_Y_Scale = 1.0;
    GUI_Width = GUI_Height = -1;
    if (argc == 1) {
        // One argument scales x alone; y stays at 1.
        GUI_X_Scale = QXGetReal(args, 0);
    } else if (argc == 2) {
        const float sx = float(QXGetReal(args, 0)), sy = float(QXGetReal(args, 1));
        // The pair (-1, -1) keeps both scales at 1. If just one of them is -1, both are taken as
        // given.
        if (sx != -1.0f || sy != -1.0f) GUI_X_Scale = sx, GUI_Y_Scale = sy;
    } else if (argc >= 3) {
        GUI_X_Scale = float(QXGetReal(args, 0));
        GUI_Y_Scale = float(QXGetReal(args, 1));
        GUI_Xoffset = float(QXGetReal(args, 2));
        // With three arguments the y offset stays at kOffsetNotSet.
        if (argc >= 4) GUI_Yoffset = float(QXGetReal(args, 3));
    }
    Recompute();
}

// A size of 0 or more is used as it is. A negative one means none was set: the window counts when
// maximised, otherwise the application surface if it exists, and failing that the window. The
// result is divided by the scale, with 0 read as 1, and cut to a whole number: a window of 1366 at
// scale 1.5 gives 910.
double GuiExtent(int32_t size, double scale, int window, int surface)
{
    double w = size;
    if (w < 0) w = GUI_Maximise ? window : GR_Surface_Exists(g_Run.applicationSurface) ? surface : window;
    return std::trunc(w / (scale == 0 ? 1.0 : scale));
}

void F_DisplayGetGuiWidth(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, GuiExtent(GUI_Width, GUI_X_Scale, GR_Window_Get_Width(),
                               GR_Surface_Get_Width(g_Run.applicationSurface)));
}

void F_DisplayGetGuiHeight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, GuiExtent(GUI_Height, GUI_Y_Scale, GR_Window_Get_Height(),
                               GR_Surface_Get_Height(g_Run.applicationSurface)));
}

// Changes the flag alone; values above 0.5 count as true.
void F_ApplicationSurfaceDrawEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    g_Run.applicationSurfaceAutoDraw = QXGetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceIsDrawEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, g_Run.applicationSurfaceAutoDraw ? 1 : 0);
}

// The size has to be noted before the flag changes, and only while the surface is enabled and
// exists. A second call that switches it off therefore keeps the size noted by the first.
void F_ApplicationSurfaceEnable(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The size to take back when it is switched on again.
    if (AppSurfaceEnabled && GR_Surface_Exists(g_Run.applicationSurface)) {
        OldApplicationWidth = GR_Surface_Get_Width(g_Run.applicationSurface);
        OldApplicationHeight = GR_Surface_Get_Height(g_Run.applicationSurface);
    }
    AppSurfaceEnabled = QXGetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceIsEnabled(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, AppSurfaceEnabled ? 1 : 0);
}

// Gives the script a four-element array in the order left, top, right, bottom, as
// Get_FullScreenOffset fills them in.
void F_ApplicationGetPosition(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    int left = 0, top = 0, right = 0, bottom = 0;
    Get_FullScreenOffset(left, top, right, bottom);
    CreateArray(&result, 4, double(left), double(top), double(right), double(bottom));
}

} // namespace

void AddGuiSizeFunctions()
{
    Function_Add("device_mouse_x_to_gui", F_DeviceMouseXToGui, 1, true);
    Function_Add("device_mouse_y_to_gui", F_DeviceMouseYToGui, 1, true);
    Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2, true);
    Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2, true);
    // Both spellings lead to the same handler, so a change there reaches scripts using either.
    Function_Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2, true);
    Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0, true);
    Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0, true);
}

void AddApplicationSurfaceFunctions()
{
    Function_Add("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1, true);
    Function_Add("application_surface_is_draw_enabled", F_ApplicationSurfaceIsDrawEnabled, 0, true);
    Function_Add("application_surface_enable", F_ApplicationSurfaceEnable, 1, true);
    Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0, true);
    Function_Add("application_get_position", F_ApplicationGetPosition, 0, true);
}
