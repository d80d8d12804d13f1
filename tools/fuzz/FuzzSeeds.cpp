/*
 * Builds starting inputs for the fuzz targets as lists of file names and bytes held in memory,
 * leaving the writing of files to the caller. FuzzSeeds calls FuzzSetUp, then a chain of name
 * comparisons picks a builder. Some builders run the project's own packers, encoders or the demo
 * game and keep the result; others set down a binary layout word by word, mostly through AddWord,
 * and short texts go through Texts. A description that fails to pack gives no seed and does not
 * stop the ones after it.
 */
#include "fuzz/FuzzSeeds.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "core/RValue.h"
#include "data/BufferTable.h"
#include "fuzz/FuzzEntries.h"
#include "gamedata/ImageEncode.h"
#include "gamedata/chunks/Sond.h"
#include "gamedata/description/Description.h"
#include "support/DemoGame.h"
#include "harness/GameHarness.h"
#include "room/GameSave.h"

namespace solvane::fuzz {

namespace fs = std::filesystem;

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The string's terminating zero is not among the bytes; a layout that needs one has to add it
// itself.
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Appends four bytes, lowest first, whatever the host's byte order: 0x1007 becomes 07 10 00 00.
// The binary layouts below rely on this order.
void AddWord(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// The game descriptions the tests already keep, packed.
std::vector<std::vector<uint8_t>> PackedGames()
{
    // Games that fail to pack are left out silently, so the list may be shorter than the number of
    // descriptions, or empty.
    std::vector<std::vector<uint8_t>> games;
    gamedata::PackResult demo = demogame::PackDemo();
    if (demo.ok()) games.push_back(std::move(demo.bytes));
    // The paths come in the order the directory is walked, which the standard leaves open, so a
    // "packed-N" name is not tied to one description across machines. The iterator throws if the
    // directory is missing.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(SOLVANE_SOURCE_DIR) / "tests/runner/damaged"))
        if (entry.path().extension() == ".game") files.push_back(entry.path());
    for (const fs::path& file : files) {
        gamedata::PackResult packed = gamedata::PackDescriptionFile(file.string());
        if (packed.ok()) games.push_back(std::move(packed.bytes));
    }
    return games;
}

// A room and a font of two glyphs on a texture page: the games above
// have no "FONT" records.
const char* const kFontGame = R"(
header { version 17; room_order 0 }
texture_pages { page 0 0 0 4 4 label glyphs }
textures { texture { raw 4 4 FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000FFFFFFFF00000000 } }
fonts { font "f" { size 4; page glyphs; glyph "H" 0 0 4 4 5 0 0; glyph "i" 0 0 2 4 3 1 0 } }
rooms { room "rm" { size 32 32 } }
)";

// Particle chunks whose counts, offsets and records run outside the chunk:
// the load refuses each one.
const char* const kDamagedParticleGames[] = {
    "header { version 17 }\nchunk PSEM { u32 1; u32 3; u32 0 0 }",
    "header { version 17 }\nchunk PSEM { u32 1; u32 1; offset r; label r; zeros 235 }",
    "header { version 17 }\nchunk PSEM { u32 1; u32 1; offset r }\nchunk PSYS { u32 1; u32 0; label r; zeros 236 }",
    "header { version 17 }\nchunk PSEM { u32 1; u32 1; offset r; label r; u32 0x7FFFFFF0; zeros 232 }",
    "header { version 17 }\nchunk PSYS { u32 1; u32 1; offset r; label r; zeros 20 }",
    "header { version 17 }\nparticle_systems { empty; system \"p\" { emitters 1 2; count 3 } }",
};

Seeds GameFiles()
{
    Seeds seeds;
    // One counter serves both loops: after three packed games (0 to 2) the first particle seed is
    // particles-3.ios. It moves on only when a seed is added, so a failed pack leaves no gap in
    // the numbers.
    int n = 0;
    for (auto& game : PackedGames()) seeds.push_back({"packed-" + std::to_string(n++) + ".ios", std::move(game)});
    gamedata::PackResult font = gamedata::PackDescription(kFontGame, "<font seed>");
    if (font.ok()) seeds.push_back({"font.ios", std::move(font.bytes)});
    else fprintf(stderr, "font seed: %s\n", font.error.c_str());
    for (const char* text : kDamagedParticleGames) {
        // Packing has to succeed here although the game is damaged: the damage sits in the chunk's
        // contents and is meant for the loader, not for the packer.
        gamedata::PackResult packed = gamedata::PackDescription(text, "<particle seed>");
        if (packed.ok()) seeds.push_back({"particles-" + std::to_string(n++) + ".ios", std::move(packed.bytes)});
        else fprintf(stderr, "particle seed: %s\n", packed.error.c_str());
    }
    return seeds;
}

Seeds Images()
{
    std::vector<uint8_t> rgba(4 * 4 * 4);
    // The cast keeps the low eight bits, so the values wrap: byte 8 is 8 * 37 = 296, stored as 40.
    // Neighbouring pixels therefore differ, which gives the encoders more than a single flat
    // colour to write.
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 37 + (i % 4 == 3 ? 255 : 0));
    Seeds seeds = {
        {"small.png", gamedata::EncodePng(4, 4, rgba.data())},
        {"small.qoif", gamedata::EncodeQoif(4, 4, rgba.data())},
        {"small-bz2.qoif", gamedata::EncodeQoif(4, 4, rgba.data(), true)},
    };
    // A DDS header (DXT5, 4x4, one level) with its one block, and an ASTC
    // header (4x4 blocks, 4x4x1) with its one block.
    std::vector<uint8_t> dds = Bytes("DDS ");
    // The header's own length, which does not count the four bytes of "DDS " before it: 4 + 124 =
    // 128.
    AddWord(dds, 124);
    AddWord(dds, 0x1007);
    AddWord(dds, 4);
    AddWord(dds, 4);
    // The size of the pixel data: one 4x4 block of DXT5 takes 16 bytes, the same 16 that the
    // resize below adds.
    AddWord(dds, 16);
    AddWord(dds, 0);
    AddWord(dds, 1);
    for (int i = 0; i < 11; ++i) AddWord(dds, 0);
    // The pixel format starts here and gives its own length of 32 bytes: two words, the
    // four-letter code and five words, 8 + 4 + 20.
    AddWord(dds, 32);
    AddWord(dds, 4);
    dds.insert(dds.end(), {'D', 'X', 'T', '5'});
    for (int i = 0; i < 5; ++i) AddWord(dds, 0);
    for (int i = 0; i < 5; ++i) AddWord(dds, 0);
    // The header written so far is 4 + 28 + 44 + 8 + 4 + 20 + 20 = 128 bytes, so this adds just
    // the 16 bytes of the block. A word forgotten above would not change the total: the filler
    // would run into the header instead.
    dds.resize(128 + 16, 0x55);
    seeds.push_back({"dxt5.dds", dds});
    // Four bytes of magic, three of block size, then width, height and depth in three bytes each,
    // lowest first: 4 + 3 + 9 = 16 bytes, the header length the next line counts on.
    std::vector<uint8_t> astc = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1, 4, 0, 0, 4, 0, 0, 1, 0, 0};
    astc.resize(16 + 16, 0xAA);
    seeds.push_back({"block.astc", astc});
    return seeds;
}

