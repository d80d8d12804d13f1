#include "object/ObjectModule.h"

// Paths and motion grids are built
// with their own subsystems; until then these accept their calls.
void Path_Init() {}
bool Path_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }
void Path_Quit() {}
void INITIALIZE_Path() {}
void FINALIZE_Motion_Grid() {}
