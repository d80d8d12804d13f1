// What the texture objects share between their files: the GL storage of
// each format, the uploads from file data and the stage records.
#pragma once

#include <cstdint>

#include "gfx/Texture.h"

struct TextureStorage {
    int internalFormat;
    unsigned format, type;
};
// The GL storage of a format; false (RGBA8 given) when the device lacks it.
bool ConvertTexFormat(int format, int& internalFormat, unsigned& format_, unsigned& type);

// Makes the GL texture of an object from the pixels given, its CPU copy, its
// file data or as an empty render target.
void _CreateTexture(Texture* texture, bool rebindBlank, int mips, const uint8_t* pixels, int width, int height);
// Size and format from the file header, nothing decoded.
void _SetTextureInfo(Texture* texture);
void _SetupRenderTargetFBO(Texture* texture, int width, int height);

// Makes and binds a GL texture name for the object on the active stage,
// whose record then needs a rebind before the next draw.
void Texture_BindNewGL(Texture* texture);
// Level 0 and, when the stage's mode asks, mips from RGBA8 pixels.
void Texture_UploadRGBA(Texture* texture, int mips, const uint8_t* pixels, int width, int height);
// Marks residency and tells the group status.
void Texture_MarkResident(Texture* texture);

// The stage records: the object bound on each stage as far as this code
// knows; an upload that binds another name makes the record stale.
int Texture_ActiveStage();
void Texture_MarkActiveStageStale();
void Texture_ForgetInStages(const Texture* texture);
void Texture_BindBlankOnActiveStage();
// Frees the render-target records of a texture leaving.
void Texture_ForgetTarget(const Texture* texture);
void Texture_ResetTargets();

// Whether the texture's framebuffer is the current render target's.
bool Graphics_TextureIsCurrentTarget(const Texture* texture);
