/*
 * Defines the options with the values they hold until a game's options chunk changes them.
 */
#include "core/GameOptions.h"

GameOptions g_GameOptions;
uint8_t g_CollisionCompatibility = 0;
bool g_SandboxDisabled = false;
bool g_strictJsonHandling = true;
bool g_AllowInstanceChange = false;
uint32_t g_InitialDrawColour = 0xFFFFFFFFu;
bool g_AudioThrowOnError = true;
bool strictMethodOther = true;
