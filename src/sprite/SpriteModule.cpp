#include "sprite/SpriteModule.h"

int g_SpineErrorCount = 0;
const char* g_SpineLastError = "";

void Sprite_Init() {}
bool Sprite_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void Sprite_InitTextures() {}
void FINALIZE_Sprite_Class() {}
void FINALIZE_Sprite_Main() {}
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
