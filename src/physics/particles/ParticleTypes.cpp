/*
 * Owns the table of particle types and the functions that fill in their settings. A type is named
 * by its slot index; creation reuses the lowest empty slot, and destruction empties a slot without
 * moving the others. The setters look the type up first and do nothing for an unknown index, and
 * they store values as given, without checking ranges or order. Freeing the whole table starts the
 * indices again from 0 and raises a generation number, by which a holder of old indices can notice
 * the change.
 */
#include "physics/particles/ParticleTypes.h"

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace {

std::vector<RParticleType*> g_ParticleTypes;
// Rises only when the whole table is freed. Destroying one type and creating another in its slot
// leaves it unchanged.
int32_t g_ParticleTypeGeneration = 0;

} // namespace

// The whole record is overwritten first, so fields not named below fall back to their
// value-initialised state and nothing survives from earlier use.
void ParticleType_SetDefaults(RParticleType* t)
{
    *t = RParticleType{};
    t->sprite = -1;
    t->animate = true;
    t->sizeMinX = t->sizeMaxX = t->sizeMinY = t->sizeMaxY = 1;
    t->xscale = t->yscale = 1;
    t->lifeMin = t->lifeMax = 100;
    // Straight down, with directions in degrees where 0 is right and 90 is up.
    t->gravDir = 270;
    t->colour[0] = t->colour[1] = t->colour[2] = 0xFFFFFF;
    t->alpha1 = t->alpha2 = t->alpha3 = 1;
}

// Null for an index out of range and for an emptied slot. The pointer holds until that type is
// destroyed or the table freed; growth of the table moves only the pointers, not the records.
RParticleType* ParticleType_Get(int32_t index)
{
    if (index < 0 || index >= int32_t(g_ParticleTypes.size())) return nullptr;
    return g_ParticleTypes[size_t(index)];
}

// After creating 0, 1 and 2 and destroying 1, the next type gets index 1, so an index kept past
// its type's end can come to name a different type.
int32_t ParticleType_Create()
{
    size_t slot = 0;
    while (slot < g_ParticleTypes.size() && g_ParticleTypes[slot]) ++slot;
    if (slot == g_ParticleTypes.size()) g_ParticleTypes.push_back(nullptr);
    auto* type = new RParticleType;
    ParticleType_SetDefaults(type);
    g_ParticleTypes[slot] = type;
    return int32_t(slot);
}

// Resets in place: index and address stay the same, so whoever refers to the type sees the
// defaults from then on.
void ParticleType_Clear(int32_t index)
{
    if (RParticleType* t = ParticleType_Get(index)) ParticleType_SetDefaults(t);
}

void ParticleType_Destroy(int32_t index)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    delete t;
    g_ParticleTypes[size_t(index)] = nullptr;
}

bool ParticleType_Exists(int32_t index) { return ParticleType_Get(index) != nullptr; }

// The table's size with empty slots included, fit as a loop bound; CountParticleTypes returns how
// many types exist.
int32_t ParticleType_Number() { return int32_t(g_ParticleTypes.size()); }

int32_t CountParticleTypes(int32_t* maxIndex, int32_t* size)
{
    int32_t count = 0, highest = -1;
    for (size_t i = 0; i < g_ParticleTypes.size(); ++i)
        if (g_ParticleTypes[i]) ++count, highest = int32_t(i);
    if (maxIndex) *maxIndex = highest;
    if (size) *size = int32_t(g_ParticleTypes.size());
    return count;
}

// Emptied slots are null, and deleting null does nothing.
void ParticleType_FreeAll()
{
    for (RParticleType* t : g_ParticleTypes) delete t;
    std::vector<RParticleType*>().swap(g_ParticleTypes);
    ++g_ParticleTypeGeneration;
}

int32_t ParticleType_TableGeneration() { return g_ParticleTypeGeneration; }

// Choosing a shape drops the sprite, while ParticleType_Sprite leaves the shape stored.
void ParticleType_Shape(int32_t index, int32_t shape)
{
    if (RParticleType* t = ParticleType_Get(index)) t->shape = shape, t->sprite = -1;
}

void ParticleType_Sprite(int32_t index, int32_t sprite, bool animate, bool stretch, bool random)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->random = random;
}

void ParticleType_Subimage(int32_t index, int32_t frame)
{
    if (RParticleType* t = ParticleType_Get(index)) t->subimage = frame;
}

void ParticleType_Size_X(int32_t index, float min, float max, float incr, float wiggle)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->sizeMinX = min, t->sizeMaxX = max, t->sizeIncrX = incr, t->sizeWiggleX = wiggle;
}

void ParticleType_Size_Y(int32_t index, float min, float max, float incr, float wiggle)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->sizeMinY = min, t->sizeMaxY = max, t->sizeIncrY = incr, t->sizeWiggleY = wiggle;
}

