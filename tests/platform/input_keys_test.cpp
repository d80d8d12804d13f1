// Key events as the step sees them: queued between steps, applied at the
// next step start, one change per key per step.
#include <string>
#include <vector>

#include "InputFixture.h"

namespace {

struct KeyReading {
    bool down, pressed, released;
};

KeyReading Read(int key) { return {IO_Key_Down(key), IO_Key_Pressed(key), IO_Key_Released(key)}; }

void ExpectKey(int key, KeyReading want, const char* when)
{
    const KeyReading got = Read(key);
    EXPECT_EQ(got.down, want.down) << when;
    EXPECT_EQ(got.pressed, want.pressed) << when;
    EXPECT_EQ(got.released, want.released) << when;
}

using KeyEvents = InputTest;

} // namespace

TEST_F(KeyEvents, PressAndReleaseBetweenStepsTakeOneStepEach)
{
    Down(65);
    Up(65);
    ExpectKey(65, {false, false, false}, "queued only");
    IO_Start_Step();
    ExpectKey(65, {true, true, false}, "step 1");
    EXPECT_EQ(IO_Key_Last_Get(), 65);
    IO_Start_Step();
    ExpectKey(65, {false, false, true}, "step 2");
    IO_Start_Step();
    ExpectKey(65, {false, false, false}, "step 3");
}

TEST_F(KeyEvents, HeldKeyIsPressedOnceEvenWhenPressedAgain)
{
    Down(65);
    Down(65);  // a repeat without a release waits a step and changes nothing
    Down(66);  // another key is not held back by 65's repeat
    IO_Start_Step();
    ExpectKey(65, {true, true, false}, "step 1");
    ExpectKey(66, {true, true, false}, "step 1");
    IO_Start_Step();
    ExpectKey(65, {true, false, false}, "step 2");
    ExpectKey(66, {true, false, false}, "step 2");
    IO_Start_Step();
    ExpectKey(65, {true, false, false}, "step 3");
}

TEST_F(KeyEvents, DeferredEventsStayAheadOfLaterOnes)
{
    Down(65);
    Up(65);
    Down(65);
    IO_Start_Step();
    Up(65);  // arrives after the deferred pair
    IO_Start_Step();
    ExpectKey(65, {false, false, true}, "step 2");
    IO_Start_Step();
    ExpectKey(65, {true, true, false}, "step 3");
    IO_Start_Step();
    ExpectKey(65, {false, false, true}, "step 4");
}

TEST_F(KeyEvents, KeysOutsideOneTo255OnlyRaiseTheSpecialFlags)
{
    for (int key : {-1, 0, 256, 300}) {
        SCOPED_TRACE(key);
        Down(key, 'x');
        IO_Start_Step();
        EXPECT_TRUE(IO_AnySpecialKeysPressed);
        EXPECT_TRUE(IO_AnySpecialKeysDown);
        EXPECT_FALSE(IO_AnySpecialKeysReleased);
        EXPECT_FALSE(IO_Key_Down(key));
        EXPECT_FALSE(IO_Key_Down(key & 0xFF));
        EXPECT_EQ(Typed(), "x");  // the character still types

        Up(key);
        IO_Start_Step();
        EXPECT_FALSE(IO_AnySpecialKeysPressed);
        EXPECT_FALSE(IO_AnySpecialKeysDown);
        EXPECT_TRUE(IO_AnySpecialKeysReleased);
        IO_Start_Step();
        EXPECT_FALSE(IO_AnySpecialKeysReleased);
        IO_String_Set(nullptr);
    }
}

TEST_F(KeyEvents, KeyMapTranslatesWhenTheEventIsQueued)
{
    IO_Keymap_Set(65, 90);
    Down(65);
    IO_Keymap_Clear();  // does not undo the translation of a queued event
    Down(66);
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Down(90));
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_TRUE(IO_Key_Down(66));
    EXPECT_EQ(IO_Keymap_Get(300), 300);
    EXPECT_EQ(IO_Keymap_Get(-1), -1);
    IO_Keymap_Set(300, 5);  // ignored
    EXPECT_EQ(IO_Keymap_Get(300), 300);
}

