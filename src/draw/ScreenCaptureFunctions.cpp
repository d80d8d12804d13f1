// screen_save, screen_save_part and the pixel reads of the current target.
#include "draw/ScreenCaptureFunctions.h"

#include <cmath>
#include <cstring>

#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/FileAreaAccess.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "core/SavePaths.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/ImageWrite.h"
#include "gfx/Surface.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Decodes a 16-bit float: one sign bit, five exponent bits, ten mantissa bits. 0x3C00 has exponent
// 15 and mantissa 0, giving 1024 * 2^-10 = 1; 0xC000 gives -2.
double Half(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    const double sign = (h & 0x8000) ? -1.0 : 1.0;
    // Exponent 0 has no implied leading bit, so 0x0001 is 2^-24 and 0x0000 is 0.
    if (exponent == 0) return sign * std::ldexp(mantissa, -24);
    // The largest exponent stands for infinity, or for NaN when the mantissa is not zero.
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    return sign * std::ldexp(mantissa + 1024, exponent - 25);
}

// The index counts elements of T, not bytes. Copying avoids reading through a pointer that may not
// be aligned for T.
template <typename T>
T Load(const uint8_t* p, int index)
{
    T v;
    std::memcpy(&v, p + index * sizeof(T), sizeof(T));
    return v;
}

// Spreads 0 to 15 evenly over 0 to 255 by repeating the digit: 0xA becomes 0xAA.
uint32_t Scale4(uint32_t nibble) { return nibble * 17; }

// The rectangle grabbed from the current target and saved, for both saves.
void SaveRect(const char* name, int x, int y, int w, int h, const char* unsupported)
{
    // The grab receives the addresses of w, h and format, so the save uses whatever it left in
    // them.
    eTextureFormat format = eTextureFormat_A8R8G8B8;
    uint8_t* pixels = Graphics::GrabScreenRect(0, 0, x, y, &w, &h, &format);
    if (!pixels) return;
    if (format == eTextureFormat_A8R8G8B8)
        SaveOpaquePNG(name, pixels, w, h);
    else
        QXError(unsupported, GetSurfaceFormatName(format));
    // Reached on both branches, so the buffer is freed after an error as well.
    MemoryManager::Free(pixels);
}

void F_ScreenSave(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    int w = 0, h = 0;
    GR_D3D_Get_Region(w, h);
    SaveRect(name, 0, 0, w, h, "screen_save() trying to save screen from surface with unsupported format %s");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* name = QXGetString(args, 0);
    // Wide enough that no clipping of script numbers overflows.
    int64_t x = QXGetInt32(args, 1), y = QXGetInt32(args, 2), w = QXGetInt32(args, 3), h = QXGetInt32(args, 4);
    // The part left of the edge comes off the width before x is zeroed: x = -10 and w = 100 leave
    // x = 0 and w = 90.
    if (x < 0) w += x, x = 0;
    if (y < 0) h += y, y = 0;
    const int64_t windowW = Graphics_DisplayWidth(), windowH = Graphics_DisplayHeight();
    // With a display 1920 wide, x = 1900 and w = 100 leave 20. An x beyond the edge makes w zero
    // or negative, and the test below then ends the call without a file.
    if (w > windowW - x) w = windowW - x;
    if (h > windowH - y) h = windowH - y;
    if (w < 1 || h < 1) return;
    SaveRect(name, int(x), int(y), int(w), int(h), "screen_save_part() trying to save screen from surface with unsupported format %s");
}

// Starts from 0, which stays the answer when nothing could be grabbed or the format is unknown.
void GetPixel(RValue& result, RValue* args, bool withAlpha)
{
    SetReal(&result, 0);
    // Rounds to the nearest pixel, halves away from zero: 2.5 reads pixel 3.
    const int x = int(std::lround(QXGetFloat(args, 0))), y = int(std::lround(QXGetFloat(args, 1)));
    int w = 1, h = 1;
    eTextureFormat format = eTextureFormat_A8R8G8B8;
    uint8_t* pixel = Graphics::GrabScreenRect(0, 0, x, y, &w, &h, &format);
    if (!pixel) return;
    ConvertSurfColToRValue(pixel, format, &result);
    MemoryManager::Free(pixel);
    if (!withAlpha) DropPixelAlpha(&result);
}

