// Gamepads through SDL's game controllers, driven by SDL's virtual
// joysticks: joining and leaving raise the discovery events with their
// slots, buttons and axes reach the gamepad functions with the slot's dead
// zone and threshold, and a mapping given to a slot changes which joystick
// button a pad button reads.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Mutex.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/AsyncRequests.h"
#include "data/DsAsyncMap.h"
#include "data/DsAsyncMapEvents.h"
#include "data/DsMap.h"
#include "platform/GamepadControllers.h"
#include "platform/Gamepads.h"
#include "platform/PlatformDevice.h"
#include "platform/PlatformModule.h"
#include "platform/bindings/GamepadFunctions.h"
#include "platform/sdl/SdlGamepads.h"
#include "platform/sdl/SdlPlatform.h"
#include "support/BuiltinCaller.h"

namespace {

using testsupport::Num;
using testsupport::Str;

constexpr int kFace1 = 32769, kFace2 = 32770, kShoulderLT = 32775, kAxisLH = 32785, kAxisLV = 32786;

// The discovery events queued since the last look, as "kind slot".
std::vector<std::string> Discoveries()
{
    static std::vector<std::string>* seen;
    std::vector<std::string> out;
    seen = &out;
    HttpMutex().Lock();
    ProcessAsyncMapEvents([](int subtype) {
        CDS_Map* map = GetDsMap(g_AsyncLoadMap);
        auto text = [&](const char* name) -> std::string {
            RValue key = Str(name);
            const RValue* entry = map ? map->Find(&key) : nullptr;
            RELEASE_RValue(&key);
            if (!entry) return "?";
            return entry[1].Kind() == VALUE_STRING ? entry[1].pRefString->m_thing
                                                   : std::to_string(int(REAL_RValue_Ex(&entry[1])));
        };
        seen->push_back(std::to_string(subtype) + " " + text("event_type") + " " + text("pad_index"));
    });
    HttpMutex().Unlock();
    return out;
}

// A virtual pad with SDL's full button and axis layout, bound one to one.
SDL_Joystick* Attach(const char* name)
{
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MISC1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MISC1) - 1;
    desc.name = name;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(device, 0) << SDL_GetError();
    SDL_Joystick* joystick = SDL_JoystickOpen(device);
    EXPECT_NE(joystick, nullptr) << SDL_GetError();
    return joystick;
}

void Detach(SDL_Joystick* joystick)
{
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
}

void Axis(SDL_Joystick* joystick, SDL_GameControllerAxis axis, double value)
{
    SDL_JoystickSetVirtualAxis(joystick, axis, Sint16(std::lround(value * 32767.0)));
}

class SdlGamepads : public ::testing::Test, protected testsupport::BuiltinCaller {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        InitGamepadFunctions();
        // Controllers scripted by an earlier test are not SDL's.
        Controllers_Clear();
        m_saved = Platform_GetBackend();
        Platform_SetBackend(SdlPlatformBackend());
        GamepadInitM();
        Discoveries();
    }
    void TearDown() override
    {
        GamepadQuitM();
        SdlGamepads_Close();
        Platform_SetBackend(m_saved);
        ClearAsyncMapEvents();
        FINALIZE_Code_Function();
    }
    // One frame of the input step.
    void Frame() { IO_Start_Step(); }
    double N(const char* name, std::vector<RValue> args) { return CallNumber(name, std::move(args)); }

    const PlatformBackend* m_saved = nullptr;
};

} // namespace

