// The overlay's platform back end: display size, time, mouse, keys, typed
// characters and a gamepad go from the platform layer into Dear ImGui.
#pragma once

#include <cstdint>

// Clipboard and key set-up of Dear ImGui's input record (once).
void ImGui_ImplQB_Init();
// Feeds one Dear ImGui frame's input.
void ImGui_ImplQB_NewFrame();
// A typed character; ignored until Dear ImGui is set up.
void ImGui_ImplQB_AddChar(uint32_t character);
// A key of the runner's key codes (1..255) went down or up. Kept here, as
// keys the overlay takes never reach the runner's key state.
void ImGui_ImplQB_AddKey(int key, bool down);
// Forgets every key held (a new run starts with none).
void ImGui_ImplQB_ReleaseKeys();
