/*
 * Encodes RGBA pixels with libpng and passes the bytes to a callback as they are produced. The
 * callback version of WritePNG32 owns the libpng structures and the row table, while Write runs
 * the encoding under a setjmp. A libpng error or a refused write jumps back into Write, which logs
 * the current stage and returns false, so cleanup happens in one place on both outcomes. The path
 * version supplies a callback over a stdio file and removes that file when anything fails.
 */
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageWrite.h"

namespace {

// What the write changes after setjmp lives here, outside that frame.
struct PngWrite {
    PNGWriteFunc write;
    void* user;
    const char* stage;  // the message logged when a jump comes back
    png_structp png = nullptr;
    png_infop info = nullptr;
    // Points into the caller's pixels; only the table itself is allocated, and WritePNG32 frees
    // it.
    png_bytep* rows = nullptr;
};

// libpng requires its error handler not to return, so this leaves by the jump set in Write.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t count)
{
    auto* w = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (!w->write(w->user, data, count)) png_error(png, "write failed");
}

// Given to libpng in place of null, for which it would install its own flush and treat the user
// pointer as a FILE.
void Flush(png_structp) {}

bool Write(PngWrite& w, const void* pixels, int width, int height)
{
    // This frame must still be live whenever libpng raises an error, so every call that can jump
    // is made below, before Write returns.
    if (setjmp(png_jmpbuf(w.png))) {
        DebugConsoleOutput("%s", w.stage);
        return false;
    }
    w.stage = "[write_png_file] Error during init_io\n";
    png_set_write_fn(w.png, &w, Append, Flush);
    w.stage = "[write_png_file] Error during writing header\n";
    png_set_IHDR(w.png, w.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    w.stage = "[write_png_file] Error during writing bytes";
    w.rows = static_cast<png_bytep*>(MemoryManager::Alloc(sizeof(png_bytep) * size_t(height), __FILE__, __LINE__, true));
    if (!w.rows) png_error(w.png, "out of memory");
    // Rows are tightly packed, top row first: at width 640, row 3 starts at byte 3 * 640 * 4 =
    // 7680.
    for (int y = 0; y < height; ++y)
        w.rows[y] = const_cast<png_bytep>(static_cast<const uint8_t*>(pixels) + size_t(y) * size_t(width) * 4);
    png_write_image(w.png, w.rows);
    w.stage = "[write_png_file] Error during end of write";
    png_write_end(w.png, nullptr);
    return true;
}

bool ToFile(void* user, const uint8_t* bytes, size_t count)
{
    return std::fwrite(bytes, 1, count, static_cast<FILE*>(user)) == count;
}

} // namespace

bool WritePNG32(PNGWriteFunc write, void* user, const void* pixels, int width, int height)
{
    if (!write || !pixels || width <= 0 || height <= 0) return false;
    PngWrite w{write, user, ""};
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!w.png) {
        DebugConsoleOutput("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    w.info = png_create_info_struct(w.png);
    if (!w.info) {
        DebugConsoleOutput("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&w.png, nullptr);
        return false;
    }
    // Write returns normally even after a jump, so the table and both structures are released here
    // in either case.
    const bool ok = Write(w, pixels, width, height);
    MemoryManager::Free(w.rows);
    png_destroy_write_struct(&w.png, &w.info);
    return ok;
}

bool WritePNG32(const char* path, const void* pixels, int width, int height)
{
    if (!path) return false;
    // Opening truncates a file already there, so its old contents are lost even if the write then
    // fails.
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    bool ok = WritePNG32(ToFile, file, pixels, width, height);
    // A full disk shows only when the buffered bytes go out.
    if (std::fclose(file) != 0) ok = false;
    if (!ok) std::remove(path);
    return ok;
}
