// Stand-ins for the interpreter's start-up work not built yet: code
// constants and the interpreter's own start accept their calls and do
// nothing; and for the built-in variables whose subsystem is not built.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

class CInstance;
struct RValue;

void INITIALIZE_Code_Constant();
void FINALIZE_Code_Constant();
void VM_Init();

// The slots of built-in variables whose owner is not built: the getter reads
// undefined; the setter accepts the value and applies nothing. A read-only
// built-in gets no setter, as it will have none.
bool GV_NotBuilt(CInstance* self, int32_t index, RValue* out);
bool SV_NotBuilt(CInstance* self, int32_t index, RValue* value);

StandInTable VmStandIns();
