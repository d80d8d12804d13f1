// Particle systems: live containers of emitters, each emitter owning the
// particles it made. Systems are named by 32-bit ids from one manager; each
// is hosted by a particle-system element on a layer of the running room,
// which draws it in layer order. Between rooms a persistent system lives on
// without an element.
#pragma once

#include <cstdint>

#include "gfx/Matrix.h"

struct CLayerParticleElement;

struct RParticle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xprev, yprev;
    float speed;                 // pixels a step, never negative
    float direction;             // degrees, 0 right, 90 up
    float angle;                 // drawing angle in degrees
    int32_t colourMode;
    uint32_t colour[6];
    uint32_t currentColour;
    float alpha;
    float xsize, ysize;
    int32_t startFrame;
    float frame;
    int32_t seed;                // 0..99999: the phase of the wiggles
};

struct SEmitter {
    // The particles, the first `count` of them alive; the records from count
    // up to capacity are kept for the next births.
    int32_t capacity;
    RParticle* particles;
    int32_t count;
    bool live;                   // scripts can address it
    bool draining;               // destroyed while its particles still live
    char* name;                  // owned copy, or null
    bool enabled;
    int32_t mode;                // -1 none, 0 stream, 1 burst once after the delay
    float number;
    bool relative;               // number scaled by the region's area
    double delayMin, delayMax, delayLeft;
    int32_t delayUnit;           // 0 seconds, 1 frames
    double intervalMin, intervalMax, intervalLeft;
    int32_t intervalUnit;
    float xmin, xmax, ymin, ymax;
    int32_t distribution;        // 0 linear, 1 gaussian, 2 inverse gaussian
    int32_t shape;               // 0 rectangle, 1 ellipse, 2 diamond, 3 line
    int32_t type;
};

struct RParticleSystem {
    int32_t id;
    int32_t assetIndex;          // -1: made by script
    int32_t emitterCount;
    SEmitter** emitters;         // slots are reused but never removed
    bool oldToNew;               // draw the oldest first
    float depth;
    float xorigin, yorigin;
    float x, y;
    bool automaticUpdate, automaticDraw;
    uint32_t colour;
    float alpha;
    float angle;
    bool globalSpace;
    qxMatrix matrix;             // rebuilt at every update
    int32_t elementId;           // -1: none
    bool roomOwned;              // destroyed when the room ends
    uint32_t serial;             // tells a record from a later one at the same address
};

// Ids below this are slots of the plain table; ids from this up (given by
// room data) are kept in a sorted list.
constexpr int32_t kParticleExplicitIdBase = 0x800000;

// The system of that id, or null.
RParticleSystem* ParticleSystem_Get(int32_t id);
// Visiting every system: positions 0 .. ParticleSystem_Number() - 1, null
// where no system is.
RParticleSystem* ParticleSystem_AtPosition(int32_t position);

// A new system on a layer (id) of the target room, or with layerId -1 at
// depth 0 of the running room; with id -1 a new id, else that explicit id.
// -1 when the layer or room is missing or the id is taken.
int32_t ParticleSystem_Create(int32_t layerId, bool persistent, int32_t id);
// A new system hosted by an element already placed on a layer of the
// running room (room building); -1 when the id is taken.
int32_t ParticleSystem_CreateOnElement(CLayerParticleElement* element, bool persistent, int32_t id);
// Frees particles and emitters and resets the settings; with reattach the
// element moves to depth 0 unless it already stands on a layer of depth 0.
void ParticleSystem_Clear(int32_t id, bool reattach);
void ParticleSystem_Destroy(int32_t id);
bool ParticleSystem_Exists(int32_t id);
int32_t ParticleSystem_Number();
int32_t CountParticleSystems(int32_t* maxIndex, int32_t* size);
// The layer holding the system's element; -1 when none.
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_Layer(int32_t id, int32_t layerId);
// Stores the depth; the element moves when the frame stage ends.
void ParticleSystem_Depth(int32_t id, float depth);
void ParticleSystem_ChangeDepth(int32_t id);
// Moves every system whose depth changed (after each frame stage).
void ParticleSystem_ApplyDepthChanges();

void ParticleSystem_Position(int32_t id, float x, float y);
void ParticleSystem_Angle(int32_t id, float degrees);
void ParticleSystem_Color(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_DrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_GlobalSpace(int32_t id, bool on);
void ParticleSystem_AutomaticUpdate(int32_t id, bool on);
void ParticleSystem_AutomaticDraw(int32_t id, bool on);

// Room end: room-owned systems go, persistent ones leave their layers and
// remember the layer's name. Room start: systems without an element get one.
void ParticleSystem_RemoveAllFromLayers();
void ParticleSystem_AddAllToLayers();

// Destroys every system and empties the manager (start-up, restart, end).
void ParticleSystem_DestroyAll();
// Forgets the pending depth changes and remembered layers.
void ParticleRooms_Reset();

// The asset index the system was made from (-1: made by script); false
// when no system has that id.
bool ParticleSystem_AssetOf(int32_t id, int32_t* assetIndex);