// The names follow the position in the list, so a text put in front of others renames the ones
// behind it. New texts are best added at the end.
Seeds Texts(std::initializer_list<const char*> texts)
{
    Seeds seeds;
    int n = 0;
    for (const char* t : texts) seeds.push_back({"text-" + std::to_string(n++) + ".txt", Bytes(t)});
    return seeds;
}

// A saved game of the demo after one frame, as game_save_buffer writes it.
Seeds SavedGames()
{
    Seeds seeds;
    std::vector<uint8_t> saved;
    harness::RunOptions options;
    options.frames = 2;
    // The callback refers to the local "saved", so it may run only while this function does;
    // RunGameBytes is called below, within that time.
    options.afterTick = [&](int64_t frame) {
        if (frame != 1) return;
        // The buffer is made inside the callback, while the demo's game is still running, since
        // that state is what gets saved. 4096 is the starting size of a growing buffer, not a
        // limit on the save.
        const int32_t index = CreateBuffer(4096, eBuffer_Format_Grow, 1);
        if (Command_SaveGame(index)) {
            IBuffer* buffer = GetIBuffer(index);
            // Copies up to the write position and not the whole buffer, whose unused tail is no
            // part of the save. The copy has to be made before FreeIBuffer below.
            saved.assign(buffer->Data(), buffer->Data() + buffer->Position());
        }
        FreeIBuffer(index);
    };
    const gamedata::PackResult demo = demogame::PackDemo();
    // The demo's extra files are handed over under "games/" before the run starts.
    for (const auto& [name, bytes] : demo.files)
        options.bundleFiles.emplace_back("games/" + name, std::string(bytes.begin(), bytes.end()));
    if (demo.ok()) harness::RunGameBytes(demo.bytes, options);
    // Still empty if the demo did not pack, the run never reached frame 1 or the save failed; the
    // target then gets no seed.
    if (!saved.empty()) seeds.push_back({"demo.sav", saved});
    return seeds;
}

