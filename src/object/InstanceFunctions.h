// The instance script functions (registered by the game-function registrar)
// and the destroy helpers they share.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Destroys one instance: with execute its destroy and clean-up events run
// (once); without, only the clean-up event. Dead or deactivated: nothing.
void DoDestroy(CInstance* instance, bool execute, bool force);
// The same for every instance a target names.
void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool execute, bool force);

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCreateDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCreateLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