void F_DrawGetPixel(RValue& result, CInstance*, CInstance*, int, RValue* args) { GetPixel(result, args, false); }
void F_DrawGetPixelExt(RValue& result, CInstance*, CInstance*, int, RValue* args) { GetPixel(result, args, true); }

} // namespace

// Turns one pixel into a script value: a packed number, or an array of four for the floating-point
// layouts, whose values would not fit in bytes. Null data or an unlisted format answers false and
// leaves 0.
bool ConvertSurfColToRValue(const uint8_t* p, int format, RValue* result)
{
    SetReal(result, 0);
    if (!p) return false;
    switch (format) {
    case 6: SetReal(result, double(Load<uint32_t>(p, 0))); return true;
    // A single-channel pixel still gives four entries, the last three 0.
    case 9: CreateArray(result, 4, Half(Load<uint16_t>(p, 0)), 0.0, 0.0, 0.0); return true;
    case 10: CreateArray(result, 4, double(Load<float>(p, 0)), 0.0, 0.0, 0.0); return true;
    case 11: {
        const uint32_t v = Load<uint16_t>(p, 0);
        // Widens four bits per channel to eight and swaps the first and third: 0xF123 becomes
        // 0xFF332211.
        SetReal(result, double(Scale4((v >> 8) & 15) | Scale4((v >> 4) & 15) << 8 | Scale4(v & 15) << 16 |
                               Scale4((v >> 12) & 15) << 24));
        return true;
    }
    case 12: SetReal(result, double(p[0])); return true;
    case 13: SetReal(result, double(Load<uint16_t>(p, 0))); return true;
    case 14:
        CreateArray(result, 4, Half(Load<uint16_t>(p, 0)), Half(Load<uint16_t>(p, 1)), Half(Load<uint16_t>(p, 2)),
                    Half(Load<uint16_t>(p, 3)));
        return true;
    case 15:
        CreateArray(result, 4, double(Load<float>(p, 0)), double(Load<float>(p, 1)), double(Load<float>(p, 2)),
                    double(Load<float>(p, 3)));
        return true;
    default: return false;
    }
}

// Works in place on what ConvertSurfColToRValue answered: an array keeps its first three entries,
// and 0xFF332211 becomes 0x332211. Other kinds are left alone.
void DropPixelAlpha(RValue* value)
{
    if (value->Kind() == VALUE_ARRAY) {
        RValue cut;
        RefDynamicArrayOfRValue* a = value->pRefArray;
        CreateArray(&cut, 3, REAL_RValue_Ex(Array_GetEntry(a, 0)), REAL_RValue_Ex(Array_GetEntry(a, 1)),
                    REAL_RValue_Ex(Array_GetEntry(a, 2)));
        // Released only after the three numbers were copied out, since this may free the array.
        RELEASE_RValue(value);
        *value = cut;
        return;
    }
    if (value->Kind() == VALUE_REAL) SetReal(value, double(uint32_t(value->val) & 0xFFFFFFu));
}

void MakeOpaque(uint8_t* pixels, int width, int height)
{
    // Four bytes per pixel with alpha last. The product is taken in size_t so that it is not
    // computed as an int.
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) pixels[i * 4 + 3] = 255;
}

// Overwrites alpha in the caller's buffer, which stays the caller's to free. The pixels are
// untouched when the name is null or has no writable path.
bool SaveOpaquePNG(const char* name, uint8_t* pixels, int width, int height)
{
    char path[4096];
    if (!name || !GameFile_WritablePath(name, path, sizeof path)) return false;
    MakeOpaque(pixels, width, height);
    // The folders must exist before the file can be opened for writing.
    SavePaths::CreateParentDirectories(path);
    return WritePNG32(path, pixels, width, height);
}

void AddScreenCaptureFunctions()
{
    Function_Add("screen_save", F_ScreenSave, 1, true);
    Function_Add("screen_save_part", F_ScreenSavePart, 5, true);
    Function_Add("draw_getpixel", F_DrawGetPixel, 2, true);
    Function_Add("draw_getpixel_ext", F_DrawGetPixelExt, 2, true);
}