TEST_F(SdlGamepads, JoiningAndLeavingTakeTheLowestFreeSlot)
{
    EXPECT_EQ(N("gamepad_get_device_count", {}), 5);
    EXPECT_EQ(Discoveries(), std::vector<std::string>{}) << "empty slots are not news";

    SDL_Joystick* first = Attach("First Pad");
    Frame();
    SDL_Joystick* second = Attach("Second Pad");
    Frame();
    EXPECT_EQ(Discoveries(), (std::vector<std::string>{"75 gamepad discovered 1", "75 gamepad discovered 2"}));
    EXPECT_EQ(CallText("gamepad_get_description", {Num(1)}), "First Pad");
    EXPECT_EQ(N("gamepad_button_count", {Num(2)}), 26);
    EXPECT_EQ(N("gamepad_axis_count", {Num(2)}), 4);
    EXPECT_EQ(N("gamepad_button_count", {Num(0)}), 0) << "the arcade slot never connects";

    Detach(first);
    Frame();
    EXPECT_EQ(Discoveries(), std::vector<std::string>{"75 gamepad lost 1"});
    EXPECT_EQ(N("gamepad_is_connected", {Num(1)}), 0);
    EXPECT_EQ(N("gamepad_is_connected", {Num(2)}), 1) << "the second pad keeps its slot";
    EXPECT_EQ(N("gamepad_button_count", {Num(1)}), 0);

    GamePadRestart();
    EXPECT_EQ(Discoveries(), std::vector<std::string>{"75 gamepad discovered 2"});
    Detach(second);
    Frame();
    EXPECT_EQ(Discoveries(), std::vector<std::string>{"75 gamepad lost 2"});
}

TEST_F(SdlGamepads, ButtonsAndAxesWithDeadZoneAndThreshold)
{
    SDL_Joystick* pad = Attach("Pad");
    Frame();

    // A press reads pressed for one frame, down while held, released once.
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    Frame();
    EXPECT_EQ(N("gamepad_button_check_pressed", {Num(1), Num(kFace1)}), 1);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace1)}), 1);
    Frame();
    EXPECT_EQ(N("gamepad_button_check_pressed", {Num(1), Num(kFace1)}), 0);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace1)}), 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    Frame();
    EXPECT_EQ(N("gamepad_button_check_released", {Num(1), Num(kFace1)}), 1);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace1)}), 0);

    // Axis values through a dead zone of 0.2: what lies beyond it, rescaled
    // to the whole range; the stick's y grows upwards.
    EXPECT_EQ(N("gamepad_set_axis_deadzone", {Num(1), Num(0.2)}), 0);
    const struct {
        double x, y;        // SDL's stick position (y grows downwards)
        double readX, readY;
    } sticks[] = {
        {0.6, 0.0, 0.5, 0.0},
        {0.1, -0.1, 0.0, 0.0},
        {-0.6, 0.6, -0.5, -0.5},
        {1.0, -1.0, 1.0, 1.0},
    };
    for (const auto& s : sticks) {
        Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, s.x);
        Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, s.y);
        Frame();
        EXPECT_NEAR(N("gamepad_axis_value", {Num(1), Num(kAxisLH)}), s.readX, 1e-4) << s.x;
        EXPECT_NEAR(N("gamepad_axis_value", {Num(1), Num(kAxisLV)}), s.readY, 1e-4) << s.y;
    }

    // An axis read as a button (raw 0x1000 | axis, 0x2000 for its negative
    // half) is down from the threshold on, measured from zero.
    EXPECT_EQ(N("gamepad_set_axis_deadzone", {Num(1), Num(0)}), 0);
    const struct {
        double y;
        bool downHalfDown;
    } halves[] = {{0.7, true}, {0.3, false}, {-0.7, false}};
    for (const auto& h : halves) {
        Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, h.y);  // the game's axis 1 is -y
        Frame();
        EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(0x1000 | 0x2000 | 1)}), h.downHalfDown) << h.y;
        EXPECT_NEAR(N("gamepad_button_value", {Num(1), Num(0x1000 | 1)}), h.y < 0 ? -h.y : 0.0, 1e-4) << h.y;
    }

    // The trigger is an analogue button; the threshold decides when it is
    // down. SDL spreads a trigger's 0..1 over the joystick axis's whole range.
    Axis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -1.0 + 2 * 0.4);
    Frame();
    EXPECT_NEAR(N("gamepad_button_value", {Num(1), Num(kShoulderLT)}), 0.4, 1e-4);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kShoulderLT)}), 0);
    EXPECT_EQ(N("gamepad_set_button_threshold", {Num(1), Num(0.3)}), 0);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kShoulderLT)}), 1);
    Errors();
    N("gamepad_set_button_threshold", {Num(1), Num(1.5)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"Button threshold is outside the accepted range"});
    EXPECT_NEAR(N("gamepad_get_button_threshold", {Num(1)}), 0.3, 1e-6) << "the old threshold stays";
    N("gamepad_set_axis_deadzone", {Num(1), Num(-0.1)});
    EXPECT_EQ(Errors(), std::vector<std::string>{"Axis dead zone is outside the accepted range"});
    Detach(pad);
    Frame();
}

