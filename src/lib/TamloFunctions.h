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
// application_surface_draw_enable to application_get_position.
void AddApplicationSurfaceFunctions();
// debug_input_record, debug_input_save, debug_input_playback and
// qbl_release_mode (DebugInputFunctions.cpp).
void AddDebugInputFunctions();
// url_open to cloud_synchronise: URLs, the store rating, the cloud saves
// (UrlFunctions.cpp).
void AddUrlFunctions();
// video_open to video_get_volume: the platform's video player
// (VideoFunctions.cpp).
void AddVideoFunctions();
// Game end: stops the video without an event and frees its surface and buffer.
void QuitVideoFunctions();
// virtual_key_add, virtual_key_delete, virtual_key_show, virtual_key_hide.
void AddVirtualKeyFunctions();
// device_mouse_check_button, its pressed and released forms, device_mouse_x
// and device_mouse_y (KeyboardMouseFunctions.cpp).
void AddDeviceMouseFunctions();

// The runtime's debug mode (on at start-up): the checking handlers of the
// grid and vertex functions when on, the fast ones when off.
void SetDebugMode(bool on);

// Once per step, from the frame's input handling: the system's pause of
// this step.
void UpdateTamloFunctions();
// Game end: the operating-system family's players and their surfaces go.
void QuitTamloFunctions();
