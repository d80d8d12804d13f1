// The runtime's own "QOIF" image format: a 12-byte header and a stream of
// byte-aligned operations against the previous pixel and a 64-entry cache;
// "2zoq" files wrap a whole "fioq" file in bzip2.
#include <bzlib.h>

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageDecode.h"

namespace {

constexpr uint32_t kPlainMagic = FourCC("fioq");
constexpr uint32_t kCompressedMagic = FourCC("2zoq");
constexpr uint32_t kHeaderBytes = 12;
// The longest operation is 5 bytes for one pixel; a little room is left for
// bytes after the last operation, which are ignored.
constexpr uint64_t kMaxOpBytesPerPixel = 5;
constexpr uint64_t kTrailingSlack = 4096;
// The most pixels one byte of operations gives: a long run, 8224 pixels in
// two bytes.
constexpr uint64_t kMaxPixelsPerOpByte = 4112;

int Half(const uint8_t* p) { return int(p[0]) | int(p[1]) << 8; }

// The value of the low `bits` bits as two's complement.
int Signed(uint32_t value, int bits)
{
    const uint32_t sign = 1u << (bits - 1);
    value &= (sign << 1) - 1;
    return int(value ^ sign) - int(sign);
}

uint32_t AddChannels(uint32_t pixel, int r, int g, int b, int a)
{
    const uint32_t nr = (pixel + uint32_t(r)) & 0xFFu;
    const uint32_t ng = ((pixel >> 8) + uint32_t(g)) & 0xFFu;
    const uint32_t nb = ((pixel >> 16) + uint32_t(b)) & 0xFFu;
    const uint32_t na = ((pixel >> 24) + uint32_t(a)) & 0xFFu;
    return nr | ng << 8 | nb << 16 | na << 24;
}

uint32_t CacheSlot(uint32_t pixel) { return (pixel ^ (pixel >> 8) ^ (pixel >> 16) ^ (pixel >> 24)) & 63u; }

// Runs the operations in ops[0, length) until count pixels are out. False
// when the stream ends first; pixels past count are never written.
bool DecodeOperations(const uint8_t* ops, size_t length, uint32_t* out, size_t count)
{
    uint32_t cache[64] = {};
    uint32_t previous = 0xFF000000u;
    size_t pos = 0;
    size_t emitted = 0;
    while (emitted < count) {
        if (pos >= length) return false;
        const uint32_t tag = ops[pos++];
        size_t run = 0;
        bool written = true;
        switch (tag >> 5) {
        case 0: case 1:  // 00iiiiii: a cached pixel
            previous = cache[tag & 63u];
            out[emitted++] = previous;
            continue;
        case 2:  // 010nnnnn: a short run
            run = (tag & 31u) + 1;
            written = false;
            break;
        case 3:  // 011nnnnn mmmmmmmm: a long run
            if (pos >= length) return false;
            run = ((size_t(tag & 31u) << 8) | ops[pos++]) + 33;
            written = false;
            break;
        case 4: case 5:  // 10rrggbb
            previous = AddChannels(previous, Signed(tag >> 4, 2), Signed(tag >> 2, 2), Signed(tag, 2), 0);
            break;
        case 6: {  // 110rrrrr ggggbbbb
            if (pos >= length) return false;
            const uint32_t b1 = ops[pos++];
            previous = AddChannels(previous, Signed(tag, 5), Signed(b1 >> 4, 4), Signed(b1, 4), 0);
            break;
        }
        default:
            if ((tag & 0x10u) == 0) {  // 1110rrrr rgggggbb bbbaaaaa
                if (length - pos < 2) return false;
                const uint32_t b1 = ops[pos], b2 = ops[pos + 1];
                pos += 2;
                previous = AddChannels(previous, Signed(((tag & 15u) << 1) | (b1 >> 7), 5), Signed(b1 >> 2, 5),
                                       Signed(((b1 & 3u) << 3) | (b2 >> 5), 5), Signed(b2, 5));
            } else {  // 1111rgba: the flagged channels replaced, R first
                uint8_t channels[4] = {uint8_t(previous), uint8_t(previous >> 8), uint8_t(previous >> 16),
                                       uint8_t(previous >> 24)};
                for (int c = 0; c < 4; ++c) {
                    if ((tag & (8u >> c)) == 0) continue;
                    if (pos >= length) return false;
                    channels[c] = ops[pos++];
                }
                previous = uint32_t(channels[0]) | uint32_t(channels[1]) << 8 | uint32_t(channels[2]) << 16 |
                           uint32_t(channels[3]) << 24;
            }
            break;
        }
        if (written) {
            cache[CacheSlot(previous)] = previous;
            out[emitted++] = previous;
            continue;
        }
        run = std::min(run, count - emitted);
        std::fill_n(out + emitted, run, previous);
        emitted += run;
    }
    return true;
}

bool HeaderUsable(const uint8_t* bytes, uint32_t length)
{
    if (!bytes || length < kHeaderBytes) return false;
    const uint32_t magic = ReadU32(bytes);
    if (magic != kPlainMagic && magic != kCompressedMagic) return false;
    return ImageSizeAllowed(Half(bytes + 4), Half(bytes + 6));
}

uint32_t* Fail(void* pixels, void* inflated)
{
    MemoryManager::Free(inflated);
    MemoryManager::Free(pixels);
    DebugConsoleOutput("ReadQOIF :: a QOIF error occured\n");
    return nullptr;
}

} // namespace

