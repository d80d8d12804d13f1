// The room drawing pass: once a frame the running room is drawn view by view
// through cameras into the application surface (or the back buffer), the
// instances' draw events run in a fixed order around it, the surface is
// copied to the screen and the GUI pass follows in screen space.
#pragma once

#include <cstdint>

struct CLayer;
struct CLayerParticleElement;
class CInstance;
struct SpriteDrawInstance;

// The area being drawn (left, top, right, bottom in room units), which draw
// events and element drawers receive.
extern float roomExtents[4];
// The view being drawn (0 outside the view loop).
extern int32_t g_CurrentViewIndex;

void Draw_Room();
// One view, or the whole room without views: draw begin, the layers, draw end.
void DrawTheRoom(const float rect[4], float width, float height);
// The elements of every visible layer with a type bit in typeMask.
void DrawRoomLayers(const float rect[4], int32_t typeMask);
// One draw event on every drawable instance of the visible layers with a
// type bit in typeMask.
void ExecuteDrawEvent(const float rect[4], int type, int subtype, int32_t typeMask);
// One event on every drawable instance of every visible layer; with clear,
// the back buffer is cleared just before the first event runs. True when it
// was cleared.
bool ExecutePreDrawEvent(const float rect[4], int type, int subtype, bool clear);
// A layer's begin or end script value: a method, a script index, or -1.
void ExecuteLayerScript(int32_t layerId, struct RValue& script, int type, int subtype);
// Per-frame camera updates and the window's view definitions.
void UpdateViews();

// Around a layer laid out in view space: its elements are drawn with (0, 0)
// at the current view's top-left corner. Other layers are left alone.
void Layer_SetView(CLayer* layer);
void Layer_RestoreView(CLayer* layer);

// Visible, alive, active and not provisionally dead.
inline bool RoomDraw_Drawable(uint32_t flags) { return (flags & 0x100013u) == 0x10u; }

// How an instance without a draw event is drawn from its sprite: its
// drawing values, which the instances' side knows. Set by the runner at
// start-up; without it such instances draw nothing.
void RoomDraw_SetInstanceValuesHook(SpriteDrawInstance (*hook)(CInstance*));
SpriteDrawInstance (*RoomDraw_InstanceValuesHook())(CInstance*);

// Lays out the UI layers of a space (flags 2 view, 4 GUI) in the rectangle
// (left, top, right, bottom) before that space's layers are drawn. Set by
// the runner at start-up; without it UI layers keep their last layout.
void RoomDraw_SetUILayoutHook(void (*hook)(const float rect[4], int32_t flags));

// How a particle-system element is drawn: by the particle code, which sets
// this at start-up; without it such elements draw nothing.
void RoomDraw_SetParticleElementHook(void (*hook)(CLayerParticleElement*));
