/*
 * Reads a device's stored window position and converts it to room coordinates while a room exists;
 * both getters share one helper and return one coordinate each.
 */
#include "platform/MouseViews.h"

#include "gfx/Window.h"
#include "platform/InputState.h"

namespace {

bool InRoom(int device, int& x, int& y)
{
    if (device < 0 || device >= IO_MOUSE_DEVICES) return false;
    x = MousePosX[device];
    y = MousePosY[device];
    if (Window_HasRoom()) GR_Window_Views_Convert(x, y, x, y, true);
    return true;
}

} // namespace

int GR_Window_Views_Mouse_Get_X(int device)
{
    int x, y;
    return InRoom(device, x, y) ? x : 0;
}

int GR_Window_Views_Mouse_Get_Y(int device)
{
    int x, y;
    return InRoom(device, x, y) ? y : 0;
}