// Gives both axes the same settings; a later call for one axis changes that axis alone.
void ParticleType_Size(int32_t index, float min, float max, float incr, float wiggle)
{
    ParticleType_Size_X(index, min, max, incr, wiggle);
    ParticleType_Size_Y(index, min, max, incr, wiggle);
}

void ParticleType_Scale(int32_t index, float xscale, float yscale)
{
    if (RParticleType* t = ParticleType_Get(index)) t->xscale = xscale, t->yscale = yscale;
}

void ParticleType_Life(int32_t index, int32_t min, int32_t max)
{
    if (RParticleType* t = ParticleType_Get(index)) t->lifeMin = min, t->lifeMax = max;
}

// The type to be born is stored as a bare index and not looked up here, so it may name a type that
// is created later.
void ParticleType_Step(int32_t index, int32_t number, int32_t type)
{
    if (RParticleType* t = ParticleType_Get(index)) t->stepNumber = number, t->stepType = type;
}

void ParticleType_Death(int32_t index, int32_t number, int32_t type)
{
    if (RParticleType* t = ParticleType_Get(index)) t->deathNumber = number, t->deathType = type;
}

void ParticleType_Speed(int32_t index, float min, float max, float incr, float wiggle)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->speedMin = min, t->speedMax = max, t->speedIncr = incr, t->speedWiggle = wiggle;
}

void ParticleType_Direction(int32_t index, float min, float max, float incr, float wiggle)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->dirMin = min, t->dirMax = max, t->dirIncr = incr, t->dirWiggle = wiggle;
}

void ParticleType_Orientation(int32_t index, float min, float max, float incr, float wiggle, bool relative)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->angMin = min, t->angMax = max, t->angIncr = incr, t->angWiggle = wiggle, t->angRelative = relative;
}

void ParticleType_Gravity(int32_t index, float amount, float direction)
{
    if (RParticleType* t = ParticleType_Get(index)) t->gravAmount = amount, t->gravDir = direction;
}

namespace {

// Writes the mode and the first n colour words; the others keep their values.
void SetTypeColours(int32_t index, int32_t mode, std::initializer_list<uint32_t> words)
{
    RParticleType* t = ParticleType_Get(index);
    if (!t) return;
    t->colourMode = mode;
    int i = 0;
    // Nothing here checks the array's bounds; the longest lists passed in are six words.
    for (uint32_t w : words) t->colour[i++] = w;
}

} // namespace

// The mode says how the words are to be read, and leftovers remain behind it: three colours a, b,
// c followed by a single d leave d, b, c under mode 0.
void ParticleType_Color1(int32_t index, uint32_t c1) { SetTypeColours(index, 0, {c1}); }
void ParticleType_Color2(int32_t index, uint32_t c1, uint32_t c2) { SetTypeColours(index, 1, {c1, c2}); }
void ParticleType_Color3(int32_t index, uint32_t c1, uint32_t c2, uint32_t c3) { SetTypeColours(index, 2, {c1, c2, c3}); }
// Fills the same two words as ParticleType_Color2, so only the mode tells a mix from a two-colour
// setting.
void ParticleType_Color_Mix(int32_t index, uint32_t c1, uint32_t c2) { SetTypeColours(index, 5, {c1, c2}); }

// Stored as minimum and maximum pairs: red in words 0 and 1, green in 2 and 3, blue in 4 and 5.
// Mode 4 uses the same layout for hue, saturation and value.
void ParticleType_Color_RGB(int32_t index, uint32_t redMin, uint32_t redMax, uint32_t greenMin, uint32_t greenMax,
                            uint32_t blueMin, uint32_t blueMax)
{
    SetTypeColours(index, 3, {redMin, redMax, greenMin, greenMax, blueMin, blueMax});
}

void ParticleType_Color_HSV(int32_t index, uint32_t hueMin, uint32_t hueMax, uint32_t satMin, uint32_t satMax,
                            uint32_t valMin, uint32_t valMax)
{
    SetTypeColours(index, 4, {hueMin, hueMax, satMin, satMax, valMin, valMax});
}

void ParticleType_Alpha1(int32_t index, float a) { ParticleType_Alpha3(index, a, a, a); }

// The middle value is the mean, which keeps the three points on a straight line: 1 and 0 are
// stored as 1, 0.5, 0.
void ParticleType_Alpha2(int32_t index, float a1, float a2) { ParticleType_Alpha3(index, a1, (a1 + a2) / 2, a2); }

void ParticleType_Alpha3(int32_t index, float a1, float a2, float a3)
{
    if (RParticleType* t = ParticleType_Get(index)) t->alpha1 = a1, t->alpha2 = a2, t->alpha3 = a3;
}

void ParticleType_Blend(int32_t index, bool additive)
{
    if (RParticleType* t = ParticleType_Get(index)) t->additive = additive;
}
