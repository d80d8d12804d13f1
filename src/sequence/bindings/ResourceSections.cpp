// The registrars of sections not built yet. Each is replaced by the
// section's own when it arrives; the texture section forwards to the
// texture-group functions that are already built.
#include "sequence/bindings/ResourceSections.h"

#include "gfx/bindings/TextureGroupFunctions.h"

void InitTextureFunctions() { InitTextureGroupFunctions(); }

void InitEffectFunctions() {}

void InitTagFunctions() {}
