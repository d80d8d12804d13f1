// The keyboard and mouse stages of a step: the input state of the step
// turned into key-held, key-pressed, key-released and mouse events. Button
// and enter/leave events go only to instances under the mouse, tested in
// the space of the instance's collision domain (room, view or GUI).
#pragma once

#include <cstdint>

void HandleKeyboard();
// Event type 5, 9 or 10 with the subtype on every instance that has it.
void HandleKey(int subtype);
void HandleKeyPress(int subtype);
void HandleKeyRelease(int subtype);

void HandleMouse();
// A mouse event on the instances under the mouse.
void HandleButton(int subtype);
// A mouse event on every instance that has it.
void HandleMouseGlobal(int subtype);
// Updates which instances the mouse is over and raises enter and leave.
void HandleEnter();
// A room-space mouse position turned into a view-space one.
void GetViewDimensions(float& x, float& y);
// Where a GUI-space or view-space instance tests a gesture point: the GUI
// position of the mouse as the last mouse stage took it, or the point
// through GetViewDimensions.
void GestureInstancePoint(uint32_t instanceFlags, float& x, float& y);
