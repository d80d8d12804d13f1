// The families that Init3DFunctions registers: matrices and the matrix
// stack, GPU state, lights and fog. Each file registers its own part; the
// registrar calls them in the order the table of built-ins fixes.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

void AddMatrixFunctions();
// The render-state setters, the texture setters, then (after gpu_set_fog)
// the render-state getters and the texture getters.
void AddGpuStateSetters();
void AddGpuSamplerSetters();
void AddGpuStateGetters();
void AddGpuSamplerGetters();
// The state stack, the scissor, the state map and the flushes.
void AddGpuStateStackFunctions();
void AddLightFunctions();

// Fog is lit drawing's partner but sits among the GPU setters and getters.
void F_GpuSetFog(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_GpuGetFog(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// matrix_set's work, also called directly by compiled code: slot 0 view,
// 1 projection, 2 world; the value must be an array of 16 numbers.
void QXQBL_SetMatrix(int32_t slot, RValue* matrix);
// The matrix stack as a game finds it at start-up: sixteen zeros at the base.
void MatrixStack_Reset();
