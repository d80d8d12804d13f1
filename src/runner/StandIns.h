// Stand-ins for the runner's platform hooks, scores, the
// options document and the ini reader, not built yet: they give fixed answers and do no work.
#pragma once

#include "core/StandInTable.h"

// An ini document (options.ini). Reading one comes with the ini files:
// until then a document is recognised and handed on empty.
class IniFile {
public:
    static IniFile* LoadFromBundle(const char* path);
};

bool ShouldDisplaySplash();
void DrawLogo();
void ProcessMessages();
void DrawSplash();
void INITIALIZE_PlatformSpecific();
void FINALIZE_PlatformSpecific();

void INITIALIZE_Score();
void FINALIZE_Score();

// Reads the save area's settings from the options document.
void SetUp(IniFile* options);

// Reads the platform's settings from options.ini (a null document is fine).
void Platform_Setup(IniFile* options);

StandInTable RunnerStandIns();
