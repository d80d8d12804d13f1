// The five current matrices the draws are made under, the drawing depth and
// the eight lights the lit programs read.
#pragma once

#include <cstdint>

#include "gfx/Matrix.h"

enum eMatrix { MATRIX_VIEW = 0, MATRIX_PROJECTION = 1, MATRIX_WORLD = 2, MATRIX_WORLD_VIEW = 3, MATRIX_WORLD_VIEW_PROJECTION = 4 };

extern qxMatrix g_Matrices[5];
// Raised by every matrix change; a program that drew under an older count
// takes the matrices again.
extern int g_MatrixChangeCount;
extern float g_DrawingDepth;
// Sprite and tile drawing skip what lies outside the visible area unless
// this is set; a 2D orthographic setup sets it, game code may change it.
extern bool g_IgnoreSpriteCull;

namespace Graphics {
void GetMatrix(eMatrix slot, float* out);
qxMatrix* GetMatrixPtr(eMatrix slot);
// Set view, projection or world; the two products follow. The batch is
// drawn first, so that no batch mixes transforms.
void SetMatrix(eMatrix slot, const float* values);
void SetMatrices(const float* world, const float* view, const float* projection);
} // namespace Graphics

float ClampDepth(float depth);
void GR_3D_Set_Depth(float depth);
void GR_3D_Projection_Ortho(float x, float y, float width, float height, float angle);

struct LightTable {
    float colour[8][4];
    float vector[8][4];
    float range[8];
    int type[8];
    uint32_t enabled;
    int directionalCount, pointCount;
    float ambient[4];
};
extern LightTable g_Lights;
extern int MaxUsedLights;

void GR_3D_Set_Ambient(uint32_t colour);
void GR_3D_Light_Define_Direction(int index, float dx, float dy, float dz, uint32_t colour);
void GR_3D_Light_Define_Point(int index, float x, float y, float z, float range, uint32_t colour);
void GR_3D_Light_Enable(int index, bool on);
void GR_3D_Light_Process();
