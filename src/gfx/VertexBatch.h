// The one dynamic vertex batch every 2D draw goes through: callers ask for
// room for vertices of one primitive, texture and layout, write them in
// place, and the batch draws them with one glDrawArrays when its key
// changes, a state is dirty, it is full, or it is flushed.
#pragma once

#include <cstdint>

#include "gfx/Texture.h"

enum ePrimType { PT_POINTLIST = 1, PT_LINELIST, PT_LINESTRIP, PT_TRIANGLELIST, PT_TRIANGLESTRIP, PT_TRIANGLEFAN };

// Built-in layouts: position and colour; plus texture coordinate; position,
// normal, colour and texture coordinate.
constexpr int kLayoutColour = 16;
constexpr int kLayoutTextured = 24;
constexpr int kLayoutNormal = 36;

namespace Graphics {
void* AllocVerts(int prim, void* texture, int layout, int count);
void FreeVerts(int count);
// Draws the batch, then sends the changed render states.
void Flush();
// Empties the batch without drawing.
void ResetVBuffers();
int GetMaxDynamicVertexCount();
int GetMaxDynamicVertexSpace();
} // namespace Graphics

// Bytes a vertex of the layout takes: a built-in layout's stride or a
// vertex format's; an unknown format is reported and counted as 1.
int Graphics_LayoutStride(int layout);

// A texture object that is going: the batch drawn with it is flushed and
// forgets it.
void Graphics_ForgetBatchTexture(const void* texture);

// Draws issued since the frame began.
extern int numVertexBatches;

// Test hook: every glDrawArrays issued, with its primitive and vertex count.
void Graphics_SetDrawHook(void (*hook)(int prim, int count));

// Readies the batch for a device just opened (the built-in programs are
// built at their first draw); forgets the programs (the GL context that
// held them is gone) and frees the batch's store.
void InitVertexBuilderResources();
void DeleteVertexBuilderResources();
