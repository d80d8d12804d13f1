// Hardware keys by their USB HID usage, and SDL's key, text, mouse and
// finger events, reach the input state as the runner's codes.
#include <SDL.h>

#include "InputFixture.h"
#include "platform/HardwareKeys.h"
#include "platform/sdl/SdlInput.h"

namespace {

using HardwareKeys = InputTest;

SDL_Event KeyEvent(Uint32 type, SDL_Scancode scancode)
{
    SDL_Event e{};
    e.type = type;
    e.key.keysym.scancode = scancode;
    return e;
}

SDL_Event TextEvent(const char* text)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text, sizeof e.text.text);
    return e;
}

SDL_Event ButtonEvent(Uint32 type, Uint8 button, int x, int y)
{
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}

} // namespace

TEST(HidKeys, UsagesGiveRunnerCodesAndCharacters)
{
    const struct {
        uint32_t usage, typed;
        TranslatedKey want;
    } cases[] = {
        {4, 'A', {true, 65, 'A'}},          // letters keep what they type
        {39, '0', {true, 48, '0'}},
        {52, '\'', {true, 192, '\''}},      // apostrophe is 192
        {225, 0, {true, 160, 0}},           // left shift
        {230, 0, {true, 165, 0}},           // right alt
        {93, 0, {true, 101, '5'}},          // keypad 5 types its digit
        {88, 0, {true, 13, 13}},            // keypad enter
        {43, 0, {true, 9, 9}},              // tab
        {69, 0, {true, 123, 0}},            // F12
        {40, '\r', {true, 13, 0}},          // return drops its character
        {45, '-', {true, 0, '-'}},          // minus has no code of its own
        {227, 0, {false, 0, 0}},            // a GUI key types nothing: nothing queued
    };
    for (const auto& c : cases) {
        const TranslatedKey got = TranslateHidKey(c.usage, c.typed);
        EXPECT_EQ(got.translated, c.want.translated) << c.usage;
        EXPECT_EQ(got.key, c.want.key) << c.usage;
        EXPECT_EQ(got.character, c.want.character) << c.usage;
    }
}

TEST_F(HardwareKeys, SdlKeysAndTextEditStateAndString)
{
    SdlInput_HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT));
    SdlInput_HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_A));
    SdlInput_HandleEvent(TextEvent("A\xC3\xA9"));  // "Aé": two characters, no key change
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Pressed(65));
    EXPECT_TRUE(IO_Key_Down(16));  // the generic shift follows the left one
    EXPECT_EQ(Typed(), "A\xC3\xA9");
    EXPECT_EQ(IO_Char_Last_Get(), 0xE9u);
    EXPECT_EQ(IO_Key_Last_Get(), 65);

    SdlInput_HandleEvent(KeyEvent(SDL_KEYUP, SDL_SCANCODE_A));
    SdlInput_HandleEvent(KeyEvent(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE));
    IO_Start_Step();
    EXPECT_TRUE(IO_Key_Released(65));
    EXPECT_EQ(Typed(), "A");
}

TEST_F(HardwareKeys, SdlMouseButtonsAndWheelAndFingers)
{
    SdlInput_HandleEvent(ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 3, 4));
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    SdlInput_HandleEvent(wheel);
    UpdateIOEvents();
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Pressed(2, 0));
    EXPECT_TRUE(IO_Wheel_Down(0));
    SdlInput_HandleEvent(ButtonEvent(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 3, 4));
    UpdateIOEvents();
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Released(2, 0));

    // A finger, and the mouse events SDL makes up from it, count once.
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 5;
    SdlInput_HandleEvent(finger);
    SDL_Event echo = ButtonEvent(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 0, 0);
    echo.button.which = SDL_TOUCH_MOUSEID;
    SdlInput_HandleEvent(echo);
    UpdateIOEvents();
    IO_Start_Step();
    EXPECT_TRUE(IO_Button_Pressed(1, 0));
    EXPECT_FALSE(IO_Button_Down(1, 1));
}
