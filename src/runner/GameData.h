// The loaded game data file and its two passes over the chunks.
#pragma once

#include <cstdint>

#include "core/GameFile.h"

int RunnerLoadGame();
bool GetResolution(uint8_t* base, uint32_t length);
bool RunnerLoadWad();
bool LoadGameData(uint8_t* base, uint32_t length);
bool InitGraphics();
bool PrepareGame();
void FINALIZE_Runner_Form();

// Sets the game timer to the header's game speed.
void GameTimer_ApplyGameSpeed();

