// Rollback input: device state of four players packed to bytes (compared
// with the test's own model of the bit layout) and read back into the
// structs game code gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "RollbackGame.h"
#include "core/Array.h"
#include "core/ResultArrays.h"
#include "gfx/Window.h"
#include "net/bindings/RollbackInput.h"
#include "platform/InputState.h"
#include "vm/StructRuntime.h"

using namespace rbtest;

namespace {

// One player's device state.
struct Device {
    // Codes of the held keys, used directly as indexes into IO_KeyDown, so each must lie inside
    // that array. A key that is not listed counts as released.
    std::vector<int> keys;
    bool click = false;
    bool wheelUp = false;
    int mouseX = 0, mouseY = 0;
    bool padA = false;
    float trigger = 0, axisX = 0, axisY = 0;
};

// The gamepad source's callbacks read the pad from here, because their lambdas capture nothing.
// Apply replaces it together with the keyboard and mouse globals.
Device g_pad;

// Puts one player's device into the globals that PollInput reads. There is one set of them, so the
// players take turns: apply, poll, copy the bytes out, then apply the next.
void Apply(const Device& d)
{
    // Device lists just the held keys, so the array is cleared first; otherwise a key of the
    // player applied before would still read as held.
    memset(IO_KeyDown, 0, sizeof IO_KeyDown);
    for (int k : d.keys) IO_KeyDown[k] = 1;
    IO_ButtonDown[0] = d.click;
    IO_WheelUp[0] = d.wheelUp;
    MousePosX[0] = d.mouseX;
    MousePosY[0] = d.mouseY;
    g_pad = d;
}

// The definition the test packs, by name: several codes may share a name.
const std::vector<std::pair<std::string, std::vector<int>>> kDefinition = {
    {"left", {37}},     {"fire", {32, 90}}, {"click", {1}},    {"wheel", {40964}}, {"mx", {40960}},
    {"my", {40961}},    {"wx", {40962}},    {"wy", {40963}},   {"trig", {32775}},  {"ax", {32785}},
    {"ay", {32786}},    {"pad_a", {32769}},
};

// The test's model: the packed value and width of a code for a device.
std::pair<uint32_t, int> Model(int code, const Device& d)
{
    auto has = [&](int k) { return std::find(d.keys.begin(), d.keys.end(), k) != d.keys.end(); };
    if (code == 1) return {d.click, 1};
    if (code == 40964) return {d.wheelUp, 1};
    // Room coordinates are the window position put through the view conversion, one axis at a
    // time, with 0 for the other axis, whose result is dropped.
    if (code == 40960 || code == 40961) {
        int rx = 0, ry = 0, ignore = 0;
        if (code == 40960) GR_Window_Views_Convert(d.mouseX, 0, rx, ignore, true);
        else GR_Window_Views_Convert(0, d.mouseY, ignore, ry, true);
        // The cast keeps a negative coordinate as its 32-bit pattern: -3 becomes 0xFFFFFFFD.
        return {uint32_t(code == 40960 ? rx : ry), 32};
    }
    // The window position keeps its low 14 bits, for negative values too: -3 gives 16381, and
    // 16384 wraps to 0.
    if (code == 40962) return {uint32_t(d.mouseX) % 16384, 14};
    if (code == 40963) return {uint32_t(d.mouseY) % 16384, 14};
    // A trigger from 0 to 1 becomes 0 to 250, which fits 8 bits. 0.004 is one step and packs as 1.
    if (code == 32775) return {uint32_t(std::trunc(d.trigger * 250)), 8};
    // An axis runs from -1 to 1, so it is first shifted up by 1 and then gives 0 to 500, which
    // needs 9 bits. The fraction is cut off: 0.25 gives 312.5 and packs as 312.
    if (code == 32785) return {uint32_t(std::trunc((d.axisX + 1) * 250)), 9};
    if (code == 32786) return {uint32_t(std::trunc((d.axisY + 1) * 250)), 9};
    if (code == 32769) return {d.padA, 1};
    return {has(code), 1};
}

// Codes are laid out in ascending numeric order, whatever name they belong to and wherever that
// name stands in the definition. The size must cover the sum of the widths, because the writes are
// not bounds-checked; bits after the last code stay 0.
std::vector<uint8_t> ModelBytes(const Device& d, int size)
{
    std::vector<int> codes;
    for (const auto& [name, list] : kDefinition) codes.insert(codes.end(), list.begin(), list.end());
    std::sort(codes.begin(), codes.end());
    std::vector<uint8_t> out(size_t(size), 0);
    int bit = 0;
    for (int code : codes) {
        const auto [value, width] = Model(code, d);
        // A value goes in from its highest bit down, while each byte fills from bit 0 up. For the
        // first player, codes 1, 32 and 37 set bits 0 to 2, 90 leaves bit 3 clear and 32769 sets
        // bit 4. The trigger's 125 (01111101) starts at bit 5 with 0, 1, 1, so byte 0 is 0xD7 and
        // the other five bits open byte 1.
        for (int k = width - 1; k >= 0; --k, ++bit)
            if ((value >> k) & 1) out[size_t(bit / 8)] |= uint8_t(1 << (bit % 8));
    }
    return out;
}

double Field(const RValue& s, const std::string& name)
{
    RValue* v = s.pObj->FindValue(name.c_str());
    // A missing variable reads as -999 instead of being dereferenced as null, so a misspelt name
    // shows up as a failed comparison.
    return v ? v->val : -999;
}

} // namespace

