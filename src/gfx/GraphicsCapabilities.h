// What the GL device can do, probed once when the device opens; the
// texture, surface and shader code read these flags.
#pragma once

#include <cstdint>

class CDS_Map;

extern int GLVersionMajor, GLVersionMinor;
extern char* g_GLSLVersion;
extern int g_MaxTextureSize;
extern bool SupportVBOs, SupportNPOT, Support24bitDepth, SupportPackedDepthStencil, SupportDepthTexture,
    SupportSeparate8bitStencil, SupportLODBiasExt, SupportMinMaxBlending, SupportAniso, SupportHalfFloatSurfs,
    SupportSubFourChannelHalfFloatSurfs, SupportFloatSurfs, SupportSubFourChannelFloatSurfs,
    SupportSubFourChannelIntSurfs, HalfFloatSurfsUseSizedFormats, FloatSurfsUseSizedFormats,
    IntSurfsUseSizedFormats, AppendDerivativesExtToShader;
// Compressed blocks the device samples as stored: DXT1/3/5 and BC7.
extern bool SupportS3TC, SupportBPTC;
extern float MaxLODBias;
extern int MaxAniso;

// Reads the GL's version and extension strings into the flags above.
void GetOpenGLInfo();
// Probes from the given strings (the GL's own in GetOpenGLInfo); lets the
// rules be checked against any device's answers.
void GetOpenGLInfoFrom(const char* version, const char* extensions);
// Whether the name is in the list as a whole name: a hit followed by a
// letter, digit or underscore is the start of a longer name.
bool HasExtension(const char* list, const char* name);
// Adds the GL's version, vendor, renderer, extensions and shading-language
// version and its largest texture size to a map (the device information
// game code asks for); nothing for a null map.
void AddGraphicsInfo(CDS_Map* map);
