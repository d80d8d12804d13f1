#include "object/ObjectModule.h"

void Object_Init() {}
bool Object_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
bool Object_Prepare() { return true; }
void Path_Init() {}
bool Path_Load(const uint8_t* data, uint32_t length, const uint8_t* base) { return true; }
void Path_Quit() {}
void INITIALIZE_Path() {}
void FINALIZE_Motion_Grid() {}
void FINALIZE_Instance_Class() {}
void FINALIZE_Object_Lists() {}
void FINALIZE_Object_Main() {}
void FreeAllObjects() {}
void HandleCollision() {}
