// The GPU state functions as game code sees them: each refusal leaves the
// state untouched, each set reads back through its getter, the whole state
// travels through a ds_map and the state stack, and a few states visibly
// change what is drawn.
#include <cstring>
#include <functional>

#include "ScriptGfxFixture.h"
#include "core/ObjectBase.h"
#include "data/DsAsyncMap.h"
#include "data/DsMap.h"
#include "data/DsTable.h"
#include "gfx/GraphicsMatrices.h"
#include "vm/StructRuntime.h"

namespace {

using testsupport::ArrayOf;
using testsupport::Bool;
using testsupport::Num;
using testsupport::Str;
using Args = std::vector<RValue>;

// Adds a before-and-after comparison to the script fixture: Take copies the states that game code
// can change, and two copies are compared to show that a call changed nothing, or only what was
// meant. The drawing tests at the end of the class check pixels instead.
class GpuState : public ScriptGfxTest {
protected:
    // Every value the functions can change.
    struct Snapshot {
        // Raw 32-bit values; a float state such as the fog start is held as its bit pattern.
        uint32_t render[kRenderStateCount];
        // One block of kSamplerStateCount values per stage, so state n of stage s is at s *
        // kSamplerStateCount + n.
        uint32_t sampler[kTextureStages * kSamplerStateCount];
        float depth;
        bool ignoreCull;
        int scissor[4];
        // The loops only name the states that differ; the answer comes from the return below.
        // Because they call ADD_FAILURE, comparing two snapshots with differing states fails the
        // test by itself, so use this only where equality is expected.
        bool operator==(const Snapshot& o) const
        {
            for (int i = 0; i < kRenderStateCount; ++i)
                if (render[i] != o.render[i]) ADD_FAILURE() << "render state " << i << ": " << render[i] << " against " << o.render[i];
            for (int i = 0; i < kTextureStages * kSamplerStateCount; ++i)
                if (sampler[i] != o.sampler[i]) ADD_FAILURE() << "sampler state " << i << ": " << sampler[i] << " against " << o.sampler[i];
            // A difference in depth, culling or scissor gives false without a message naming it,
            // unlike the two state arrays.
            return std::memcmp(render, o.render, sizeof render) == 0 && std::memcmp(sampler, o.sampler, sizeof sampler) == 0 &&
                   depth == o.depth && ignoreCull == o.ignoreCull && std::memcmp(scissor, o.scissor, sizeof scissor) == 0;
        }
    };
    // Reads the pending states, which are what the setters change, so no draw or flush is needed
    // between a call and its snapshot.
    static Snapshot Take()
    {
        Snapshot s;
        std::memcpy(s.render, g_States.pendingRender, sizeof s.render);
        std::memcpy(s.sampler, g_States.pendingSampler, sizeof s.sampler);
        s.depth = g_DrawingDepth;
        s.ignoreCull = g_IgnoreSpriteCull;
        std::memcpy(s.scissor, Graphics::GetScissorRect(), sizeof s.scissor);
        return s;
    }
    void TearDown() override
    {
        // The setter test leaves the depth at -12.5, so it is put back to 0 while the base fixture
        // is still up.
        GR_3D_Set_Depth(0);
        ScriptGfxTest::TearDown();
    }
};

// Every row goes through the same steps: snapshot, call, compare the error text, compare the
// state. The text is matched whole, so it pins the spelling the function reports, which can differ
// from the name called: gpu_set_colorwriteenable reports itself as gpu_set_colourwriteenable.
TEST_F(GpuState, RefusalsRaiseTheirTextAndChangeNothing)
{
    struct Case {
        const char* name;
        // A function rather than a list, so the values, arrays included, are made when the row
        // runs and not when the table is built.
        std::function<Args()> args;
        const char* error;
    };
    // Gives one argument that is an array of n ones. Args{nums(3)} therefore passes a single
    // parameter and reaches the check on the array's length, not the one on the parameter count.
    const auto nums = [](int n) {
        Args items;
        for (int i = 0; i < n; ++i) items.push_back(Num(1));
        return ArrayOf(items);
    };
    // The stencil rows sit just outside the accepted range: comparisons 0 and 9 are refused, and
    // so are operations 0, 9 and -1. The row with index 12345 needs that no ds_map has that index.
    const std::vector<Case> cases = {
        {"gpu_set_blendenable", [] { return Args{}; }, "gpu_set_blendenable() - wrong number of parameters (takes a single true/false parameter)"},
        {"gpu_set_zwriteenable", [] { return Args{Num(1), Num(1)}; }, "gpu_set_zwriteenable() - wrong number of parameters (takes a single true/false parameter)"},
        {"gpu_set_zfunc", [] { return Args{}; }, "gpu_set_zfunc() - should be passed a single parameter"},
        {"gpu_set_alphatestref", [] { return Args{}; }, "gpu_set_alphatestref() - wrong number of parameters (takes a single alpha value (0-255) parameter)"},
        {"gpu_set_stencil_func", [] { return Args{Num(0)}; }, "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
        {"gpu_set_stencil_func", [] { return Args{Num(9)}; }, "Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
        {"gpu_set_stencil_func", [] { return Args{}; }, "gpu_set_stencil_func() - should be given a single parameter"},
        {"gpu_set_stencil_fail", [] { return Args{Num(0)}; }, "Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_set_stencil_depth_fail", [] { return Args{Num(9)}; }, "Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_set_stencil_pass", [] { return Args{Num(-1)}; }, "Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_set_colourwriteenable", [] { return Args{Num(1), Num(1)}; }, "gpu_set_colourwriteenable() - should be passed four parameters"},
        {"gpu_set_colorwriteenable", [&] { return Args{nums(3)}; }, "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {"gpu_set_blendmode_ext", [] { return Args{Num(1), Num(1), Num(1)}; }, "gpu_set_blendmode_ext() - should be passed two parameters"},
        {"gpu_set_blendmode_ext", [&] { return Args{nums(1)}; }, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha", [&] { return Args{nums(5)}; }, "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {"gpu_set_blendequation_sepalpha", [] { return Args{Num(2)}; }, "gpu_set_blendequation() - should be passed two parameters"},
        {"gpu_set_depth", [] { return Args{}; }, "gpu_set_depth() - wrong number of parameters (takes a single numeric parameter)"},
        {"gpu_set_sprite_cull", [] { return Args{}; }, "gpu_set_sprite_cull() - should be given a single parameter"},
        {"gpu_set_texfilter", [] { return Args{}; }, "gpu_set_texfilter() - should be passed a single parameter"},
        {"gpu_set_tex_repeat_ext", [] { return Args{Num(1)}; }, "gpu_set_texrepeat_ext() - incorrect number of parameters, should be (stage,repeat)"},
        {"gpu_set_tex_max_aniso_ext", [] { return Args{Num(1)}; }, "gpu_set_texmaxaniso_ext() - incorrect number of parameters, should be (stage,maxaniso)"},
        {"gpu_set_fog", [] { return Args{Num(1), Num(1)}; }, "gpu_set_fog() - wrong number of parameters (parameters are (enable, color, start, end))"},
        {"gpu_set_fog", [&] { return Args{nums(3)}; }, "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_state", [] { return Args{}; }, "gpu_set_state() - wrong number of arguments - should take ds_map"},
        {"gpu_set_state", [] { return Args{Num(12345)}; }, "gpu_set_state() - ds_map index is invalid"},
        {"gpu_get_zfunc", [] { return Args{Num(0)}; }, "gpu_get_zfunc() - shouldn't take any arguments"},
        {"gpu_get_colourwriteenable", [] { return Args{Num(0)}; }, "gpu_get_colorwriteenable_r() - shouldn't take any arguments"},
        {"gpu_get_tex_filter", [] { return Args{Num(0)}; }, "gpu_get_texfilter() - shouldn't take any arguments"},
        {"gpu_get_tex_mip_bias", [] { return Args{Num(0)}; }, "gpu_get_texmipbias() - shouldn't take any parameters"},
        {"gpu_get_tex_max_aniso", [] { return Args{Num(0)}; }, "gpu_get_texmaxaniso() - shouldn't take any parameters"},
        {"gpu_get_tex_max_aniso_ext", [] { return Args{Num(0), Num(0)}; }, "gpu_get_texmaxaniso_ext() - should take stage index"},
        {"gpu_get_texrepeat_ext", [] { return Args{}; }, "gpu_get_texrepeat_ext() - wrong number of arguments - should take stage index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, so a state changed by one row is not reported again by the rows
        // after it.
        const Snapshot before = Take();
        Text(Call(c.name, c.args()));
        // Exactly one error is expected, so a call that raised a second one, or an error left over
        // from an earlier row, fails here.
        EXPECT_EQ(Errors(), std::vector<std::string>{c.error});
        EXPECT_TRUE(Take() == before) << "the refused call changed a state";
    }
}

// Each row: the calls that set (each must answer -1), then a getter and what
// it gives. Rows run in order on one device, so a row may rely on the one before.
TEST_F(GpuState, SettersReadBackThroughTheirGetters)
{
    struct Case {
        // May be empty; the row then only reads what the rows before it left behind, so moving or
        // removing a row can change what later ones expect.
        std::vector<std::pair<const char*, std::function<Args()>>> sets;
        const char* getter;
        // For the _ext getters this is the stage. Stage 7 is the last valid one. Setting stage 8
        // still answers -1, and reading it gives 0 for the filter and -1 for the mip bias.
        std::function<Args()> getterArgs;
        // The result as text. States of 32 bits read back unsigned: a stencil reference of -2
        // gives 4294967294, and fog colour 255 gives 4278190335, which is 0xFF0000FF, the colour
        // with full alpha added.
        const char* expected;
    };
    const auto none = [] { return Args{}; };
    // The inner lambda copies v, since it is called long after this one has returned.
    const auto one = [](double v) { return [v] { return Args{Num(v)}; }; };
    const auto two = [](double a, double b) { return [a, b] { return Args{Num(a), Num(b)}; }; };
    // gpu_get_blendmode answers from the blend factors, not from the mode last set. Mode 5 reads
    // back as 1 while its equation reads 5, the factors 5 and 4 read as mode 2, 1 and 4 as mode 3,
    // and factors that match no mode read as -1. Out-of-range modes and equations fall back: mode
    // 99 reads as 0 and equation 7 as 1. The factor array for gpu_set_blendmode_ext may be longer
    // than two, and its third value is ignored.
    const std::vector<Case> cases = {
        // A new game's values.
        {{}, "gpu_get_zfunc", none, "4"},
        {{}, "gpu_get_blendmode", none, "0"},
        {{}, "gpu_get_colourwriteenable", none, "[1,1,1,1]"},
        {{}, "gpu_get_tex_max_aniso", none, "16"},
        {{}, "gpu_get_tex_mip_enable", none, "2"},
        {{}, "gpu_get_tex_max_mip", none, "16"},
        {{}, "gpu_get_stencil_read_mask", none, "4294967295"},
        {{}, "gpu_get_blendenable", none, "1"},
        // Blend modes and equations in the game's numbering.
        {{{"gpu_set_blendmode", one(1)}}, "gpu_get_blendmode_ext", none, "[5,2]"},
        {{}, "gpu_get_blendequation", none, "1"},
        {{{"gpu_set_blendmode", one(4)}}, "gpu_get_blendmode", none, "-1"},
        {{}, "gpu_get_blendequation_sepalpha", none, "[4,4]"},
        {{{"gpu_set_blendmode", one(5)}}, "gpu_get_blendmode", none, "1"},
        {{}, "gpu_get_blendequation", none, "5"},
        {{{"gpu_set_blendmode", one(99)}}, "gpu_get_blendmode", none, "0"},
        {{{"gpu_set_blendequation", one(2)}}, "gpu_get_blendequation", none, "2"},
        {{{"gpu_set_blendequation", one(7)}}, "gpu_get_blendequation", none, "1"},
        {{{"gpu_set_blendequation_sepalpha", two(3, 4)}}, "gpu_get_blendequation_sepalpha", none, "[3,4]"},
        {{{"gpu_set_blendmode_ext_sepalpha", [] { return Args{ArrayOf({Num(2), Num(3), Num(7), Num(8)})}; }}},
         "gpu_get_blendmode_ext_sepalpha", none, "[2,3,7,8]"},
        {{}, "gpu_get_blendmode", none, "-1"},
        {{{"gpu_set_blendmode_ext", [] { return Args{ArrayOf({Num(5), Num(4), Num(9)})}; }}}, "gpu_get_blendmode", none, "2"},
        {{{"gpu_set_blendmode_ext", two(1, 4)}}, "gpu_get_blendmode_destalpha", none, "4"},
        {{}, "gpu_get_blendmode", none, "3"},
        // Unchecked and checked single states.
        {{{"gpu_set_zfunc", one(9)}}, "gpu_get_zfunc", none, "9"},
        {{{"gpu_set_cullmode", one(2)}}, "gpu_get_cullmode", none, "2"},
        {{{"gpu_set_ztestenable", one(5)}}, "gpu_get_ztestenable", none, "1"},
        {{{"gpu_set_alphatestenable", one(0.7)}}, "gpu_get_alphatestenable", none, "1"},
        {{{"gpu_set_alphatestref", one(128)}}, "gpu_get_alphatestref", none, "128"},
        {{{"gpu_set_stencil_func", one(3)}}, "gpu_get_stencil_func", none, "3"},
        {{{"gpu_set_stencil_read_mask", one(-1)}}, "gpu_get_stencil_read_mask", none, "4294967295"},
        {{{"gpu_set_stencil_ref", one(-2)}}, "gpu_get_stencil_ref", none, "4294967294"},
        {{{"gpu_set_colorwriteenable", [] { return Args{Num(1), Num(0), Num(7), Num(0)}; }}},
         "gpu_get_colorwriteenable", none, "[1,0,1,0]"},
        {{{"gpu_set_depth", one(-12.5)}}, "gpu_get_depth", none, "-12.5"},
        {{{"gpu_set_sprite_cull", [] { return Args{Bool(false)}; }}}, "gpu_get_sprite_cull", none, "0"},
        {{{"gpu_set_sprite_cull", [] { return Args{Bool(true)}; }}}, "gpu_get_sprite_cull", none, "1"},
        // Texture sampling, all stages or one.
        {{{"gpu_set_tex_repeat", [] { return Args{Bool(true)}; }}}, "gpu_get_tex_repeat", none, "1"},
        {{}, "gpu_get_tex_repeat_ext", one(7), "1"},
        {{{"gpu_set_texrepeat_ext", [] { return Args{Num(7), Bool(false)}; }}}, "gpu_get_texrepeat_ext", one(7), "0"},
        {{}, "gpu_get_texrepeat_ext", one(6), "1"},
        {{{"gpu_set_texfilter", [] { return Args{Bool(false)}; }}}, "gpu_get_tex_filter", none, "0"},
        {{{"gpu_set_texfilter_ext", [] { return Args{Num(8), Bool(true)}; }}}, "gpu_get_tex_filter_ext", one(8), "0"},
        {{}, "gpu_get_tex_mip_bias_ext", one(8), "-1"},
        {{{"gpu_set_tex_mip_bias_ext", two(3, 1.5)}}, "gpu_get_tex_mip_bias_ext", one(3), "1.5"},
        {{}, "gpu_get_tex_mip_bias", none, "0"},
        {{{"gpu_set_tex_min_mip", one(2.25)}}, "gpu_get_tex_min_mip_ext", one(5), "2.25"},
        {{{"gpu_set_tex_max_aniso", one(17)}}, "gpu_get_tex_max_aniso", none, "16"},
        {{{"gpu_set_tex_max_aniso_ext", two(2, 4)}}, "gpu_get_tex_max_aniso_ext", one(2), "4"},
        {{{"gpu_set_tex_mip_filter", one(2)}}, "gpu_get_tex_mip_filter_ext", one(4), "2"},
        {{{"gpu_set_tex_mip_enable_ext", two(1, 0)}}, "gpu_get_tex_mip_enable_ext", one(1), "0"},
        // Fog: off keeps the colour and distances.
        {{{"gpu_set_fog", [] { return Args{Bool(true), Num(255), Num(10), Num(100)}; }}}, "gpu_get_fog", none, "[1,4278190335,10,100]"},
        {{{"gpu_set_fog", [] { return Args{ArrayOf({Num(0), Num(0), Num(0), Num(0)})}; }}}, "gpu_get_fog", none, "[0,4278190335,10,100]"},
    };
    // Must exist before the loop, because the anisotropy of 17 is reported on the console while
    // the row runs, not raised as an error.
    ConsoleLines console;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::to_string(i) + ": " + c.getter);
        // The answer is -1 even when the value is turned down, as with anisotropy 17, so only the
        // getter below tells whether the set took effect.
        for (const auto& [setter, args] : c.sets) EXPECT_EQ(CallText(setter, args()), "-1") << setter;
        EXPECT_EQ(CallText(c.getter, c.getterArgs()), c.expected);
        EXPECT_EQ(Errors(), std::vector<std::string>{});
    }
    EXPECT_TRUE(console.Has("gpu_set_tex_max_aniso() - value must be between 1 and 16"));
}

// Saves the state to a map, disturbs it and restores it, then applies a hand-made map with just a
// few keys. The second half starts from the restored state, so it depends on the first half having
// worked.
TEST_F(GpuState, WholeStateTravelsThroughADsMap)
{
    const Snapshot start = Take();
    const int map = int(CallNumber("gpu_get_state", {}));
    {
        // The lock covers only the direct look at the map; the block ends it before the next
        // script function runs.
        DS_AutoMutex lock;
        ASSERT_NE(GetDsMap(map), nullptr);
        // Pins the number of keys written, so a state added to or dropped from the map must be
        // matched here.
        EXPECT_EQ(GetDsMap(map)->Size(), 106);
    }
    // Changed, then the saved map brings everything back.
    Call("gpu_set_blendmode_ext", {Num(1), Num(4)});
    // Together these calls alter blending, fog and sampling, so the comparison below holds only if
    // both the render and the sampler states come back.
    Call("gpu_set_fog", {Num(1), Num(0x123456), Num(5), Num(50)});
    Call("gpu_set_tex_mip_bias", {Num(2)});
    Call("gpu_set_state", {Num(map)});
    EXPECT_TRUE(Take() == start);
    // Applying the map does not use it up; whoever asked for it has to destroy it.
    DestroyDsMap(map, true);

    // A map of a few keys changes only those.
    const int partial = FindFreeDsMapIndex();
    // An entry whose key is a number instead of a string, to show that it is passed over.
    RValue numberKey = Num(7), value = Num(1);
    {
        DS_AutoMutex lock;
        CDS_Map* m = GetDsMap(partial);
        // The digit at the end of a key is the stage, and a key without one, such as magfilter
        // below, means stage 0. Stage 9 in maxmip9 does not exist, so that entry and nosuchkey
        // must change nothing.
        m->Add("mipbias3", 1.5, nullptr);
        m->Add("magfilter", 0, nullptr);
        m->Add("maxmip9", 3, nullptr);
        m->Add("fogstart", 12.5, nullptr);
        m->Add("nosuchkey", 1, nullptr);
        m->Add(&numberKey, &value);
    }
    EXPECT_EQ(CallText("gpu_set_state", {Num(partial)}), "-1");
    // Built by hand from the starting state with the three changes that should happen; any other
    // effect of the map shows as a difference.
    Snapshot expected = start;
    const float bias = 1.5f, fogStart = 12.5f;
    // Sampler state 7 of stage 3. The bits are copied because assigning 1.5 to the integer array
    // would convert it to 1.
    std::memcpy(&expected.sampler[3 * kSamplerStateCount + 7], &bias, 4);
    expected.sampler[0] = 0;
    std::memcpy(&expected.render[17], &fogStart, 4);
    EXPECT_TRUE(Take() == expected);
    EXPECT_EQ(CallText("gpu_get_tex_mip_bias_ext", {Num(3)}), "1.5");
    // Only the start distance came from the map; the enable flag, the colour and the end distance
    // of 1 are those of a new game.
    EXPECT_EQ(CallText("gpu_get_fog", {}), "[0,0,12.5,1]");
    DestroyDsMap(partial, true);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Each snapshot carries its own number in the alpha reference, so the value read after a pop tells
// which snapshot came back.
TEST_F(GpuState, StateStackHoldsThirtyOneSnapshots)
{
    ConsoleLines console;
    for (int i = 1; i <= 31; ++i) {
        Call("gpu_set_alphatestref", {Num(i)});
        Call("gpu_push_state", {});
    }
    EXPECT_FALSE(console.Has("GPU state stack has run out of space"));
    // The 32nd push is one too many. It carries 99, a value that must not turn up after the next
    // pop.
    Call("gpu_set_alphatestref", {Num(99)});
    Call("gpu_push_state", {});
    EXPECT_TRUE(console.Has("GPU state stack has run out of space"));
    // The overflowing push wrote the spare slot only: the top still holds 31.
    Call("gpu_pop_state", {});
    EXPECT_EQ(CallText("gpu_get_alphatestref", {}), "31");
    // One pop has been done already, so thirty more make 31 and bring back the first snapshot,
    // which holds 1.
    for (int i = 0; i < 30; ++i) Call("gpu_pop_state", {});
    EXPECT_EQ(CallText("gpu_get_alphatestref", {}), "1");
    EXPECT_FALSE(console.Has("Attempting to drop below bottom of GPU state stack"));
    // The stack is empty now: the pop is reported and the current state stays as it was, so the
    // reference still reads 1.
    Call("gpu_pop_state", {});
    EXPECT_TRUE(console.Has("Attempting to drop below bottom of GPU state stack"));
    EXPECT_EQ(CallText("gpu_get_alphatestref", {}), "1");
}

TEST_F(GpuState, ScissorFromNumbersOrAStruct)
{
    EXPECT_EQ(CallText("gpu_set_scissor", {Num(1), Num(2), Num(30), Num(40)}), "-1");
    // Reads the scissor back through the getter and puts it in one string, so one comparison
    // covers all four members and an absent one shows by name.
    const auto rect = [this] {
        RValue s = Call("gpu_get_scissor", {});
        std::string out;
        for (const char* m : {"x", "y", "w", "h"}) {
            // The kind is checked first, so that an answer that is not a struct reads as missing
            // members instead of being treated as an object.
            RValue* v = s.Kind() == VALUE_OBJECT ? QXGetStruct(&s, 0)->FindValue(m) : nullptr;
            out += std::string(m) + "=" + (v ? Text(*v) : "missing") + " ";
        }
        // Released only after the loop, as v points into the struct's members.
        RELEASE_RValue(&s);
        return out;
    };
    EXPECT_EQ(rect(), "x=1 y=2 w=30 h=40 ");
    RValue lacking;
    // The new struct is stored in the value passed in, and the returned pointer is used to fill
    // it. Here h is left out on purpose.
    QXObjectBase* o = JS_NewPlainStruct(&lacking);
    o->Add("x", 5.0, 0);
    o->Add("y", 5.0, 0);
    o->Add("w", 5.0, 0);
    Call("gpu_set_scissor", {lacking});
    EXPECT_EQ(rect(), "x=1 y=2 w=30 h=40 ") << "a struct without h sets nothing";
    RValue full;
    o = JS_NewPlainStruct(&full);
    o->Add("x", 0.0, 0);
    o->Add("y", 0.0, 0);
    // Shows that a fraction is cut off, not rounded: 32.9 becomes a width of 32.
    o->Add("w", 32.9, 0);
    o->Add("h", 48.0, 0);
    Call("gpu_set_scissor", {full});
    EXPECT_EQ(rect(), "x=0 y=0 w=32 h=48 ");
    // Only the left half takes the draw.
    Rect(0, 0, 64, 48, Rgba(0, 255, 0));
    // The rectangle covers the whole width, but the scissor ends at x 32, so x 10 is painted and x
    // 50 keeps the background.
    EXPECT_EQ(Hex(Pixel(10, 20)), Hex(Rgba(0, 255, 0)));
    EXPECT_EQ(Hex(Pixel(50, 20)), Hex(Rgba(0, 0, 0)));
    // Opens the scissor to the full game area again, so the narrow one does not clip later
    // drawing.
    Graphics::ScissorRect(0, 0, kGameWidth, kGameHeight);
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Each case paints red, changes the state, paints green over it and reads a pixel. The push and
// pop around the change keep one case from affecting the next.
TEST_F(GpuState, BlendModesAndColourWritesChangeWhatIsDrawn)
{
    struct Case {
        const char* what;
        std::function<void()> set;
        uint32_t expected;
    };
    // Source is (0, 255, 0) and destination (255, 0, 0), both with alpha 255. Adding gives (255,
    // 255, 0). Subtracting gives red 0 - 255, clamped to 0, and green 255. The minimum of each
    // colour channel is 0. With green writes off, the source's red of 0 replaces the 255 and green
    // keeps its 0, which leaves black.
    const std::vector<Case> cases = {
        {"normal: green over red", [] {}, Rgba(0, 255, 0)},
        {"additive", [this] { Call("gpu_set_blendmode", {Num(1)}); }, Rgba(255, 255, 0)},
        // Source minus destination: the alphas cancel too.
        {"subtract", [this] { Call("gpu_set_blendmode", {Num(5)}); }, Rgba(0, 255, 0, 0)},
        {"minimum", [this] { Call("gpu_set_blendmode", {Num(4)}); }, Rgba(0, 0, 0)},
        {"red channel only", [this] { Call("gpu_set_colourwriteenable", {Num(1), Num(0), Num(0), Num(1)}); }, Rgba(0, 0, 0)},
        {"blending off takes the source as it is",
         [this] {
             // The additive mode set next would give yellow if blending were still on, so plain
             // green proves that the switch wins over the mode.
             Call("gpu_set_blendenable", {Num(0)});
             Call("gpu_set_blendmode", {Num(1)});
         },
         Rgba(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        Rect(0, 0, 64, 48, Rgba(255, 0, 0));
        // Sends the red out before the state changes, so the background is drawn with the ordinary
        // states.
        Graphics::Flush();
        Call("gpu_push_state", {});
        c.set();
        Rect(0, 0, 64, 48, Rgba(0, 255, 0));
        // The green has to be drawn while the case's state is in force, so this comes before the
        // pop.
        Graphics::Flush();
        Call("gpu_pop_state", {});
        EXPECT_EQ(Hex(Pixel(30, 20)), Hex(c.expected));
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

// Drawn at z 0, 16000 in front of the 2D view's eye.
TEST_F(GpuState, FogColoursDistantDrawing)
{
    // The distances are measured from the eye, so every row is to be read against the rectangle's
    // 16000.
    struct Case {
        const char* what;
        double enable, start, end;
        uint32_t expected;
    };
    // With fog from 15000 to 17000, a distance of 16000 is 1000 / 2000 = 0.5 of the way in, so red
    // and green are mixed half and half to about 128 each. An end of 100 is long passed, giving
    // pure fog colour, and a start of 20000 is not yet reached. The last row follows one that did
    // fog, so its plain green shows that the enable flag is obeyed.
    const Case cases[] = {
        {"wholly inside the fog", 1, 0, 100, Rgba(255, 0, 0)},
        {"nearer than the fog starts", 1, 20000, 30000, Rgba(0, 255, 0)},
        {"halfway into it", 1, 15000, 17000, Rgba(128, 128, 0)},
        {"fog off", 0, 0, 100, Rgba(0, 255, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Call("gpu_set_fog", {Num(c.enable), Num(0xFF), Num(c.start), Num(c.end)});
        Graphics::Clear(Rgba(0, 0, 0), 1.0f, 0, 7);
        Rect(0, 0, 64, 48, Rgba(0, 255, 0));
        const uint32_t p = Pixel(30, 20);
        // Compares red, green and blue, which sit at bits 0, 8 and 16; alpha is left out.
        for (int shift : {0, 8, 16}) {
            const int got = int((p >> shift) & 0xFF), want = int((c.expected >> shift) & 0xFF);
            // Half of 255 is not a whole number and the fog factor is computed in floating point,
            // so a channel may be off by up to 2.
            EXPECT_NEAR(got, want, 2) << Hex(p);
        }
    }
    EXPECT_EQ(Errors(), std::vector<std::string>{});
}

} // namespace
