// Drawing one element of a layer: backgrounds, instances, legacy tile lists
// and tiles, sprites and text. rect is the area being drawn (left, top,
// right, bottom in room units); elements wholly outside it may be skipped.
#pragma once

#include <cstdint>

struct CLayer;
struct CLayerElementBase;
struct FontEffectParams;

void DrawLayerBackgroundElement(const float rect[4], CLayer* layer, CLayerElementBase* element);
// True when the element's instance is deactivated.
bool DrawLayerInstanceElement(const float rect[4], CLayer* layer, CLayerElementBase* element);
void DrawLayerOldTilemapElement(const float rect[4], CLayer* layer, CLayerElementBase* element);
void DrawLayerSpriteElement(const float rect[4], CLayer* layer, CLayerElementBase* element);
void DrawLayerTileElement(const float rect[4], CLayer* layer, CLayerElementBase* element);
void DrawLayerTextElement(const float rect[4], CLayer* layer, CLayerElementBase* element);
// Lays out and draws a text at the origin of the current world matrix in a
// frame; wrapped text larger than its frame is clipped to it through the
// stencil buffer.
void DrawTextItem(const char* text, int font, uint32_t colour, float alpha, int frameWidth, int frameHeight,
                  uint32_t alignment, bool wrap, int wrapMode, float charSpacing, float lineSpacing,
                  float paragraphSpacing, const FontEffectParams* effects, bool effectsFlag);