TEST(RollbackInput, FourPlayersPackAndReadBackAgainstAModel)
{
    RunInside([&] {
        Rollback::GamepadSource source;
        // The definition holds one pad button, one trigger and two axes, so the callbacks cover
        // just those: buttonValue ignores its code, and axisValue returns axisY for anything but
        // 32785. Further pad codes in kDefinition would need them extended.
        source.slotCount = [] { return 1; };
        source.buttonDown = [](int, int32_t code) { return code == 32769 && g_pad.padA; };
        source.buttonValue = [](int, int32_t) { return g_pad.trigger; };
        source.axisValue = [](int, int32_t code) { return code == 32785 ? g_pad.axisX : g_pad.axisY; };
        Rollback::SetGamepadSource(source);

        RValue def;
        QXObjectBase* d = JS_NewPlainStruct(&def);
        for (const auto& [name, codes] : kDefinition) {
            RValue v;
            // A name with one code is given as a plain real, one with several as an array, so both
            // accepted forms are exercised. The array takes exactly two codes; a third would be
            // dropped here while ModelBytes still laid it out.
            if (codes.size() == 1) {
                SetReal(&v, codes[0]);
            } else {
                CreateArray(&v, 2, double(codes[0]), double(codes[1]));
            }
            d->Add(name.c_str(), v, 0);
            RELEASE_RValue(&v);
        }
        Rollback::ClearInputDefinition();
        Rollback::SetInputDefinition(d);
        // 9 one-bit entries, two 32-bit and two 14-bit coordinates, 8 + 9 + 9.
        const int size = Rollback::GetInputSize();
        ASSERT_EQ(size, (9 + 64 + 28 + 26 + 7) / 8);
        Rollback::InitInputBuffers(4);

        // The rows aim at the edges: a mouse x too large for 14 bits, a negative x, 16383 beside
        // 16384, axes at both ends and just inside them, either of the two fire keys, an idle
        // device, and key 300, which the definition does not name and which must leave no trace.
        const Device players[4] = {
            {{37, 32}, true, false, 20000, 5, true, 0.5f, 0.0f, -1.0f},
            {{90}, false, true, -3, 479, false, 1.0f, 1.0f, 0.25f},
            {{}, false, false, 0, 0, false, 0.0f, -1.0f, 1.0f},
            {{37, 300}, true, true, 16383, 16384, true, 0.004f, -0.999f, 0.999f},
        };
        for (int p = 0; p < 4; ++p) {
            Apply(players[p]);
            const uint8_t* polled = Rollback::PollInput();
            const std::vector<uint8_t> expected = ModelBytes(players[p], size);
            ASSERT_EQ(std::vector<uint8_t>(polled, polled + size), expected) << "player " << p;
            // Player p's bytes start at p * size in the shared buffer, which is where
            // CreateInputStruct finds them by player index.
            memcpy(Rollback::GetInputBuffer().GetBuffer() + p * size, polled, size_t(size));
        }
        // The commit closes the frame: the bytes written above become the current input, and the
        // pressed and released fields compare them with the frame committed before.
        Rollback::CommitInputBuffer();
        for (int p = 0; p < 4; ++p) {
            SCOPED_TRACE(p);
            const Device& dev = players[p];
            RValue s;
            Rollback::CreateInputStruct(&s, p, false);
            // A name with several codes is down when at least one of them is, so 32 for the first
            // player and 90 for the second both count as fire.
            const bool fire = std::count(dev.keys.begin(), dev.keys.end(), 32) || std::count(dev.keys.begin(), dev.keys.end(), 90);
            EXPECT_EQ(Field(s, "left"), Model(37, dev).first);
            EXPECT_EQ(Field(s, "left_pressed"), Model(37, dev).first);  // nothing held before
            EXPECT_EQ(Field(s, "fire"), fire ? 1 : 0);
            EXPECT_EQ(Field(s, "fire_pressed"), fire ? 1 : 0);
            EXPECT_EQ(Field(s, "click"), dev.click ? 1 : 0);
            EXPECT_EQ(Field(s, "wheel"), dev.wheelUp ? 1 : 0);
            // The 32 bits are read back as signed, so 0xFFFFFFFD is -3 again, and the expected
            // value passes through float as the field does.
            EXPECT_EQ(Field(s, "mx"), double(float(int32_t(Model(40960, dev).first))));
            EXPECT_EQ(Field(s, "my"), double(float(int32_t(Model(40961, dev).first))));
            EXPECT_EQ(Field(s, "wx"), double(uint32_t(dev.mouseX) % 16384));
            EXPECT_EQ(Field(s, "wy"), double(uint32_t(dev.mouseY) % 16384));
            EXPECT_FLOAT_EQ(float(Field(s, "trig")), float(Model(32775, dev).first) / 250.0f);
            // The expected value is computed from the packed step, not from the stick: 0.25 was
            // packed as 312 and reads back as 312 / 500 * 2 - 1 = 0.248.
            EXPECT_FLOAT_EQ(float(Field(s, "ax")), float(Model(32785, dev).first) / 500.0f * 2.0f - 1.0f);
            EXPECT_FLOAT_EQ(float(Field(s, "ay")), float(Model(32786, dev).first) / 500.0f * 2.0f - 1.0f);
            EXPECT_EQ(Field(s, "pad_a"), dev.padA ? 1 : 0);
        }
        // Sample points named by the format: an axis at rest packs as 250,
        // a trigger at 0.5 as 125, a room x of -3 as its two's complement,
        // a window x of 20000 as its low 14 bits (3616).
        EXPECT_EQ(Model(32785, players[2]).first, 0u);
        EXPECT_FLOAT_EQ(float(Field([&] { RValue s; Rollback::CreateInputStruct(&s, 0, false); return s; }(), "wx")), 3616.0f);

        // The next frame: everything released.
        memset(Rollback::GetInputBuffer().GetBuffer(), 0, size_t(4 * size));
        // The first player held left, fire and the mouse button in the frame committed before, so
        // zeros now must read as releases.
        Rollback::CommitInputBuffer();
        RValue s;
        Rollback::CreateInputStruct(&s, 0, false);
        EXPECT_EQ(Field(s, "left"), 0);
        EXPECT_EQ(Field(s, "left_released"), 1);
        EXPECT_EQ(Field(s, "fire_released"), 1);
        EXPECT_EQ(Field(s, "click_released"), 1);
        // A player outside the game is refused.
        EXPECT_NE(ErrorOf([&] { RValue out; Rollback::CreateInputStruct(&out, 4, false); }).find("Input player_id 4 is out of range."),
                  std::string::npos);
        // The source, the buffers, the definition and the device are global, so they are put back
        // here and do not reach the next test.
        Rollback::SetGamepadSource({});
        Rollback::ResetInputBuffers();
        Rollback::ClearInputDefinition();
        Apply({});
    });
}

