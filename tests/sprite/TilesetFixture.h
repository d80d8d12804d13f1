// Loading the "SPRT" and "BGND" chunks of a packed description straight into
// the sprite and tileset tables, with the packed file standing as the loaded
// game file and the debug console captured.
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
#include "sprite/SpriteModule.h"
#include "sprite/Tileset.h"
#include "sprite/TilesetTable.h"

namespace tilesettest {

// The file stays loaded while the object lives; the tables are emptied when
// it goes.
class LoadedTilesets {
public:
    explicit LoadedTilesets(std::string_view description)
    {
        auto packed = solvane::gamedata::PackDescription(description);
        EXPECT_TRUE(packed.ok()) << packed.error;
        bytes = std::move(packed.bytes);
        savedBase_ = g_pWADBaseAddress;
        savedLength_ = g_WADLength;
        g_pWADBaseAddress = bytes.data();
        g_WADLength = uint32_t(bytes.size());
        const uint8_t* chunk = nullptr;
        uint32_t length = 0;
        SpriteChunkView sprites{};
        for (uint64_t at = 8; at + 8 <= bytes.size();) {
            const uint32_t n = ReadU32(bytes.data() + at + 4);
            if (std::memcmp(bytes.data() + at, "BGND", 4) == 0) {
                chunk = bytes.data() + at + 8;
                length = n;
            }
            if (std::memcmp(bytes.data() + at, "SPRT", 4) == 0) {
                sprites.base = bytes.data();
                sprites.fileLength = bytes.size();
                sprites.chunkBegin = at + 8;
                sprites.chunkEnd = at + 8 + n;
            }
            at += 8 + uint64_t(n);
        }
        spritetest::CaptureConsole capture;
        TConsole* saved = g_pDebugConsole;
        g_pDebugConsole = &capture;
        Sprite_Init();
        if (sprites.base) Sprite_LoadChunk(sprites);
        Tileset_Init();
        loaded = chunk && Tileset_Load(chunk, length, bytes.data());
        g_pDebugConsole = saved;
        log = capture.text;
    }
    ~LoadedTilesets()
    {
        Tileset_Init();
        Sprite_Init();
        g_pWADBaseAddress = savedBase_;
        g_WADLength = savedLength_;
    }
    LoadedTilesets(const LoadedTilesets&) = delete;
    LoadedTilesets& operator=(const LoadedTilesets&) = delete;

    bool loaded = false;
    std::string log;
    std::vector<uint8_t> bytes;

private:
    uint8_t* savedBase_ = nullptr;
    uint32_t savedLength_ = 0;
};

}  // namespace tilesettest