// Container texts: the first byte picks the kind (as the entry reads it),
// the text is the hexadecimal form of one entry (kind 0 is a number 7).
Seeds DsTexts()
{
    // Writes a number as eight hexadecimal digits, lowest byte first but the high digit first
    // within each byte: 303 is 0x12F and becomes "2F010000".
    auto word = [](uint32_t v) {
        static const char digits[] = "0123456789ABCDEF";
        std::string text;
        for (int i = 0; i < 4; ++i, v >>= 8) {
            text += digits[(v >> 4) & 15];
            text += digits[v & 15];
        }
        return text;
    };
    // A value is its kind and then the eight bytes of a double, lowest first: 7.0 is
    // 0x401C000000000000, hence the 1C40 at the end. In the same way 2.0 ends in 0040.
    const std::string seven = word(0) + "0000000000001C40";
    const std::string two = word(0) + "0000000000000040";
    // The order is fixed: a text's index becomes its kind byte below. In the map, the key is kind
    // 1 (a string), length 1 and the byte 6B, the letter k.
    const std::string texts[6] = {
        word(303) + word(1) + seven,                                // list
        word(403) + word(1) + word(1) + word(1) + "6B" + seven,     // map "k" -> 7
        word(603) + word(1) + word(1) + seven,                      // grid
        word(103) + word(1) + seven,                                // stack
        word(203) + word(1) + word(0) + word(1) + seven,            // queue
        word(503) + word(1) + two + seven,                          // priority
    };
    Seeds seeds;
    for (int k = 0; k < 6; ++k) {
        // The number itself and not its digit: the stack's seed starts with the byte 3, not with
        // the character '3'. The hexadecimal text follows directly.
        std::vector<uint8_t> bytes = {uint8_t(k)};
        bytes.insert(bytes.end(), texts[k].begin(), texts[k].end());
        seeds.push_back({"kind-" + std::to_string(k) + ".txt", bytes});
    }
    return seeds;
}

// Group files as the packer writes them: blocks at indices 0 and 3 (a
// 16-bit mono WAV image, an Ogg page header), then one with an empty slot.
std::vector<std::pair<std::string, std::vector<uint8_t>>> AudioGroupFiles()
{
    // The lengths have to agree with the contents: 40 is 4 for "WAVE", 8 + 16 for the format and 8
    // + 4 for the data. 0x5622 is 22050 samples a second, and at two bytes each that makes 0xAC44
    // = 44100 bytes a second. The four data bytes are two samples.
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                1,   0,   1,   0,   0x22, 0x56, 0, 0, 0x44, 0xAC, 0, 0, 2, 0, 16, 0,
                                'd', 'a', 't', 'a', 4, 0, 0, 0, 1, 2, 3, 4};
    const std::vector<uint8_t> ogg = {'O', 'g', 'g', 'S', 0, 2, 0, 0};
    // The two nullopt entries hold places 1 and 2, which keeps the Ogg block at index 3.
    return {{"two-blocks.dat", gamedata::AudioGroupFileBytes({wav, std::nullopt, std::nullopt, ogg})},
            {"one-block.dat", gamedata::AudioGroupFileBytes({wav})}};
}

