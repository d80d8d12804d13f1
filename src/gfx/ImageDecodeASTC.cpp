// ASTC files decoded in software (libastcenc), for devices and uses that
// cannot take the blocks as stored: 2D LDR images only.
#include <astcenc.h>

#include <cstring>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "gfx/ImageDecode.h"

namespace {

constexpr uint32_t kAstcHeader = 16;
constexpr uint32_t kAstcBlockBytes = 16;

// Header sizes take three bytes, lowest first: 0x00, 0x01, 0x00 gives 256.
uint32_t AstcWord24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

} // namespace

uint32_t* ReadASTCFile(const void* data, uint32_t length, int* width, int* height)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The length test comes before the first read, and the 16 bytes it demands also cover the last
    // size field, bytes 13 to 15.
    if (!bytes || length < kAstcHeader || ReadU32(bytes) != 0x5CA1AB13u) return nullptr;
    const unsigned bx = bytes[4], by = bytes[5], bz = bytes[6];
    const int64_t w = AstcWord24(bytes + 7), h = AstcWord24(bytes + 10), d = AstcWord24(bytes + 13);
    if (bz != 1 || d != 1) {
        DebugConsoleOutput("ASTC image refused: only 2D images are read\n");
        return nullptr;
    }
    // Zero block sizes must be refused before the block count below divides by them.
    if (bx == 0 || by == 0 || !ImageSizeAllowed(w, h)) {
        DebugConsoleOutput("ASTC image refused: block %u x %u, size %lld x %lld\n", bx, by, (long long)w,
                           (long long)h);
        return nullptr;
    }
    astcenc_config config;
    // The library decides which block sizes exist; the check above only rules out zero.
    if (astcenc_config_init(ASTCENC_PRF_LDR, bx, by, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config) !=
        ASTCENC_SUCCESS) {
        DebugConsoleOutput("ASTC image refused: block size %u x %u is not an ASTC block size\n", bx, by);
        return nullptr;
    }
    // Partly filled edge blocks are stored whole, so both divisions round up: 100 x 50 in 8 x 8
    // blocks is 13 x 7 = 91 blocks, or 1456 bytes.
    const uint64_t blocks = uint64_t((w + bx - 1) / bx) * uint64_t((h + by - 1) / by);
    // The subtraction cannot wrap, because length was found to be at least the header size. Bytes
    // after the last block are accepted and ignored.
    if (blocks * kAstcBlockBytes > length - kAstcHeader) {
        DebugConsoleOutput("ASTC image refused: the file holds fewer blocks than its size needs\n");
        return nullptr;
    }
    astcenc_context* context = nullptr;
    // Allocated for one thread, which is why the decode call below passes thread index 0.
    if (astcenc_context_alloc(&config, 1, &context) != ASTCENC_SUCCESS) {
        DebugConsoleOutput("ASTC image refused: the decoder could not start\n");
        return nullptr;
    }
    auto* pixels = static_cast<uint32_t*>(
        MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4u, __FILE__, __LINE__, true));
    void* slices[1] = {pixels};
    astcenc_image image;
    image.dim_x = unsigned(w);
    image.dim_y = unsigned(h);
    image.dim_z = 1;
    image.data_type = ASTCENC_TYPE_U8;
    image.data = slices;
    // Channels keep their order, so the 8-bit output already has the R, G, B, A byte layout that
    // the other decoders give.
    const astcenc_swizzle swizzle = {ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    const astcenc_error result =
        astcenc_decompress_image(context, bytes + kAstcHeader, size_t(blocks * kAstcBlockBytes), &image, &swizzle, 0);
    // Freed before the result is examined, so success and failure both release it; after a failure
    // only the pixels are left to free.
    astcenc_context_free(context);
    if (result != ASTCENC_SUCCESS) {
        DebugConsoleOutput("ASTC image refused: %s\n", astcenc_get_error_string(result));
        MemoryManager::Free(pixels);
        return nullptr;
    }
    *width = int(w);
    *height = int(h);
    return pixels;
}

void FreeASTCFile(void* pixels) { MemoryManager::Free(pixels); }
