/*
 * Turns the drawn frame into a PNG file: CaptureFrame reads the pixels back and picks the file
 * name, and WritePng encodes them. Failures travel up as false with a reason in the error string,
 * which CaptureFrame logs. A file that was not completed is removed.
 */
#include "platform/headless/FrameCapture.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Console.h"
#include "gfx/GraphicsDevice.h"

namespace {

// libpng requires its error handler not to return. The message is stored first, then the jump
// lands at the setjmp in WriteRows.
void PngError(png_structp png, png_const_charp message)
{
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// Everything libpng touches after setjmp lives outside that frame.
bool WriteRows(FILE* file, int width, int height, const uint8_t* rgba, std::string& error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, PngError, PngWarning);
    if (!png) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    // Widened to size_t before multiplying, so large images do not overflow an int. At width 320,
    // row 2 starts at byte 2560.
    for (int y = 0; y < height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * width * 4);
    // Set to true only after the last write call, so a jump back finds it still false.
    bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, nullptr);
        ok = true;
    } else if (!info) {
        error = "out of memory";
    }
    // Runs after success and failure alike.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return ok;
}

} // namespace

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgba, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    bool ok = WriteRows(file, width, height, rgba, error);
    // A full disk shows only when the buffered bytes go out.
    if (std::fclose(file) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) std::remove(path.c_str());
    return ok;
}

bool CaptureFrame(const std::string& dir, int64_t frame)
{
    const std::string path = dir + "/frame-" + std::to_string(frame) + ".png";
    const int width = Graphics_DisplayWidth();
    const int height = Graphics_DisplayHeight();
    // Negative sizes count as zero, leaving the buffer empty and ending the capture below. A 640
    // by 480 display needs 1228800 bytes.
    std::vector<uint8_t> pixels(static_cast<size_t>(width > 0 ? width : 0) * (height > 0 ? height : 0) * 4);
    if (pixels.empty() || !Graphics::ReadPixels(0, 0, width, height, pixels.data())) {
        DebugConsoleOutput("solvane: cannot capture frame %lld: nothing was drawn\n", static_cast<long long>(frame));
        return false;
    }
    std::string error;
    if (!WritePng(path, width, height, pixels.data(), error)) {
        DebugConsoleOutput("solvane: cannot write frame %lld to \"%s\": %s\n", static_cast<long long>(frame),
                           path.c_str(), error.c_str());
        return false;
    }
    return true;
}
