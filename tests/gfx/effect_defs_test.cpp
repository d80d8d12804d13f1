// Layer effect definitions read from "FEDS" chunks built here byte by byte:
// parameters and their defaults, the naming convention for names the data
// does not define, and chunks whose offsets lead outside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/Console.h"
#include "gfx/EffectDefs.h"

namespace {

// A file image: 8 bytes of something else, then the chunk. Offsets are
// absolute, counted from the image's start.
struct Image {
    // The filler puts the chunk at a non-zero place in the image, so a loader that counted an
    // offset from the chunk's start instead of the image's would land eight bytes too far.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0xEE);
    static constexpr uint32_t kChunkStart = 8;

    void U32(uint32_t v)
    {
        // Low byte first: 1000, which is 0x3E8, goes out as E8 03 00 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    }
    // Overwrites four bytes that must already be there; it neither grows the image nor checks the
    // place. It fills in offsets once their targets are known, and lets a test damage a finished
    // chunk.
    void SetU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
    }
    uint32_t Text(const std::string& s)
    {
        // Taken before the text is appended, and counted with the filler, so it is already the
        // absolute offset an entry has to hold.
        const uint32_t at = uint32_t(bytes.size());
        bytes.insert(bytes.end(), s.begin(), s.end());
        bytes.push_back(0);
        return at;
    }
    // The size leaves out the filler, while the last argument is the image's start, the base for
    // the absolute offsets.
    bool Load() { return EffectDefs_Load(bytes.data() + kChunkStart, uint32_t(bytes.size() - kChunkStart), bytes.data()); }
};

// A chunk of the given (name, JSON) entries.
Image Chunk(const std::vector<std::pair<std::string, std::string>>& entries)
{
    // The chunk holds a leading word, the entry count, a table with one offset per entry, then for
    // each entry two text offsets followed by the texts. With a single entry the count sits at 12,
    // the table slot at 16, the entry at 20 and its name at 28.
    Image image;
    image.U32(1);
    image.U32(uint32_t(entries.size()));
    const size_t table = image.bytes.size();
    for (size_t i = 0; i < entries.size(); ++i) image.U32(0);
    for (size_t i = 0; i < entries.size(); ++i) {
        image.SetU32(table + 4 * i, uint32_t(image.bytes.size()));
        // Kept as an index, not a pointer: appending the texts may move the vector's storage.
        const size_t entry = image.bytes.size();
        image.U32(0);
        image.U32(0);
        image.SetU32(entry, image.Text(entries[i].first));
        image.SetU32(entry + 4, image.Text(entries[i].second));
    }
    return image;
}

class EffectDefs : public ::testing::Test {
protected:
    // Definitions outlive a test's image, so they are dropped here; otherwise an fx_a left by one
    // test could satisfy or spoil a lookup in another.
    void TearDown() override { EffectDefs_Clear(); }
};

TEST_F(EffectDefs, ParametersTakeTheirDefaultsByTypeAndSize)
{
    Image image = Chunk({{"fx_wave", R"({"name":"fx_wave","displayname":"Wave","type":"filter","parameters":[
        {"name":"g_Pairs","type":"float","elements":4,"arraysize":2,"defaults":[1,2,3,4,5,6]},
        {"name":"g_Speed","type":"float","elements":1,"default":3,"convertValueToTimeModulated":4},
        {"name":"g_Count","type":"int","elements":1,"defaults":7},
        "not a parameter",
        {"name":"g_Noise","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter"},
        {"name":"g_None","type":"vec9","elements":2}]})"},
                         {"fx_script", R"({"name":"fx_script","type":"effect","scriptname":"make_fx"})"}});
    ASSERT_TRUE(image.Load());
    const EffectInfo* wave = FindEffectInfo("fx_wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->type, kEffectFilter);
    EXPECT_EQ(wave->displayName, "Wave");
    EXPECT_EQ(wave->shaderOrScript, "fx_wave_shader");
    ASSERT_EQ(wave->params.size(), 5u);  // the malformed one is skipped
    // Four elements times an array size of two makes eight values; the six given come first and
    // the rest are filled with 0.
    EXPECT_EQ(wave->params[0].defaults, (std::vector<double>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(wave->params[1].defaults, std::vector<double>{3});
    EXPECT_EQ(wave->params[1].period, 4.0f);
    EXPECT_EQ(wave->params[2].type, kEffectInt);
    EXPECT_EQ(wave->params[2].defaults, std::vector<double>{7});
    // Index 3 is g_Noise, because the bare string before it in the JSON takes no place in the
    // list.
    EXPECT_EQ(wave->params[3].samplerDefaults, std::vector<std::string>{"spr_noise"});
    EXPECT_TRUE(wave->params[3].repeat && wave->params[3].filter);
    // An unknown type name keeps its parameter, with type 0 and no defaults, so the later indices
    // do not shift.
    EXPECT_EQ(wave->params[4].type, 0);
    EXPECT_FALSE(wave->params[4].hasDefaults);
    const EffectInfo* script = FindEffectInfo("fx_script");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->type, kEffectScript);
    EXPECT_EQ(script->shaderOrScript, "make_fx");
}

TEST_F(EffectDefs, NamesTheDataDoesNotDefineFollowTheConvention)
{
    const struct {
        const char* name;
        int32_t type;
        const char* implementer;
    } cases[] = {
        {"effect_ripple", kEffectScript, "effect_ripple"},
        {"_effect_ripple", kEffectScript, "_effect_ripple"},
        {"_filter_glow", kEffectFilter, "_filter_glow_shader"},
    };
    for (const auto& c : cases) {
        // Asked before GetEffectInfo, which makes up an info for a name the data lacks;
        // FindEffectInfo only looks and answers null.
        EXPECT_EQ(FindEffectInfo(c.name), nullptr) << c.name;
        const EffectInfo* info = GetEffectInfo(c.name);
        EXPECT_EQ(info->type, c.type) << c.name;
        EXPECT_EQ(info->shaderOrScript, c.implementer) << c.name;
        EXPECT_EQ(GetEffectInfo(c.name), info) << c.name << ": made once";
    }
}

// Offsets that lead outside the chunk are refused before anything is read
// there; a text that is not JSON skips its entry.
TEST_F(EffectDefs, ChunksWhoseOffsetsLeaveThemAreRefused)
{
    const auto valid = [] { return Chunk({{"fx_a", R"({"name":"fx_a","type":"filter"})"}}); };
    // Each row breaks one rule. A count of 1000 needs a 4000-byte table; entry offset 2 lies in
    // the filler; an entry four bytes before the end has room for only half of its eight;
    // overwriting the last byte removes the JSON text's terminator; six bytes cannot hold the
    // leading word and the count.
    const struct {
        const char* what;
        void (*damage)(Image&);
        const char* reason;
    } cases[] = {
        {"count past the end", [](Image& i) { i.SetU32(Image::kChunkStart + 4, 1000); }, "do not fit the chunk"},
        {"entry before the chunk", [](Image& i) { i.SetU32(Image::kChunkStart + 8, 2); }, "entry 0 lies outside the chunk"},
        {"entry past the end", [](Image& i) { i.SetU32(Image::kChunkStart + 8, uint32_t(i.bytes.size()) - 4); },
         "entry 0 lies outside the chunk"},
        {"name offset far away", [](Image& i) { i.SetU32(Image::kChunkStart + 12, 0x7FFFFFF0); }, "a text of entry 0"},
        {"text without its end", [](Image& i) { i.bytes.back() = 'x'; }, "a text of entry 0"},
        {"too short for a count", [](Image& i) { i.bytes.resize(Image::kChunkStart + 6); }, "too short"},
    };
    for (const auto& c : cases) {
        Image image = valid();
        c.damage(image);
        std::vector<std::string> lines;
        // Static so that the lambda below can use it without a capture, which a plain function
        // pointer requires. It is pointed at this row's lines on every pass.
        static std::vector<std::string>* sink;
        sink = &lines;
        void (*saved)(const char*) = pOutputFunc;
        pOutputFunc = [](const char* text) { sink->emplace_back(text); };
        EXPECT_FALSE(image.Load()) << c.what;
        // Put back before the row ends, since the hook writes into a vector that dies with it.
        pOutputFunc = saved;
        bool found = false;
        for (const std::string& l : lines) found = found || l.find(c.reason) != std::string::npos;
        EXPECT_TRUE(found) << c.what;
        EXPECT_EQ(FindEffectInfo("fx_a"), nullptr) << c.what;
    }
    // The bad entry comes first, so finding fx_a shows that loading went on past it.
    Image broken = Chunk({{"fx_bad", "{not json"}, {"fx_a", R"({"name":"fx_a","type":"filter"})"}});
    EXPECT_TRUE(broken.Load());
    EXPECT_EQ(FindEffectInfo("fx_bad"), nullptr);
    EXPECT_NE(FindEffectInfo("fx_a"), nullptr);
}

} // namespace
