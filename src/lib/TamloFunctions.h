// The operating-system registrar's families and their work in each step.
#pragma once

// virtual_key_add, virtual_key_delete, virtual_key_show, virtual_key_hide.
void AddVirtualKeyFunctions();
// device_mouse_check_button, its pressed and released forms, device_mouse_x
// and device_mouse_y (KeyboardMouseFunctions.cpp).
void AddDeviceMouseFunctions();

// Once per step, from the frame's input handling: the system's pause of
// this step.
void UpdateTamloFunctions();
