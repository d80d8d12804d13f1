// Particle types: the recipes particles are born from. They live in one
// table shared by every system; systems, emitters and particles name them
// by index, and every use checks the index against the table again, since
// a type may be destroyed while its particles still live.
#pragma once

#include <cstdint>

struct RParticleType {
    int32_t sprite;              // -1: the built-in shape
    int32_t subimage;
    bool animate, stretch, random;
    int32_t shape;               // 0..13
    float sizeMinX, sizeMaxX, sizeMinY, sizeMaxY;
    float sizeIncrX, sizeIncrY;
    float sizeWiggleX, sizeWiggleY;
    float xscale, yscale;
    int32_t lifeMin, lifeMax;
    int32_t deathType, deathNumber;
    int32_t stepType, stepNumber;
    float speedMin, speedMax, speedIncr, speedWiggle;
    float dirMin, dirMax, dirIncr, dirWiggle;
    float gravAmount, gravDir;
    float angMin, angMax, angIncr, angWiggle;
    bool angRelative;
    int32_t colourMode;          // 0 one, 1 two, 2 three colours, 3 RGB, 4 HSV, 5 mix
    uint32_t colour[6];
    float alpha1, alpha2, alpha3;
    bool additive;
};

// The defaults of a new or cleared type.
void ParticleType_SetDefaults(RParticleType* type);

// The live type at that index, or null.
RParticleType* ParticleType_Get(int32_t index);

// The first free slot, else a slot added at the end.
int32_t ParticleType_Create();
void ParticleType_Clear(int32_t index);
void ParticleType_Destroy(int32_t index);
bool ParticleType_Exists(int32_t index);
// The table's length.
int32_t ParticleType_Number();
// Live types; the highest live index (-1 when none) and the table length.
int32_t CountParticleTypes(int32_t* maxIndex, int32_t* size);
// Frees every type and the table (start-up, restart and the game's end).
void ParticleType_FreeAll();
// Raised each time the table is freed, so that users of private types know
// to make them again.
int32_t ParticleType_TableGeneration();

// Setters: each does nothing for an index that names no live type.
void ParticleType_Shape(int32_t index, int32_t shape);
void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Subimage(int32_t index, int32_t frame);
void ParticleType_Size(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Size_X(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Size_Y(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t index, float xscale, float yscale);
void ParticleType_Life(int32_t index, int32_t min, int32_t max);
void ParticleType_Step(int32_t index, int32_t number, int32_t type);
void ParticleType_Death(int32_t index, int32_t number, int32_t type);
void ParticleType_Speed(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t index, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t index, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t index, float amount, float direction);
void ParticleType_Color1(int32_t index, uint32_t c1);
void ParticleType_Color2(int32_t index, uint32_t c1, uint32_t c2);
void ParticleType_Color3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_Color_Mix(int32_t index, uint32_t c1, uint32_t c2);
void ParticleType_Color_RGB(int32_t index, uint32_t redMin, uint32_t redMax, uint32_t greenMin, uint32_t greenMax,
                            uint32_t blueMin, uint32_t blueMax);
void ParticleType_Color_HSV(int32_t index, uint32_t hueMin, uint32_t hueMax, uint32_t satMin, uint32_t satMax,
                            uint32_t valMin, uint32_t valMax);
void ParticleType_Alpha1(int32_t index, float a);
void ParticleType_Alpha2(int32_t index, float a1, float a2);
void ParticleType_Alpha3(int32_t index, float a1, float a2, float a3);
void ParticleType_Blend(int32_t index, bool additive);
