// Nine-slice settings as game code reads and writes them: defaults, the
// insets and flag, the tile modes whole or one at a time, and the errors
// and console line of misuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "SpriteFixture.h"
#include "core/Array.h"
#include "sprite/NineSlice.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Num;
using testsupport::Shown;
using P = NineSliceProperty;
constexpr int32_t kNone = ARRAY_INDEX_NO_INDEX;

class NineSliceProperties : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    // Runs one access; its errors, shown or thrown, join Errors().
    void Run(const std::function<void()>& access)
    {
        try {
            access();
        } catch (const QXQBLException& e) {
            thrown.push_back(e.Error() ? e.Error()->message : "thrown value");
        }
    }
    std::vector<std::string> AllErrors()
    {
        std::vector<std::string> all = Errors();
        all.insert(all.end(), thrown.begin(), thrown.end());
        thrown.clear();
        return all;
    }
    std::string Get(P property, int32_t index = kNone)
    {
        RValue out = testsupport::Undef();
        Run([&] { NineSlice_GetProperty(n, property, index, &out); });
        std::string text = Shown(out);
        RELEASE_RValue(&out);
        return text;
    }
    void Set(P property, RValue value, int32_t index = kNone)
    {
        Run([&] { NineSlice_SetProperty(n, property, &value, index); });
        RELEASE_RValue(&value);
    }
    RValue Modes(std::vector<double> values)
    {
        std::vector<RValue> items;
        for (double v : values) items.push_back(Num(v));
        return ArrayOf(items);
    }

    CNineSliceData n;
    std::vector<std::string> thrown;
};

TEST_F(NineSliceProperties, DefaultsInsetsAndFlag)
{
    const struct {
        P property;
        const char* fresh;
    } reads[] = {{P::Left, "number 0"},    {P::Top, "number 0"},     {P::Right, "number 0"},
                 {P::Bottom, "number 0"},  {P::Enabled, "number 0"}, {P::TileMode, "array [ 0,0,0,0,0 ]"}};
    for (const auto& r : reads) EXPECT_EQ(Get(r.property), r.fresh);
    EXPECT_TRUE(n.Cache().m_dirty);

    // Insets are whole numbers and mark the figure for rebuilding; the flag
    // does not shape it.
    const struct {
        P property;
        double value;
        const char* read;
        bool dirties;
    } writes[] = {{P::Left, 3.7, "number 3", true},   {P::Top, -2, "number -2", true},
                  {P::Right, 1e3, "number 1000", true}, {P::Bottom, 5, "number 5", true},
                  {P::Enabled, 0.7, "number 1", false}, {P::Enabled, 0.2, "number 0", false}};
    for (const auto& w : writes) {
        const_cast<CNineSliceCacheData&>(n.Cache()).m_dirty = false;
        Set(w.property, Num(w.value));
        EXPECT_EQ(Get(w.property), w.read) << w.value;
        EXPECT_EQ(n.Cache().m_dirty, w.dirties) << w.value;
    }
    EXPECT_EQ(AllErrors(), std::vector<std::string>{});
    // Only the tile modes take an index.
    Get(P::Left, 0);
    Set(P::Enabled, Num(1), 2);
    EXPECT_EQ(AllErrors(), (std::vector<std::string>{"trying to index a property which is not an array",
                                                    "trying to index a property which is not an array"}));
}

TEST_F(NineSliceProperties, TileModesWholeOrOneAtATime)
{
    spritetest::CaptureConsole console;
    TConsole* saved = g_pDebugConsole;
    g_pDebugConsole = &console;
    // A whole array: a mode outside 0 .. 4 is stretch, with a line for it.
    Set(P::TileMode, Modes({1, 9, 0, 2, 3, 7}));
    EXPECT_EQ(console.text, "Invalid mode (9) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    EXPECT_EQ(Get(P::TileMode), "array [ 1,0,0,2,3 ]");
    // One mode is stored as given.
    Set(P::TileMode, Num(9), 1);
    EXPECT_EQ(Get(P::TileMode, 1), "number 9");
    EXPECT_EQ(Get(P::TileMode), "array [ 1,9,0,2,3 ]");
    EXPECT_EQ(AllErrors(), std::vector<std::string>{});

    // Refused: too short, an index outside 0 .. 4; a value that is no array
    // is passed over.
    Set(P::TileMode, Modes({1, 1, 1}));
    Set(P::TileMode, Num(4));
    Get(P::TileMode, 5);
    Set(P::TileMode, Num(1), -1);
    EXPECT_EQ(Get(P::TileMode), "array [ 1,9,0,2,3 ]");
    EXPECT_EQ(AllErrors(), (std::vector<std::string>{
                               "Array passed to tilemode property is too small - should have 5 elements",
                               "trying to access index 5 from an array with 5 elements",
                               "trying to access index -1 from an array with 5 elements"}));
    g_pDebugConsole = saved;
}

} // namespace