// Rollback state sections: an id-count byte, then the instance count and
// records of object 0 holding a few variables of every kind.
Seeds RollbackStates()
{
    // Appends one instance record. varCount is written as given and not checked against vars, so
    // the caller has to keep the two in step, or a reader would stop early or run past the
    // variables.
    auto record = [](std::vector<uint8_t>& out, const std::vector<uint8_t>& vars, uint32_t varCount, bool path) {
        AddWord(out, 0x200014);  // flags: managed, created, visible
        for (int i = 0; i < 44; ++i) AddWord(out, 0);
        // The word and the 13 behind it go together: 1 with the extra words, 0 without them.
        AddWord(out, path ? 1 : 0);
        for (int i = 0; path && i < 13; ++i) AddWord(out, 0);
        out.push_back(0);
        out.push_back(0);
        AddWord(out, 0);
        AddWord(out, varCount);
        out.insert(out.end(), vars.begin(), vars.end());
    };
    // The + 1 copies the terminating zero too, which marks where the name or string ends, as no
    // length is written.
    auto name = [](std::vector<uint8_t>& out, const char* n) { out.insert(out.end(), n, n + strlen(n) + 1); };
    std::vector<uint8_t> vars;
    name(vars, "n");
    AddWord(vars, 0);
    // The low word of the double comes first, then the high word 0x40000000; together they are
    // 2.0.
    AddWord(vars, 0);
    AddWord(vars, 0x40000000);
    name(vars, "s");
    AddWord(vars, 1);
    name(vars, "text");
    name(vars, "a");
    AddWord(vars, 2);
    vars.push_back(0);
    AddWord(vars, 0);
    AddWord(vars, 2);
    AddWord(vars, 7);
    AddWord(vars, 5);
    AddWord(vars, 15);
    AddWord(vars, 0);
    name(vars, "same");
    // The same kind 2 as "a", but the byte after it is 1 instead of 0, and no elements follow the
    // number 0.
    AddWord(vars, 2);
    vars.push_back(1);
    AddWord(vars, 0);
    name(vars, "st");
    AddWord(vars, 6);
    AddWord(vars, 0);
    AddWord(vars, 0);
    vars.push_back(0);
    AddWord(vars, 1);
    AddWord(vars, 1);
    name(vars, "me");
    AddWord(vars, 6);
    AddWord(vars, 0);
    AddWord(vars, 1);
    AddWord(vars, 0xFFFFFFFF);
    AddWord(vars, 0);
    name(vars, "pt");
    AddWord(vars, 6);
    AddWord(vars, 0);
    AddWord(vars, 13);
    vars.push_back(0);
    AddWord(vars, 2);
    // 0x3F800000 is the bit pattern of the float 1.0.
    for (int i = 0; i < 6; ++i) AddWord(vars, 0x3F800000);
    AddWord(vars, 0);
    // Three ids, then two records that cover both shapes: one with variables and no path words,
    // one with path words and no variables.
    std::vector<uint8_t> two = {3};
    AddWord(two, 2);
    // The 6 counts n, s, a, same, st and pt. "text" is the value of s, and "me" belongs to st, so
    // neither is counted. A variable added to vars needs this number raised.
    record(two, vars, 6, false);
    record(two, {}, 0, true);
    // The smallest state: no ids and no instances, five zero bytes in all.
    std::vector<uint8_t> none = {0};
    AddWord(none, 0);
    return {{"two-records.bin", two}, {"empty.bin", none}};
}

// Vector sprites: solid, gradient and bitmap fills, lines with their
// anti-aliased fringes, two frames, and a run-length mask; and SWF sprites.
Seeds SpriteChunks()
{
    static const char* const kGame = R"(
sprites {
  sprite "spr_vec" {
    kind vector; shape_version 4; size 16 16; bbox 0 0 15 15
    vector {
      frames 0 1
      shape 0 16 0 16 { subshape {
        fill solid 0xFF0000FF; fill linear stops 0 0xFF00FF00 128 0xFFFF0000 255 0xFFFFFFFF; fill bitmap 0 1
        line 0xFF00FFFF
        record fill 0 line 0 { points 0 0 16 0 0 16; triangles 0 1 2; fill_edges 0 1 1 2; fill_aa 0 -1 1 0 -1 1
                               line_points 0 0 1 0 1 1; line_triangles 0 1 2; line_edges 0 1; line_aa 0 1 1 1 0 0 }
        record fill 1 { points 0 0 4 0 4 4; colours 0xFF000000 0xFF00FF00 0xFFFF0000; triangles 0 1 2 }
        record fill 2 { points 0 0 4 0 4 4; triangles 0 1 2 }
      } }
      shape 0 8 0 8 { subshape { fill radial stops 0 0xFF000000; record fill 0 { points 0 0 8 0 0 8; triangles 0 1 2 } } }
      mask_size 16 16; mask 87 07 82 ff 7f
    }
  }
}
)";
    // SWF sprites: stored bitmaps (plain, colour-mapped, a PNG that is not
    // one), gradients with their own textures, bitmap fills, nested masks
    // with colour transforms, and collision masks.
    static const char* const kSwf = R"(
