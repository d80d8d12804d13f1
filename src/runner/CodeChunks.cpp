#include "runner/CodeChunks.h"

bool VARI_Load(const uint8_t*, uint32_t length, const uint8_t*) { return length >= 32; }
int FUNC_Load(const uint8_t*, uint32_t, const uint8_t*) { return 1; }
int Code_Patch(const uint8_t*, uint32_t, const uint8_t*) { return 1; }
int Texture_Load(const uint8_t*, uint32_t, const uint8_t*) { return 1; }
