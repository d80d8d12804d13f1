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

// Frames are read in place from the texture pages; run-time textures are
// made when images are added, not here.
void Sprite_InitTextures() {}
void FINALIZE_Sprite_Class() {}
void FINALIZE_Sprite_Main() { SpriteTable_Free(); }
void Tileset_Init() {}
bool Tileset_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void Tileset_InitTextures() {}
void FINALIZE_Tileset() {}
void Font_Init() {}
bool Font_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void FINALIZE_Font_Main() {}
void FINALIZE_Graphics_Text() {}
void Font_Setup_SDF_Shader() {}
void PruneVectorShapeLRUCache() {}
