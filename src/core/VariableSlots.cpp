#include "core/VariableSlots.h"

int32_t g_VarGlobalCount = 0;
int32_t g_VarInstanceCount = 0;
int32_t g_VarLocalCount = 0;
