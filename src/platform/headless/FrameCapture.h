// Test tooling shared by the hosts: writes the drawn frame to a PNG file.
#pragma once

#include <cstdint>
#include <string>

// Reads the screen back from the graphics device and writes it to
// DIR/frame-N.png (8-bit RGBA, the display's size). False, with the reason
// logged, when nothing was drawn or the file could not be written.
bool CaptureFrame(const std::string& dir, int64_t frame);

// Writes rows of 4-byte RGBA pixels, top row first, as a PNG file; the
// reason it failed goes to error.
bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string& error);
