/*
 * Start-up and shut-down both empty the sprite table; start-up also clears the skeleton error
 * record.
 */
#include "sprite/SpriteModule.h"

#include "sprite/SkeletonSprite.h"
#include "sprite/SpriteTable.h"

int g_SpineErrorCount = 0;
const char* g_SpineLastError = "";

void Sprite_Init()
{
    SpriteTable_Free();
    g_SpineErrorCount = 0;
    g_SpineLastError = "";
}

void FINALIZE_Sprite_Main() { SpriteTable_Free(); }
