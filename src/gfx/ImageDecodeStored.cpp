// The formats that upload as stored (DDS, ASTC, RAW, PVR): their headers
// are read here, checked against the length of the file, and the DDS
// payload is copied out.
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageDecode.h"

namespace {

// These numbers leave this file through the format out-parameters of the header readers, so they
// have to agree with what the callers expect.
constexpr int kFormatRGBA8 = 6;
constexpr int kFormatRGBA4444 = 11;
constexpr int kFormatDXT5 = 5;
constexpr int kFormatBC7 = 16;
constexpr int kFormatASTC = 17;
// The 4-byte magic and the 124-byte header end at 128; the DX10 extension adds 20 bytes more.
constexpr uint32_t kDdsHeaderEnd = 128;
constexpr uint32_t kDx10HeaderEnd = 148;
constexpr uint32_t kDxgiBC7 = 98;

// Little-endian, as the ASTC header stores its sizes: bytes 00 02 00 give 512.
uint32_t Word24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Where the payload starts, or 0 when the header is refused.
uint32_t DdsPayloadOffset(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < kDdsHeaderEnd || ReadU32(bytes) != FourCC("DDS ")) return 0;
    // The header must give its own size as 124 and that of its pixel format block as 32. Flags of
    // exactly 4 mean that the format is named by the four-character code at 84, so uncompressed
    // DDS files are refused.
    if (ReadU32(bytes + 4) != 124 || ReadU32(bytes + 76) != 32 || ReadU32(bytes + 80) != 4) return 0;
    const uint32_t code = ReadU32(bytes + 84);
    // The extension is read at 128 later, so a DX10 file too short to hold it is refused here.
    if (code == FourCC("DX10")) return length >= kDx10HeaderEnd ? kDx10HeaderEnd : 0;
    if (code == FourCC("DXT5") || code == 0xFFFFFFFFu) return kDdsHeaderEnd;
    return 0;
}

} // namespace

// Returns 0 with the outputs untouched when the header is refused. It shares DdsPayloadOffset with
// ReadDDSFile, so both accept the same headers.
int ReadDDSFileHeader(const void* data, uint32_t length, int* width, int* height, int* mipCount, int* format, bool,
                      int* blockWidth, int* blockHeight)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (DdsPayloadOffset(bytes, length) == 0) return 0;
    *height = int(ReadU32(bytes + 12));
    *width = int(ReadU32(bytes + 16));
    *mipCount = int(ReadU32(bytes + 28));
    const uint32_t code = ReadU32(bytes + 84);
    if (code == FourCC("DXT5")) {
        *format = kFormatDXT5;
    } else if (code == FourCC("DX10")) {
        if (ReadU32(bytes + 128) == kDxgiBC7) *format = kFormatBC7;
    } else {
        *format = kFormatASTC;
        // The block size comes from the reserved words of the DDS header, and only for code
        // 0xFFFFFFFF. Callers that don't need it may pass null.
        if (blockWidth) *blockWidth = int(ReadU32(bytes + 32));
        if (blockHeight) *blockHeight = int(ReadU32(bytes + 36));
    }
    return 1;
}

void* ReadDDSFile(const void* data, uint32_t length, int*, int*, bool)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t offset = DdsPayloadOffset(bytes, length);
    // A header with nothing after it is refused here, which also keeps the subtraction below from
    // giving zero or wrapping.
    if (offset == 0 || offset >= length) return nullptr;
    // The block belongs to the caller, who gives it back through FreeDDSFile.
    void* block = MemoryManager::Alloc(length - offset, __FILE__, __LINE__, false);
    if (block) std::memcpy(block, bytes + offset, length - offset);
    return block;
}

void FreeDDSFile(void* block) { MemoryManager::Free(block); }

int ReadASTCFileHeader(const void* data, uint32_t length, int* width, int* height, int* format)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 16 || ReadU32(bytes) != 0x5CA1AB13u) return 0;
    *width = int(Word24(bytes + 7));
    *height = int(Word24(bytes + 10));
    *format = kFormatRGBA8;
    return 1;
}

int ReadRAWFileHeader(const void* data, uint32_t length, int* width, int* height, int* format)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 16 || ReadU32(bytes) != FourCC("RAW ")) return 0;
    // Read as signed, so a size with the top bit set turns negative and is refused below.
    const int32_t w = int32_t(ReadU32(bytes + 4));
    const int32_t h = int32_t(ReadU32(bytes + 8));
    const int f = ReadU32(bytes + 12) == 1 ? kFormatRGBA4444 : kFormatRGBA8;
    // The rows are uploaded straight from the file, so they must all be there.
    const uint64_t pixelBytes = f == kFormatRGBA4444 ? 2 : 4;
    // The size check comes first, so the casts only see positive values. A 1280 x 720 RGBA4444
    // file needs 1280 * 720 * 2 = 1843200 bytes after its 16-byte header.
    if (!ImageSizeAllowed(w, h) || uint64_t(w) * uint64_t(h) * pixelBytes > length - 16) return 0;
    *width = w;
    *height = h;
    *format = f;
    return 1;
}

int ReadPVRFileHeader(const void* data, uint32_t length, int* width, int* height, int* format)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!bytes || length < 52 || ReadU32(bytes + 44) != FourCC("PVR!")) return 0;
    *height = int(ReadU32(bytes + 4));
    *width = int(ReadU32(bytes + 8));
    *format = kFormatRGBA8;
    // No device here samples PVRTC: the size is given for a stand-in image.
    DebugConsoleOutput("FAILED: PVRTC texture data is not supported on this device\n");
    return 0;
}
