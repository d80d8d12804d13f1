// The ds_map script functions.
#pragma once

// Registers the ds_map script names in their order.
void AddMapFunctions();

struct RValue;
class CInstance;

// The handlers the native map helpers call, so that the same checks and
// lock apply as for game code.
void F_DsMapCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapAdd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