sprites {
  sprite "spr_swf" {
    kind swf; shape_version 8; size 16 16; bbox 0 0 15 15; collision precise
    swf {
      version 7
      bounds 0 320 0 320
      bitmap 9 pixels 2 2 0xFF0000FF 0xFF00FF00 0xFFFF0000 0xFFFFFFFF
      bitmap 8 type 5 2 2 data 0001000001000000 table FF0000FF00FF00FF
      bitmap 7 type 3 1 1 data 89504E47
      shape 1 0 320 0 320 { subshape {
        fill linear stops 0 0xFF00FF00 255 0xFFFF0000; fill radial stops 0 0xFF000000 255 0xFFFFFFFF
        fill bitmap 0 9 matrix 0.1 0 0 0 0.1 0; fill bitmap 1 8
        record fill 0 { points 0 0 320 0 0 320; triangles 0 1 2; fill_edges 0 1; fill_aa 0 -1 1 0 -1 1 }
        record fill 1 { points 0 0 32 0 32 32; triangles 0 1 2 }
        record fill 2 { points 0 0 32 0 32 32 0 32; triangles 0 1 2 0 2 3 }
        record fill 3 { points 0 0 32 0 32 32; triangles 0 1 2 }
      } }
      frame { place 3 depth 1 clip 5; place 3 depth 2 clip 3 mul 256 0 0 256; place 3 depth 3 add 10 20 30 0
              place 3 depth 6 }
      frame 0 20 0 20 { place 3 depth 1 matrix 1 0 20 0 1 0 }
      mask_size 16 16; mask 87 07 82 ff 7f
    }
  }
}
)";
    Seeds seeds;
    // The name serves twice, as the seed's file name and as the source name handed to the packer.
    for (const auto& [name, text] : {std::pair{"vector.ios", kGame}, std::pair{"swf.ios", kSwf}}) {
        gamedata::PackResult packed = gamedata::PackDescription(text, name);
        if (packed.ok()) seeds.push_back({name, std::move(packed.bytes)});
        else fprintf(stderr, "%s seed: %s\n", name, packed.error.c_str());
    }
    return seeds;
}

// UI layer chunks as the "uilr" target appends them: packed after its game,
// which they leave unchanged, and cut from the end of the file.
Seeds UILayerChunks()
{
    const std::string game = UILayerFuzzGame();
    // The game packed without layers is the yardstick: its length tells where the added chunk
    // begins in the files packed below.
    const gamedata::PackResult base = gamedata::PackDescription(game, "<uilr base>");
    const char* const layers[] = {
        R"(ui_layers {
  layer "hud" { space gui; direction row; justify flex_end; padding 4; gap 2 2
    panel "icons" { clip on; width 50%; sprite 0 { scale 2 2; anchor MiddleCentre }; sprite 0 { tile horizontal } }
    panel { grow 1; text 0 "Score 0" { stretch width; keep_aspect } }
  }
  layer "world" { space view; visible off
    panel { position_type absolute; left 4; top 4; width auto; instance 0 { stretch width height; keep_aspect } }
    node 7
  }
})",
    };
    Seeds seeds;
    int n = 0;
    for (const char* text : layers) {
        const gamedata::PackResult packed = gamedata::PackDescription(game + text, "<uilr seed>");
        // Skips the whole base file and the eight bytes that stand before the chunk's contents.
        // With a base of 1000 bytes the seed would start at byte 1008.
        const size_t start = base.bytes.size() + 8;
        // The order of the tests matters: both packs must have worked, and the packed file must be
        // longer than the base, before std::equal reads that far into it. The first eight bytes
        // are not compared, so they may differ between the two files.
        if (!base.ok() || !packed.ok() || packed.bytes.size() <= start ||
            !std::equal(base.bytes.begin() + 8, base.bytes.end(), packed.bytes.begin() + 8)) {
            fprintf(stderr, "uilr seed: %s\n", packed.ok() ? "the game changed under the chunk" : packed.error.c_str());
            continue;
        }
        // Cuts from the chunk's contents to the end of the file, which is right only while the
        // layers' chunk is the last one written.
        seeds.push_back({"layers-" + std::to_string(n++) + ".bin",
                         std::vector<uint8_t>(packed.bytes.begin() + std::ptrdiff_t(start), packed.bytes.end())});
    }
    return seeds;
}