TEST_F(KeyEvents, GenericModifiersFollowTheirTwoSides)
{
    Down(160);
    Down(163);
    IO_Start_Step();
    ExpectKey(16, {true, true, false}, "left shift down");
    ExpectKey(17, {true, true, false}, "right control down");
    ExpectKey(18, {false, false, false}, "no alt");

    Down(161);
    Up(160);
    IO_Start_Step();
    ExpectKey(16, {true, true, false}, "right shift pressed as left released");

    Up(161);
    Down(16);  // the generic code itself is overridden by the sides
    IO_Start_Step();
    ExpectKey(16, {false, false, true}, "both sides up");
}

TEST_F(KeyEvents, CurrentKeyIsTheEarlierKeyStillHeld)
{
    Down(65);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Current_Get(), 0);  // nothing was held before it

    IO_Key_Current_Set(65);
    Down(66);
    IO_Start_Step();
    EXPECT_EQ(IO_Key_Current_Get(), 65);
    EXPECT_EQ(IO_Key_Last_Get(), 66);

    IO_Key_Current_Set(300);  // out of range: ignored
    EXPECT_EQ(IO_Key_Current_Get(), 65);
}

TEST_F(KeyEvents, AccessorsRejectOutOfRangeKeys)
{
    Down(65);
    IO_Start_Step();
    for (int key : {-1, 256, 65 + 256, -191}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(IO_Key_Down(key));
        EXPECT_FALSE(IO_Key_Pressed(key));
        IO_Key_Clear(key);
    }
    EXPECT_TRUE(IO_Key_Down(65));
    IO_Key_Clear(65);
    ExpectKey(65, {false, false, false}, "after clear");
}

// The keyboard string.

TEST_F(KeyEvents, TypingEditsTheStringAtTheNextStep)
{
    Down(65, 'a');
    Down(66, 'b');
    Down(0, 0x00E9);  // a character without a key
    EXPECT_EQ(Typed(), "");
    IO_Start_Step();
    EXPECT_EQ(Typed(), "ab\xC3\xA9");
    EXPECT_EQ(IO_Char_Last_Get(), 0x00E9u);

    Down(8, 8);  // backspace by key and character
    Down(0, 8);  // backspace by character only
    Down(13, 13);  // control characters type nothing
    IO_Start_Step();
    EXPECT_EQ(Typed(), "a");
    EXPECT_EQ(IO_Char_Last_Get(), 13u);
}

TEST_F(KeyEvents, BackspaceOnEmptyStringSetsTheLastCharacter)
{
    Down(8, 8);
    IO_Start_Step();
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(IO_Char_Last_Get(), 8u);
    Up(8);
    Down(8);
    IO_Start_Step();
    IO_Start_Step();
    EXPECT_EQ(IO_Char_Last_Get(), 0u);
}

TEST_F(KeyEvents, KeyUpTypesNothing)
{
    // Simulated keys carry their code as the character both ways; only the
    // press may type it, or every tap would type twice.
    IO_String_Set("xy");
    RegisteriOSKeyEvent(IO_KEY_EVENT_DOWN, 8, 8, 0);
    RegisteriOSKeyEvent(IO_KEY_EVENT_UP, 8, 8, 0);
    for (int i = 0; i < 2; ++i) IO_Start_Step();
    EXPECT_EQ(Typed(), "x");
    RegisteriOSKeyEvent(IO_KEY_EVENT_DOWN, 65, 65, 0);
    RegisteriOSKeyEvent(IO_KEY_EVENT_UP, 65, 65, 0);
    for (int i = 0; i < 2; ++i) IO_Start_Step();
    EXPECT_EQ(Typed(), "xA");
    EXPECT_EQ(IO_Char_Last_Get(), 65u);
}

TEST_F(KeyEvents, FullStringDropsItsOldestCharacter)
{
    std::string text(IO_STRING_MAX, 'a');
    text[0] = 'b';
    IO_String_Set(text.c_str());
    Down(0, 'z');
    IO_Start_Step();
    const std::string typed = Typed();
    ASSERT_EQ(typed.size(), size_t(IO_STRING_MAX));
    EXPECT_EQ(typed, std::string(IO_STRING_MAX - 1, 'a') + "z");
}

