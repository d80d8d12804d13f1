// Loading "SPRT" chunks of packed descriptions straight into the sprite
// table, with the debug console captured.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "core/ByteOrder.h"
#include "core/Console.h"
#include "gamedata/description/Description.h"
#include "sprite/SpriteChunkView.h"
#include "sprite/SpriteModule.h"
#include "support/CaptureConsole.h"

namespace spritetest {

using ::CaptureConsole;

// The packed file stays alive while its sprites point into it.
struct LoadedFile {
    std::vector<uint8_t> bytes;
    uint64_t sprtAt = 0;   // the chunk's data
    uint32_t sprtLength = 0;
    bool loaded = false;
    std::string log;
};

inline LoadedFile Pack(std::string_view description)
{
    LoadedFile file;
    auto packed = solvane::gamedata::PackDescription(description);
    EXPECT_TRUE(packed.ok()) << packed.error;
    file.bytes = std::move(packed.bytes);
    for (uint64_t at = 8; at + 8 <= file.bytes.size();) {
        const uint32_t length = ReadU32(file.bytes.data() + at + 4);
        if (std::memcmp(file.bytes.data() + at, "SPRT", 4) == 0) {
            file.sprtAt = at + 8;
            file.sprtLength = length;
            break;
        }
        at += 8 + uint64_t(length);
    }
    EXPECT_NE(file.sprtAt, 0u) << "no SPRT chunk";
    return file;
}

// Empties the table and loads the file's sprites into it.
inline void Load(LoadedFile& file)
{
    CaptureConsole capture;
    TConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &capture;
    Sprite_Init();
    SpriteChunkView view;
    view.base = file.bytes.data();
    view.fileLength = file.bytes.size();
    view.chunkBegin = file.sprtAt;
    view.chunkEnd = file.sprtAt + file.sprtLength;
    file.loaded = Sprite_LoadChunk(view);
    g_pDebugConsole = saved;
    file.log = capture.text;
}

inline LoadedFile PackAndLoad(std::string_view description)
{
    LoadedFile file = Pack(description);
    Load(file);
    return file;
}

}  // namespace spritetest
