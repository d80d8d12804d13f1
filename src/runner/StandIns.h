// Stand-ins for the runner's platform hooks and the reading of the options
// document, not built yet: they give fixed answers and do no work.
#pragma once

#include "core/StandInTable.h"

class IniFile;

bool ShouldDisplaySplash();
void DrawLogo();
void ProcessMessages();
void DrawSplash();
void INITIALIZE_PlatformSpecific();
void FINALIZE_PlatformSpecific();

// Reads the save area's settings from the options document.
void SetUp(IniFile* options);

StandInTable RunnerStandIns();
