// Effects on room layers: filters (a shader run over the layer's own pixels,
// or over everything drawn so far on the target) and effects (structs made
// by a constructor script, whose methods the room calls), set by a layer's
// stored effect settings or by a layer named "filter_..." or "effect_...".
// A layer holds its applied effect as its effect value (an EffectInstance
// struct, see EffectObjects.h), so the effect lives as long as the layer.
#pragma once

#include <cstdint>

class CRoom;
struct CLayer;
struct RValue;

// A new applied effect for the named definition in out (undefined when the
// definition's shader or constructor script does not exist). Every
// parameter starts at its default.
void EffectsManager_CreateNewEffectInstance(const char* name, RValue* out);
// The applied effect a layer's settings or name ask for, stored as its
// effect value and listed with the room's effect layers.
void EffectsManager_SetupLayerEffect(CRoom* room, CLayer* layer);
// Stores a value as a layer's effect (a counted copy the collector sees).
void EffectsManager_SetLayerEffect(CLayer* layer, const RValue* value);

// Once per frame, from the layer-effect stage: the pending enabled flags take
// effect and every visible enabled effect is stepped once. The pool of
// temporary surfaces drops what it has kept unused for two frames.
void EffectsManager_StepEffectsForRoom(CRoom* room);
// Calls the method of that name on every effect of the room's effect layers
// (null: the running room), only on visible layers when asked.
void EffectsManager_ExecuteEffectEventsForRoom(const char* method, CRoom* room, bool visibleOnly);
// Around a layer drawn in a draw pass (type, subtype): the effect's
// "layer_begin" and "layer_end" with the layer id, run as that pass.
void LayerEffect_Begin(CLayer* layer, int eventType, int eventSubtype);
void LayerEffect_End(CLayer* layer, int eventType, int eventSubtype);
// Game start: every room's layers that ask for an effect get it, so that
// the running copies of a room share the room's effects from their
// creation events on.
void EffectsManager_Init();
// Room start (after its start events): "room_start". Room end (before its
// end events): "room_end".
void EffectsManager_RoomStart();
void EffectsManager_RoomEnd();
// Game end: the rooms' layers drop their effects; the effects' host
// instance and every pooled surface freed.
void EffectsManager_Clean();

// The pool of temporary surfaces the filters draw through: a free surface
// of that size, made when there is none; released ones are kept for reuse
// until the step after next.
int EffectsManager_AcquireTempSurface(int width, int height);
void EffectsManager_ReleaseTempSurface(int id);