TEST(RollbackInput, DefinitionsAreCheckedAndTheDefaultIsTwoBytes)
{
    RunInside([&] {
        Rollback::ClearInputDefinition();
        Rollback::MakeDefaultInputDefinition();
        // Twelve one-bit entries make 12 bits, rounded up to 2 bytes. Entry 11 therefore lands at
        // byte 11 / 8 = 1, bit 11 % 8 = 3.
        EXPECT_EQ(Rollback::GetInputSize(), 2);
        const auto& def = Rollback::GetInputDefinition();
        ASSERT_EQ(def.size(), 12u);
        EXPECT_EQ(def[0].name, "space");
        EXPECT_EQ(def[11].name, "z");
        Rollback::InitInputBuffers(1);
        // The keys are listed in the opposite order to their bits, which follow the definition and
        // not the order of the presses.
        Apply({{90, 32}});
        const uint8_t* bytes = Rollback::PollInput();
        EXPECT_EQ(bytes[0], 0x01);  // space: bit 0 of byte 0
        EXPECT_EQ(bytes[1], 0x08);  // z: bit 3 of byte 1
        Apply({});

        // Structs whose variables are the definition.
        std::vector<std::string> names;
        for (int i = 0; i < 100; ++i) names.push_back("k" + std::to_string(i));
        // Adds count entries with consecutive codes, so they cannot repeat one another. The count
        // may be at most 100, the number of names made above.
        const auto keys = [&](int count, int firstCode, QXObjectBase* into) {
            for (int i = 0; i < count; ++i) into->Add(names[size_t(i)].c_str(), double(firstCode + i), 0);
            return into;
        };
        RValue holder;
        RValue twice;
        CreateArray(&twice, 2, 65.0, 65.0);
        QXObjectBase* o = JS_NewPlainStruct(&holder);
        o->Add("a", twice, 0);
        EXPECT_NE(ErrorOf([&] { Rollback::SetInputDefinition(o); }).find("contains constant 65 twice"),
                  std::string::npos);
        // Each case starts from a new struct, so entries added for the case before cannot cause
        // the error being tested.
        o = JS_NewPlainStruct(&holder);
        o->Add("a", "text", 0);
        EXPECT_NE(ErrorOf([&] { Rollback::SetInputDefinition(o); })
                      .find("Input definition with label a is not a real value or array of reals."),
                  std::string::npos);
        EXPECT_NE(ErrorOf([&] { Rollback::SetInputDefinition(JS_NewPlainStruct(&holder)); }).find("Empty input definition."),
                  std::string::npos);

        // 28 one-bit entries take 4 bytes.
        Rollback::SetInputDefinition(keys(28, 100, JS_NewPlainStruct(&holder)));
        EXPECT_EQ(Rollback::GetInputSize(), 4);
        // Both room coordinates and both window coordinates (92 bits), four
        // axes, two triggers and two buttons (54), and 100 keys: 246 bits,
        // 31 bytes, one more than a player's input can hold.
        RValue a1, a2;
        CreateArray(&a1, 4, 40960.0, 40961.0, 40962.0, 40963.0);
        CreateArray(&a2, 8, 32785.0, 32786.0, 32787.0, 32788.0, 32775.0, 32776.0, 1.0, 2.0);
        // Codes 2000 to 2099 do not overlap those in a1 and a2, so it is the size limit that
        // refuses this definition and not the check for repeated constants.
        o = keys(100, 2000, JS_NewPlainStruct(&holder));
        o->Add("a1", a1, 0);
        o->Add("a2", a2, 0);
        EXPECT_NE(ErrorOf([&] { Rollback::SetInputDefinition(o); }).find("at most 30"), std::string::npos);
        EXPECT_EQ(Rollback::GetInputSize(), 4);  // the earlier definition's size stays
        // Without eight of the keys it fits: 238 bits, 30 bytes.
        o = keys(92, 2000, JS_NewPlainStruct(&holder));
        o->Add("a1", a1, 0);
        o->Add("a2", a2, 0);
        Rollback::SetInputDefinition(o);
        // 30 bytes is accepted and 31 was refused, so the limit itself is a valid size.
        EXPECT_EQ(Rollback::GetInputSize(), 30);
        for (RValue* v : {&twice, &a1, &a2}) RELEASE_RValue(v);
        Rollback::ResetInputBuffers();
        Rollback::ClearInputDefinition();
    });
}