uint32_t* ReadQOIFFile(const void* data, uint32_t length, int* width, int* height, bool)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!HeaderUsable(bytes, length)) return Fail(nullptr, nullptr);
    const int w = Half(bytes + 4);
    const int h = Half(bytes + 6);
    const size_t count = size_t(w) * size_t(h);

    const uint8_t* file = bytes;
    uint32_t fileLength = length;
    uint8_t* inflated = nullptr;
    if (ReadU32(bytes) == kCompressedMagic) {
        const uint32_t declared = ReadU32(bytes + 8);
        if (declared < kHeaderBytes || declared > kHeaderBytes + count * kMaxOpBytesPerPixel + kTrailingSlack)
            return Fail(nullptr, nullptr);
        inflated = static_cast<uint8_t*>(MemoryManager::Alloc(declared, __FILE__, __LINE__, false));
        if (!inflated) return Fail(nullptr, nullptr);
        unsigned int produced = declared;
        const int status = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(inflated), &produced,
                                                      const_cast<char*>(reinterpret_cast<const char*>(bytes + 12)),
                                                      length - kHeaderBytes, 1, 0);
        if (status != BZ_OK) return Fail(nullptr, inflated);
        file = inflated;
        fileLength = produced;
        // The pixel block is sized from the outer header: an inner file of
        // another size is damaged.
        if (fileLength < kHeaderBytes || Half(file + 4) != w || Half(file + 6) != h) return Fail(nullptr, inflated);
    }
    if (ReadU32(file) != kPlainMagic) return Fail(nullptr, inflated);
    // A header that asks for more pixels than its operations could give is
    // refused before its pixels are allocated: a few bytes must not make the
    // reader take and clear a gigabyte.
    if (count > uint64_t(fileLength - kHeaderBytes) * kMaxPixelsPerOpByte) return Fail(nullptr, inflated);
    auto* pixels = static_cast<uint32_t*>(MemoryManager::Alloc(count * 4, __FILE__, __LINE__, true));
    if (!pixels) return Fail(nullptr, inflated);
    if (!DecodeOperations(file + kHeaderBytes, fileLength - kHeaderBytes, pixels, count))
        return Fail(pixels, inflated);
    MemoryManager::Free(inflated);
    *width = w;
    *height = h;
    return pixels;
}

void FreeQOIFFile(void* pixels) { MemoryManager::Free(pixels); }

int ReadQOIFFileHeader(const void* data, uint32_t length, int* width, int* height, bool)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!HeaderUsable(bytes, length)) return 0;
    *width = Half(bytes + 4);
    *height = Half(bytes + 6);
    return 1;
}