TEST_F(SdlGamepads, AMappingChangesWhichButtonReads)
{
    SDL_Joystick* pad = Attach("Mapped Pad");
    Frame();
    const std::string guid = CallText("gamepad_get_guid", {Num(1)});
    ASSERT_EQ(guid.size(), 32u) << guid;
    EXPECT_EQ(CallText("gamepad_get_mapping", {Num(1)}), "no mapping");

    SDL_JoystickSetVirtualButton(pad, 1, 1);  // SDL's own mapping: B
    Frame();
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace1)}), 0);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace2)}), 1);

    // Joystick button 1 becomes the pad's A, button 0 its B.
    Call("gamepad_test_mapping", {Num(1), Str(guid + ",Swapped,a:b1,b:b0,")});
    Frame();
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace1)}), 1);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace2)}), 0);
    EXPECT_EQ(CallText("gamepad_get_mapping", {Num(1)}), guid + ",Swapped,platform:Windows,a:b1,b:b0,");

    Call("gamepad_remove_mapping", {Num(1)});
    Frame();
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace1)}), 0);
    EXPECT_EQ(N("gamepad_button_check", {Num(1), Num(kFace2)}), 1) << "SDL's own mapping is back";
    EXPECT_EQ(CallText("gamepad_get_mapping", {Num(1)}), "no mapping");
    Detach(pad);
    Frame();
}

// The arcade controller's state bits: directions add up on its two axes
// (the vertical one read turned round), buttons follow their bits.
TEST_F(SdlGamepads, ArcadeBitsMoveSlotZero)
{
    const struct {
        std::vector<int> held;
        double x, y;  // gamepad_axis_lh, gamepad_axis_lv
        bool face1, shoulderR;
    } cases[] = {
        {{}, 0, 0, false, false},
        {{1}, 0, -1, false, false},
        {{1, 4}, 0, 0, false, false},
        {{2, 32}, 1, 0, true, false},
        {{8, 512}, -1, 0, false, true},
    };
    for (const auto& c : cases) {
        for (int bit : c.held) ArcadeSetButtonState(bit, true);
        Frame();
        EXPECT_EQ(N("gamepad_axis_value", {Num(0), Num(kAxisLH)}), c.x);
        EXPECT_EQ(N("gamepad_axis_value", {Num(0), Num(kAxisLV)}), c.y);
        EXPECT_EQ(N("gamepad_button_check", {Num(0), Num(kFace1)}), c.face1);
        EXPECT_EQ(N("gamepad_button_check", {Num(0), Num(32774)}), c.shoulderR);
        EXPECT_EQ(N("gamepad_button_check", {Num(0), Num(32781)}), 0) << "no d-pad on the arcade slot";
        for (int bit : c.held) ArcadeSetButtonState(bit, false);
    }
    Frame();
    EXPECT_EQ(N("gamepad_axis_value", {Num(0), Num(kAxisLV)}), 0) << "every release undoes its press";
    EXPECT_EQ(N("gamepad_is_connected", {Num(0)}), 0);
}
