#include "3DFamilies.h"
#include "vm/FunctionRegistrars.h"
#include "vm/FunctionTable.h"

// Matrices, GPU state, then lights; the order is fixed by the table of
// built-ins, so fog sits among the GPU setters and getters.
void Init3DFunctions()
{
    AddMatrixFunctions();
    AddGpuStateSetters();
    AddGpuSamplerSetters();
    Function_Add("gpu_set_fog", F_GpuSetFog, -1, true);
    AddGpuStateGetters();
    Function_Add("gpu_get_fog", F_GpuGetFog, 0, true);
    AddGpuSamplerGetters();
    AddGpuStateStackFunctions();
    AddLightFunctions();
}
