// The operating-system registrar's families and their work in each step.
#pragma once

// get_timer to os_set_orientation_lock: the timer, tilt, the device's facts,
// language and region, DPI, the pause, network, power saving and
// orientations (OsFunctions.cpp).
void AddOsFunctions();
// device_mouse_raw_x and device_mouse_raw_y.
void AddRawMouseFunctions();
// device_mouse_x_to_gui to display_get_gui_height: the GUI's size and scale
// (GuiSizeFunctions.cpp).
void AddGuiSizeFunctions();
// application_surface_enable, application_surface_is_enabled and
// application_get_position.
void AddApplicationSurfaceFunctions();
// url_get_domain.
void AddUrlFunctions();
// video_open to video_get_volume: no video player here (VideoFunctions.cpp).
void AddVideoFunctions();
// virtual_key_add, virtual_key_delete, virtual_key_show, virtual_key_hide.
void AddVirtualKeyFunctions();
// device_mouse_check_button, its pressed and released forms, device_mouse_x
// and device_mouse_y (KeyboardMouseFunctions.cpp).
void AddDeviceMouseFunctions();

// Once per step, from the frame's input handling: the system's pause of
// this step.
void UpdateTamloFunctions();
