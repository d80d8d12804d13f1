// SDL2's keyboard, text, mouse, wheel and finger events fed into the input
// state: scancodes are USB HID usages, text events give the characters, the
// mouse is the first finger and SDL's fingers are touches.
#pragma once

union SDL_Event;

// Takes one event; others than input are left alone.
void SdlInput_HandleEvent(const SDL_Event& event);
