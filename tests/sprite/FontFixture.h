// Loading "FONT" chunks of packed descriptions straight into the font
// table, with the packed file standing as the loaded game file and the
// debug console captured.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "SpriteFixture.h"
#include "core/ByteOrder.h"
#include "core/GameFile.h"
#include "gamedata/description/Description.h"
#include "sprite/Font.h"
#include "sprite/FontTable.h"

namespace fonttest {

// The file stays loaded (and the game file globals point at it) while the
// object lives; the table is emptied when it goes.
class LoadedFonts {
public:
    // The base address, length and version swapped here are put back by the destructor, so
    // overlapping objects must end in reverse order of creation, or a stale address is restored.
    // The expectations don't stop the test; a caller learns the outcome from `loaded`.
    LoadedFonts(std::string_view description, int headerVersion = 17)
    {
        auto packed = solvane::gamedata::PackDescription(description);
        EXPECT_TRUE(packed.ok()) << packed.error;
        bytes_ = std::move(packed.bytes);
        savedBase_ = g_pWADBaseAddress;
        savedLength_ = g_WADLength;
        savedVersion_ = g_Header.version;
        g_pWADBaseAddress = bytes_.data();
        g_WADLength = uint32_t(bytes_.size());
        g_Header.version = headerVersion;
        const uint8_t* chunk = nullptr;
        uint32_t length = 0;
        SpriteChunkView sprites{};
        // Chunks follow an 8-byte file header, each a 4-byte tag, a 4-byte length and its data. A
        // chunk at 8 with length 20 has data at 16 and the next chunk at 36. The 64-bit offset
        // can't wrap on a large length.
        for (uint64_t at = 8; at + 8 <= bytes_.size();) {
            const uint32_t n = ReadU32(bytes_.data() + at + 4);
            if (std::memcmp(bytes_.data() + at, "FONT", 4) == 0) {
                chunk = bytes_.data() + at + 8;
                length = n;
            }
            if (std::memcmp(bytes_.data() + at, "SPRT", 4) == 0) {
                sprites.base = bytes_.data();
                sprites.fileLength = bytes_.size();
                sprites.chunkBegin = at + 8;
                sprites.chunkEnd = at + 8 + n;
            }
            at += 8 + uint64_t(n);
        }
        EXPECT_NE(chunk, nullptr) << "no FONT chunk";
        spritetest::CaptureConsole capture;
        TConsole* saved = g_pDebugConsole;
        g_pDebugConsole = &capture;
        Sprite_Init();
        if (sprites.base) Sprite_LoadChunk(sprites);
        Font_Init();
        loaded = chunk && Font_Load(chunk, length, bytes_.data());
        // Restored before `capture` goes out of scope, since the global would otherwise point at a
        // dead object.
        g_pDebugConsole = saved;
        log = capture.text;
    }
    ~LoadedFonts()
    {
        // The tables are emptied while `bytes_` still exists; members are destroyed only after
        // this body.
        Font_Init();
        Sprite_Init();
        g_pWADBaseAddress = savedBase_;
        g_WADLength = savedLength_;
        g_Header.version = savedVersion_;
    }
    LoadedFonts(const LoadedFonts&) = delete;
    LoadedFonts& operator=(const LoadedFonts&) = delete;

    bool loaded = false;
    std::string log;

private:
    std::vector<uint8_t> bytes_;
    uint8_t* savedBase_ = nullptr;
    uint32_t savedLength_ = 0;
    int savedVersion_ = 0;
};

// Zero-terminated 32-bit codes of UTF-8 text.
inline std::vector<uint32_t> Codes(std::string_view text)
{
    std::vector<uint32_t> out;
    for (size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        // The lead byte gives the sequence length, and each following byte adds six bits. For C3
        // A9, n is 2, c starts at 3, and 3 << 6 | 0x29 gives 0xE9.
        int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
        uint32_t c = n == 1 ? b : n == 2 ? (b & 0x1Fu) : n == 3 ? (b & 0x0Fu) : (b & 0x07u);
        for (int k = 1; k < n; ++k) c = c << 6 | (uint8_t(text[i + size_t(k)]) & 0x3Fu);
        out.push_back(c);
        i += size_t(n);
    }
    out.push_back(0);
    return out;
}

}  // namespace fonttest
