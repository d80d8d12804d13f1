#include "runner/GameLife.h"

#include "runner/FrameLoop.h"
#include "runner/GameData.h"
#include "runner/GameOptions.h"

char* g_PendingLoadName = nullptr;


void Check_LoadGameState() {}
void Command_LoadGame(const char*) {}

void INITIALIZE_Score() {}
void FINALIZE_Score() {}
