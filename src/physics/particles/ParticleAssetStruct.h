// A new particle-system asset built from a script struct: the origin, draw
// order and space, and an emitter description for each emitter struct,
// with its particle type named by reference or described by a struct.
#pragma once

struct RValue;

// Reads args[0] as the asset struct of `name` (the calling function's
// name in the error texts). result becomes the new asset's reference; on
// any refused key the new asset and everything made for it are deleted
// first, then the error is raised and result stays undefined.
void ParticleSystemAsset_FromStruct(RValue& result, const char* name, int argc, RValue* args);
