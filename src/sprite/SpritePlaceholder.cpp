#include "sprite/SpritePlaceholder.h"

#include <algorithm>
#include <cmath>

#include "gfx/Bitmap32.h"
#include "gfx/Primitives.h"
#include "sprite/Sprite.h"
#include "sprite/SpriteTable.h"

namespace {

constexpr int kPlaceholderSize = 64;

} // namespace

int32_t Sprite_CreatePlaceholder(int32_t index)
{
    CSprite* sprite = Sprite_Data(index);
    if (!sprite) return index;
    // The circle is filled where a pixel's centre lies inside it, as the
    // rasteriser fills a drawn one; drawn on the CPU, so no surface is
    // needed while the game may be between frames.
    CBitmap32 image(kPlaceholderSize, kPlaceholderSize);
    if (!image.IsValid()) return index;
    const uint32_t colour = GR_Draw_Get_Color() & 0xFFFFFFu;
    const float alpha = std::clamp(GR_Draw_Get_Alpha(), 0.0f, 1.0f);
    const uint32_t pixel = colour | (uint32_t(std::lround(alpha * 255.0f)) << 24);
    const float radius = kPlaceholderSize / 2.0f;
    uint32_t* pixels = image.Pixels();
    for (int y = 0; y < kPlaceholderSize; ++y) {
        for (int x = 0; x < kPlaceholderSize; ++x) {
            const float dx = float(x) + 0.5f - radius, dy = float(y) + 0.5f - radius;
            if (dx * dx + dy * dy <= radius * radius) pixels[y * kPlaceholderSize + x] = pixel;
        }
    }
    const int32_t slotIndex = sprite->m_index;
    const char* name = sprite->m_name;
    sprite->CreateFromBitmap(image, false, false, false, 0, 0);
    sprite->m_index = slotIndex;
    sprite->m_name = name;
    return index;
}