// A recording of two frames with every part (ten devices, the keyboard,
// the gamepads) and a raw file of two snapshots, all at rest.
Seeds InputRecordings()
{
    // This first byte tells the two forms apart: 0 for a recording, 1 for the raw file below.
    std::vector<uint8_t> sink = {0};
    AddWord(sink, 20833);
    // Eighteen words, of which only the first, the seed, is not zero.
    for (int i = 0; i < 18; ++i) AddWord(sink, i == 0 ? 1 : 0);  // seed, index, state words
    AddWord(sink, 0);                                            // reserved
    AddWord(sink, 2);                                            // frames
    // The four flags promise the parts that each frame below then has to contain; clearing one
    // means taking its words out of the frames too.
    AddWord(sink, 1 | 2 | 4 | 8);                                // flags
    sink.push_back(0);                                           // label
    for (int frame = 0; frame < 2; ++frame) {
        // 210 words for the ten devices and 775 for the rest, 985 in all, each of them zero.
        for (int word = 0; word < 10 * 21 + 4 + 768 + 3; ++word) AddWord(sink, 0);
        for (int slot = 0; slot < 5; ++slot) {
            // Slot 0 has counts 8 and 2, the other four slots 26 and 4. The loop below must match
            // their sums, with two words for each value: 2 * 10 = 20 words for slot 0 and 2 * 30 =
            // 60 for the others.
            AddWord(sink, 0), AddWord(sink, 0), AddWord(sink, slot ? 26 : 8), AddWord(sink, slot ? 4 : 2);
            for (int v = 0; v < 2 * (slot ? 30 : 10); ++v) AddWord(sink, 0);
        }
    }
    // The selector byte and two snapshots of 5138 bytes each, 10277 bytes in all.
    std::vector<uint8_t> raw(1 + 2 * 5138, 0);
    raw[0] = 1;
    return {{"recording.bin", sink}, {"raw.bin", raw}};
}

}  // namespace

