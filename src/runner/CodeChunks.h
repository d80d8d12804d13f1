// Readers of the variable, function, code and texture chunks. They accept
// their chunks; the tables they fill come with the script engine.
#pragma once

#include <cstdint>

bool VARI_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
int FUNC_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
int Code_Patch(const uint8_t* data, uint32_t length, const uint8_t* base);
int Texture_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