TEST_F(KeyEvents, StringSetKeepsTheFirst1024Characters)
{
    std::string text(2000, 'x');
    text[1023] = 'y';
    IO_String_Set(text.c_str());
    const std::string got = Typed();
    ASSERT_EQ(got.size(), size_t(IO_STRING_MAX));
    EXPECT_EQ(got.back(), 'y');
    EXPECT_EQ(IO_String_Curr, IO_STRING_MAX);

    // Four-byte characters fill the whole text buffer.
    std::string wide;
    for (int i = 0; i < 1100; ++i) wide += "\xF0\x9F\x98\x80";
    IO_String_Set(wide.c_str());
    EXPECT_EQ(Typed(), wide.substr(0, 4 * IO_STRING_MAX));

    // Broken UTF-8 never reads past the text's end.
    IO_String_Set("ok\xE2\x82");
    EXPECT_EQ(Typed(), "ok\xEF\xBF\xBD\xEF\xBF\xBD");
    IO_String_Set(nullptr);
    EXPECT_EQ(Typed(), "");
}

TEST_F(KeyEvents, OnScreenKeyboardTextReplacesTheString)
{
    const std::vector<uint32_t> hello = {'h', 'i', '!'};
    RegisterRunnerKeyboardStringChange(hello.data(), 3);
    EXPECT_EQ(Typed(), "");  // published at the next step
    IO_Start_Step();
    EXPECT_EQ(Typed(), "hi!");
    EXPECT_EQ(IO_Char_Last_Get(), uint32_t('!'));
    EXPECT_EQ(IO_Key_Last_Get(), '!');

    // A text view has no limit; the string keeps the newest 1024 characters.
    std::vector<uint32_t> longText(1500, 'a');
    longText.back() = 'z';
    RegisterRunnerKeyboardStringChange(longText.data(), 1500);
    IO_Start_Step();
    EXPECT_EQ(Typed(), std::string(IO_STRING_MAX - 1, 'a') + "z");

    RegisterRunnerKeyboardStringChange(longText.data(), 0);
    IO_Start_Step();
    EXPECT_EQ(Typed(), "");
}

// The debug overlay.

namespace {

struct FakeOverlay : InputOverlay {
    bool wants = false;
    std::vector<uint32_t> chars;
    std::vector<std::pair<int, bool>> keys;
    void AddChar(uint32_t c) override { chars.push_back(c); }
    void AddKey(int k, bool down) override { keys.emplace_back(k, down); }
    bool WantsKeyboard() const override { return wants; }
};

} // namespace

TEST_F(KeyEvents, OverlayWithFocusTakesKeysAndCharacters)
{
    FakeOverlay overlay;
    overlay.wants = true;
    IO_SetInputOverlay(&overlay);
    Down(65, 'a');
    Down(37);
    Up(37);
    RegisterRunnerKeyEvent(2, 0, 'b');  // text without a key, as a window's text event
    IO_Start_Step();
    EXPECT_FALSE(IO_Key_Down(65));
    EXPECT_FALSE(IO_Key_Pressed(37));
    EXPECT_EQ(Typed(), "");
    EXPECT_EQ(overlay.chars, (std::vector<uint32_t>{'a', 'b'}));
    const std::vector<std::pair<int, bool>> keys = {{65, true}, {37, true}, {37, false}};
    EXPECT_EQ(overlay.keys, keys);
}

TEST_F(KeyEvents, OverlayWithoutFocusSeesEachEventOnce)
{
    FakeOverlay overlay;
    IO_SetInputOverlay(&overlay);
    Down(65, 'a');
    Up(65);
    Down(65, 'a');  // waits two steps; must not reach the overlay twice
    for (int i = 0; i < 3; ++i) IO_Start_Step();
    EXPECT_EQ(overlay.chars, (std::vector<uint32_t>{'a', 'a'}));
    EXPECT_EQ(Typed(), "aa");
    EXPECT_TRUE(IO_Key_Down(65));
}
