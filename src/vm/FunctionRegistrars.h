// The registrars of every family of built-in script functions. Each lives
// with the subsystem that owns its family, one file per family; one that
// registers nothing yet is a stand-in in that subsystem's StandIns. The
// runner calls them all, in their fixed order (runner/InitQBLFunctions.h).
#pragma once

void InitGameFunctions();
void InitMathFunctions();
void InitGraphicFunctions();
void InitFileFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void Init3DFunctions();
void InitParticlesFunctions();
void InitMiscFunctions();
void InitTimeFunctions();
void InitDataStructuresFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
void InitBufferFunctions();
void InitBufferVertexFunctions();
void InitNetworkingFunctions();
void InitShaderFunctions();
void InitVertexFormats();
void InitTamloFunctions();
void InitMetroFunctions();
void InitLayerFunctions();
void InitMultiplayerFunctions();
void InitWallpaperFunctions();
