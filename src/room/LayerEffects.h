// Effects on room layers: filters (a shader run over the layer's own pixels,
// or over everything drawn so far on the target) set by a layer's stored
// effect settings or by a layer named "filter_..." or "effect_...". Each
// layer's applied filter lives as long as the running room.
#pragma once

class CRoom;
struct CLayer;

// Once per frame, from the layer-effect stage: the pending enabled flags take
// effect and every visible enabled filter's clock advances. The pool of
// temporary surfaces drops what it has kept unused for two frames.
void EffectsManager_StepEffectsForRoom(CRoom* room);
// Around a layer drawn by the room's element pass (draw event (8, 0)): the
// begin redirects a single-layer filter's drawing into a temporary surface;
// the end runs the filter's shader over it, or over the whole target.
void LayerEffect_Begin(CLayer* layer, int eventType, int eventSubtype);
void LayerEffect_End(CLayer* layer, int eventType, int eventSubtype);
// Room end: the room's applied filters are dropped (the room they belong to
// may be freed, and another may take its place); they are made again when a
// room is next drawn.
void EffectsManager_RoomEnd();
// Game end: every applied filter and pooled surface freed.
void EffectsManager_Clean();
