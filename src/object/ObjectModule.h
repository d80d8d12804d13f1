// Objects, paths and motion as the runner sees them: loading, preparation and shut-down hooks. They accept their chunks and do no work until objects and paths are built.
#pragma once

#include <cstdint>

void Object_Init();
bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
bool Object_Prepare();
void Path_Init();
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
void Path_Quit();
void INITIALIZE_Path();
void FINALIZE_Motion_Grid();
void FINALIZE_Instance_Class();
void FINALIZE_Object_Lists();
void FINALIZE_Object_Main();
void FreeAllObjects();
void HandleCollision();
