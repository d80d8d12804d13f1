// Decoding of images held in memory into 32-bit RGBA pixels, and the file
// formats that the texture code tells apart by their first bytes.
//
// Pixel layout of every decoder's output: width x height 32-bit words, rows
// top to bottom, no padding; R in bits 0-7, G 8-15, B 16-23, A 24-31, so
// the bytes in memory are R, G, B, A. Blocks come from MemoryManager
// (cleared) unless a reader says otherwise, and are released with the
// matching Free function. Every reader bounds its reads by the length given:
// damaged or cut data gives null (and a log line), never a read past it.
#pragma once

#include <cstdint>

// The largest decoded image accepted (16384 x 16384 RGBA): a damaged or
// hostile header cannot ask for more memory than that.
constexpr uint64_t kMaxImageBytes = uint64_t(1) << 30;
// Both sizes positive and width x height x 4 within kMaxImageBytes.
bool ImageSizeAllowed(int64_t width, int64_t height);

// A four-character code as the little-endian word of its bytes.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

// The format of an image file, from its first bytes.
enum class ImageFileFormat : int32_t { Unknown = 0, PNG, QOIF, GIF, JPEG, DDS, ASTC, RAW, PVR };

// The first 32-bit word (little-endian) decides; "PVR!" at byte 44 is tried
// only when no other test matched. Fewer than 4 bytes give Unknown.
ImageFileFormat IdentifyImageFile(const void* data, uint32_t length);
// The first word of the file as the "Unknown texture format" report shows
// it; 0 for fewer than 4 bytes.
uint32_t ImageFileFirstWord(const void* data, uint32_t length);

// Pixel decoders: (file data, length, out width, out height, scale flag).
// Null on failure; the sizes are written on success (the PNG reader writes
// -1 to both on failure).

// The pixels belong to the one global PNG slot and are released by
// FreePNGFile(); main thread only. The only reader that applies the global
// texture scale when the scale flag is set.
uint32_t* ReadPNGFile(const void* data, uint32_t length, int* width, int* height, bool scale);
void FreePNGFile();
uint32_t* ReadQOIFFile(const void* data, uint32_t length, int* width, int* height, bool scale);
void FreeQOIFFile(void* pixels);
uint32_t* ReadJPEGFile(const void* data, uint32_t length, int* width, int* height, bool scale);
void FreeJPEGFile(void* pixels);
// fillTransparent: transparent pixels take the average colour of their
// opaque 3x3 neighbours (alpha stays 0), so filtering shows no dark rims.
uint32_t* ReadGIFFile(const void* data, uint32_t length, int* width, int* height, bool scale, bool fillTransparent);
void FreeGIFFile(void* pixels);
// A copy of the payload after the header (all mip levels); no decoding and
// no size written.
void* ReadDDSFile(const void* data, uint32_t length, int* width, int* height, bool scale);
void FreeDDSFile(void* block);

// ASTC decoded in software: 2D LDR files whose blocks are all present; the
// pixels come from MemoryManager. Null, with a console line, otherwise.
uint32_t* ReadASTCFile(const void* data, uint32_t length, int* width, int* height);
void FreeASTCFile(void* pixels);

// Header readers: the size without decoding. 1 on success, 0 on failure.
// The PNG reader writes -1 to both sizes on failure.
int ReadPNGFileHeader(const void* data, uint32_t length, int* width, int* height, bool scale);
int ReadJPEGFileHeader(const void* data, uint32_t length, int* width, int* height, bool scale);
// The logical screen size.
int ReadGIFFileHeader(const void* data, uint32_t length, int* width, int* height, bool scale);
// 0 unless the magic is "fioq" or "2zoq" and the header is complete.
int ReadQOIFFileHeader(const void* data, uint32_t length, int* width, int* height, bool scale);
// format: in, the caller's default format; out, the texture format number
// ("DXT5" 5, BC7 16, ASTC 17). The block outputs may be null and are
// written only for ASTC.
int ReadDDSFileHeader(const void* data, uint32_t length, int* width, int* height, int* mipCount, int* format,
                      bool scale, int* blockWidth, int* blockHeight);
// The stored formats that upload without decoding. Each gives the size and
// the texture format number (6 8-bit RGBA, 11 16-bit 4-4-4-4).
int ReadASTCFileHeader(const void* data, uint32_t length, int* width, int* height, int* format);
// RAW is refused when its rows run past the end of the file.
int ReadRAWFileHeader(const void* data, uint32_t length, int* width, int* height, int* format);
// PVRTC cannot be sampled here: the size is written when the header is
// readable (for a stand-in image), an error is logged and 0 returned.
int ReadPVRFileHeader(const void* data, uint32_t length, int* width, int* height, int* format);

// Receives a decode's result on the worker thread: pixels (null on failure;
// the callback owns them and frees them with MemoryManager::Free), width and
// height (-1 when unknown) and the caller's value unchanged.
using ImageDecodeCallback = void (*)(void* pixels, int width, int height, uint64_t user);

// One asynchronous decode, made by the asynchronous reader and deleted by
// the job after the callback returns. The data must stay valid until then.
struct SImageDecodeJob {
    const void* data;
    uint32_t length;
    bool scale;
    ImageDecodeCallback callback;
    uint64_t user;
};

// Queue the decode on the job manager (a worker thread). False, with
// nothing queued, for null data, length 0, a null callback, no job manager,
// or a queue that refused the job.
bool ReadPNGFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                      bool scale);
bool ReadQOIFFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                       bool scale);
bool ReadJPEGFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                       bool scale);
bool ReadGIFFileAsync(const void* data, uint32_t length, ImageDecodeCallback callback, uint64_t user, int32_t token,
                      bool scale);
// Decodes a PNG, QOIF, GIF or JPEG image on the calling thread through the
// same path as the queued decodes, which shares nothing between threads:
// MemoryManager pixels and their size, or null.
uint32_t* DecodeImageOnThisThread(ImageFileFormat kind, const void* data, uint32_t length, int& width, int& height);

// The job functions; the argument is an SImageDecodeJob*.
void ReadPNGFileAsyncThreadFunc(int64_t job);
void ReadQOIFileAsyncThreadFunc(int64_t job);
void ReadJPEGFileAsyncThreadFunc(int64_t job);
void ReadGIFFileAsyncThreadFunc(int64_t job);

// The global texture scale (a power of two, 1 at start), set by game code.
extern int g_TextureScale;
// 2x2 box-filter downscale; destination and source may be the same block.
void HalfTextureRGBA(int newWidth, int newHeight, uint32_t* dest, int sourceWidth, int sourceHeight,
                     const uint32_t* source);
// Halves the pixels in place while the global scale asks for it and both
// sizes are at least 2.
void ApplyTextureScale(uint32_t* pixels, int* width, int* height);
