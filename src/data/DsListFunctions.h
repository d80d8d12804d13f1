// The ds_list script functions.
#pragma once

struct RValue;
class CInstance;

// Registers the ds_list script names in their order.
void AddListFunctions();

// Shut-down destroys lists through the same handler as game code.
void F_DsListDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