// Debugger packets: the command byte, then little-endian parameters.
Seeds DebugPackets()
{
    // A packet before it is turned into bytes. The command stays apart from the words because it
    // takes one byte, not four.
    struct Packet {
        const char* name;
        uint8_t command;
        std::vector<uint32_t> words;
    };
    // A watch: id 1, text "abc", 8 code bytes (a push of a global, which
    // the code check refuses without an end), one variable "abc" at offset
    // 0, no functions, strings or string pushes.
    const std::vector<uint32_t> watch = {1, 4, 0x00636261, 8, 0x4005FFFB, 0xA0000000, 1, 4, 0x00636261, 1, 0, 0, 0, 0, 0};
    // Parameters are whole words, so a double takes two, low half first: the 0 and 0x3FF00000 that
    // end "poke" are 1.0.
    const Packet packets[] = {
        {"ping", 1, {7, 3}},
        {"structure", 2, {}},
        {"instances", 7, {2, 100001, 0xFFFFFFFF}},
        {"objects", 8, {1, 0x1000, 0}},
        {"breakpoints", 9, {1, 0x1000, 0, 1, 0, 0}},
        {"update", 11, {0x7F}},
        {"arrays", 12, {1, 0x2000, 0, 0}},
        {"structures", 13, {2, 0, 0, 0xFFFFFFFF, 5, 0, 4}},
        {"buffers", 16, {1, 0, 5}},
        {"poke", 17, {0, 0, 0, 0, 0, 0, 0x3FF00000}},
        {"textures", 18, {2, 0, 0, 0, 1}},
        {"batch", 19, {3, 1, 7, 0, 22, 0, 3}},
        {"flex", 22, {1, 0, 0}},
    };
    Seeds seeds;
    for (const Packet& p : packets) {
        // The words follow the single command byte without padding: "ping" becomes 01 07 00 00 00
        // 03 00 00 00, nine bytes.
        std::vector<uint8_t> bytes = {p.command};
        for (const uint32_t w : p.words)
            for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(w >> (8 * i)));
        seeds.push_back({std::string(p.name) + ".bin", bytes});
    }
    // Built apart from the table: command 10, one word of value 1, then the 15 words of the watch,
    // 1 + 4 + 60 = 65 bytes.
    std::vector<uint8_t> watches = {10};
    for (const uint32_t w : std::vector<uint32_t>{1})
        for (int i = 0; i < 4; ++i) watches.push_back(uint8_t(w >> (8 * i)));
    for (const uint32_t w : watch)
        for (int i = 0; i < 4; ++i) watches.push_back(uint8_t(w >> (8 * i)));
    seeds.push_back({"watch.bin", watches});
    return seeds;
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> FuzzSeeds(const std::string& target)
{
    // Comes before the target is even looked at, as builders such as SavedGames use the runtime's
    // buffers and run a game.
    FuzzSetUp();
    if (target == "gamefile" || target == "gamefile_start") return GameFiles();
    if (target == "image") return Images();
    if (target == "sprite_chunk") return SpriteChunks();
    if (target == "uilr") return UILayerChunks();
    // The second text opens the same section twice; the third has a key before any section and a
    // bracket that closes only on the next line.
    if (target == "ini")
        return Texts({"[a]\nb=1\nc=\"two words\"\n", "; note\n[sec]\nkey = value ; tail\n[sec]\nkey2=\"x\"\n", "x=1\n[\n]"});
    if (target == "debug_packet") return DebugPackets();
    if (target == "json")
        return Texts({"{\"a\":[1,2.5,\"s\",true,null,{\"b\":{}}]}", "[1,[2,[3,[4]]]]", "\"\\u00e9\\ud83d\\ude00\"",
                      "{\"x\":\"@ref ds_map(0)\"}", "-1.5e308"});
    // Sizes appear in each form: plain numbers, percentages and "auto". The last text nests nodes
    // that are empty.
    if (target == "flexpanel_json")
        return Texts({"{\"name\":\"hud\",\"flexDirection\":\"row\",\"gap\":4,\"padding\":\"5%\",\"nodes\":["
                      "{\"width\":\"50%\",\"height\":\"auto\",\"margin\":3},{\"flexGrow\":1,\"clipContent\":true}]}",
                      "{\"positionType\":\"absolute\",\"left\":4,\"display\":\"none\",\"layerElements\":[]}",
                      "{\"data\":{\"x\":1},\"alignItems\":\"center\",\"flexWrap\":\"wrap\",\"nodes\":[{},{\"nodes\":[{}]}]}"});
    if (target == "skeleton_json" || target == "skeleton_atlas") {
        // The skeleton tests' files, and small ones of the older layouts.
        const char* file = target == "skeleton_json" ? "pose.json" : "pose.atlas";
        std::ifstream in(std::string(SOLVANE_SOURCE_DIR) + "/tests/sprite/skeleton/" + file, std::ios::binary);
        // If the file cannot be opened, this reads as an empty string, and text-0.txt is then an
        // empty seed rather than a missing one.
        std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (target == "skeleton_atlas")
            return Texts({whole.c_str(), "\nold.png\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\nhead\n  rotate: false\n"
                                         "  xy: 2, 2\n  size: 10, 12\n  orig: 14, 16\n  offset: 1, 2\n  index: -1\n"});
        // The rotation goes from 10 to -170 degrees, exactly half a turn, where neither direction
        // is the shorter. Its curve gives "curve" and "c3" but leaves out the other two numbers.
        return Texts({whole.c_str(),
                      "{\"skeleton\":{\"spine\":\"3.8.99\"},\"bones\":[{\"name\":\"root\"},{\"name\":\"a\",\"parent\":\"root\"}],"
                      "\"slots\":[{\"name\":\"s\",\"bone\":\"a\",\"attachment\":\"head\"}],\"skins\":[{\"name\":\"default\","
                      "\"attachments\":{\"s\":{\"head\":{\"width\":8,\"height\":8}}}}],\"animations\":{\"x\":{\"bones\":{\"a\":"
                      "{\"rotate\":[{\"angle\":10,\"curve\":0.25,\"c3\":0.75},{\"time\":1,\"angle\":-170}]}}}}}"});
    }
    // The second text's first cell holds a comma and doubled quotes and reads q,"x"; a row of
    // empty cells follows. The third has a blank line and a quote that is still open at the end.
    if (target == "csv") return Texts({"a,b,c\n1,2,3\n", "\"q,\"\"x\"\"\",2\r\n,,\n", "one\n\n\"open"});
    if (target == "buffer") return Texts({"text\0more", "\x78\x9c\x4b\x4c\x4a\x06\x00\x02\x4d\x01\x27"});
    if (target == "savegame") return SavedGames();
    if (target == "ds_read") return DsTexts();
    if (target == "audiogroup") return AudioGroupFiles();
    if (target == "rollback_state") return RollbackStates();
    if (target == "input_recording") return InputRecordings();
    return {};
}

}  // namespace solvane::fuzz
