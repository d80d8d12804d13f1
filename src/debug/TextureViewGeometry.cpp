/*
 * Computes plain numbers for the texture window: a display size, the square that the tooltip
 * magnifies, and a packed checker colour. TextureTooltipRegion takes the type that
 * TextureDisplaySize returns and clamps its square against it.
 */
#include "debug/TextureViewGeometry.h"

#include <algorithm>

#include "core/PowerOfTwo.h"

TextureDisplay TextureDisplaySize(float contentWidth, int32_t textureWidth, int32_t textureHeight)
{
    TextureDisplay display;
    if (textureWidth <= 0 || textureHeight <= 0 || contentWidth < 2) return display;
    // Round (width - 1) up to a power of two, then halve.
    const uint32_t rounded = NextPowerOfTwo(uint32_t(contentWidth - 1));
    // A content width of 300 gives 299, rounded up to 512 and halved to 256.
    display.width = int32_t(rounded / 2);
    // The 64-bit product cannot overflow for tall textures.
    display.height = int32_t(int64_t(textureHeight) * display.width / textureWidth);
    return display;
}

TooltipRegion TextureTooltipRegion(float mouseX, float mouseY, const TextureDisplay& display, int32_t zoom)
{
    TooltipRegion region;
    zoom = std::clamp(zoom, 1, 5);
    const float magnify = float(1 << zoom);
    region.side = 128.0f / magnify;
    // The inner max keeps the upper bound at 0 when the image is smaller than the square, as
    // std::clamp needs ordered bounds.
    region.left = std::clamp(mouseX - region.side / 2, 0.0f, std::max(0.0f, float(display.width) - region.side));
    region.top = std::clamp(mouseY - region.side / 2, 0.0f, std::max(0.0f, float(display.height) - region.side));
    // Zoom 1 shows 64 pixels at 128; zoom 5 shows 4 pixels at 256.
    region.shown = std::min(64.0f * magnify, 256.0f);
    return region;
}

uint32_t CheckerColour(const float rgb[3])
{
    auto byte = [](float c) { return uint32_t(c * 255.0f) & 0xFF; };
    return 0xFF000000u | byte(rgb[2]) << 16 | byte(rgb[1]) << 8 | byte(rgb[0]);
}
