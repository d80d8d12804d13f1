// One display refresh = one game frame: pacing, one step of the game in its
// fixed stage order, the present, and the room change that the step asked for.
#pragma once

#include <cstdint>

#include "core/FrameState.h"

// The stages of one default step, callable in another order by a
// replacement step function (rollback multiplayer).
class DefaultSteps {
public:
    void Begin();
    void HandleIO();
    void Update();
    void Draw();
    void End();
    bool CheckRoomChange();
};

DefaultSteps& GetDefaultSteps();
void SetStepFunction(void (*step)(DefaultSteps&));

int MainLoop_Process();
void Run_Start();
void DoAStep();
void DoAStep_Update();
void DoAStep_Draw();
bool DoAStep_CheckRoomChange();

// Resets the frame-loop state for a new start of the runner.
void FrameLoop_Reset();

// Test tooling: when set, called with the name of each stage of a step as
// it runs. Null in normal runs.
extern void (*g_StepStageObserver)(const char* stage);
