// Input, window, dialogs and extensions as the runner sees them. The headless host has no devices: input is whatever the host injects.
#pragma once

#include <cstdint>

// Shows a message to the player. Headless hosts only log it, so nothing blocks.
void ShowMessageSync(const char* text);

// Input life cycle (InputState.cpp): IO_Init at start-up, IO_Setup once the
// options are read, IO_Start_Step at the start of every step, IO_Clear
// wherever held input must not carry over (dialogs, room changes), IO_Quit
// at game end. IO_Render draws the on-screen virtual keys after the step.
void IO_Init();
void IO_Quit();
void IO_Setup(class IniFile* options);
void IO_Render();
void IO_Start_Step();
void IO_Clear();
void CreateDesktopWindow(int width, int height);
void qxDestroyWindow();
void QXPowersaveEnable(bool enable);
bool Extension_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Extension_PrePrepare();
void GamepadInitM();
void GamePadRestart();
void CleanGestures();
