// Input state back at rest before each test: the state is module-wide, so
// one test's leftovers would otherwise show up in the next.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/RunSwitches.h"
#include "platform/InputKeyEvents.h"
#include "platform/InputState.h"
#include "platform/InputString.h"
#include "platform/PlatformModule.h"
#include "platform/TouchTracking.h"

class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        IO_KeyEvents_Clear();
        Touch_Reset();
        Touch_SetContentScale(1);
        IO_SetInputOverlay(nullptr);
        IO_SetTapClock(nullptr);
        fDoubleClickAsMbRight = true;
        std::memset(DoMouseButton, 0, sizeof DoMouseButton);
        std::memset(DoMouseButton_Last, 0, sizeof DoMouseButton_Last);
        std::memset(IO_ButtonDown, 0, sizeof IO_ButtonDown);
        std::memset(IO_LastButton, 0, sizeof IO_LastButton);
        std::memset(IO_CurrentButton, 0, sizeof IO_CurrentButton);
        IO_WheelDelta = 0;
        IO_LastUniqueKey = 0;
        // A game run earlier in this process may have left "-playback" or
        // "-record" set; these tests feed the devices themselves.
        g_Switches.playback = g_Switches.recording = false;
        IO_Init();
        IO_Start_Step();
    }

    static void Down(int key, int character = 0) { RegisterRunnerKeyEvent(IO_KEY_EVENT_DOWN, key, character); }
    static void Up(int key, int character = 0) { RegisterRunnerKeyEvent(IO_KEY_EVENT_UP, key, character); }
    static std::string Typed() { return IO_String_Get(); }
};
