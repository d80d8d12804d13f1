// Where a mouse device is in the running room: its window position seen
// through the views that room drawing defined last.
#pragma once

// Device 0..9 in room coordinates through the view under it (through the
// lowest shown view when it is under none); the window position while no
// room runs; 0 for any other device.
int GR_Window_Views_Mouse_Get_X(int device);
int GR_Window_Views_Mouse_Get_Y(int device);
