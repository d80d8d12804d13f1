#include "debug/DebugControlValues.h"

#include <cmath>

int32_t SliderPositions(double minimum, double maximum, double step)
{
    if (!(step > 0)) return 0;
    const double positions = (maximum - minimum) / step;
    return positions > 0 && positions < 2147483647.0 ? int32_t(positions) : 0;
}

int32_t SliderPosition(double value, double minimum, double step)
{
    if (!(step > 0)) return 0;
    const double position = (value - minimum) / step;
    return position > 0 && position < 2147483647.0 ? int32_t(position) : 0;
}

double SliderValueAt(int32_t position, double minimum, double step) { return position * step + minimum; }

int32_t SliderIntValueAt(int32_t position, double minimum, double step)
{
    return int32_t(int64_t(minimum) + int64_t(step * position));
}

void ColourComponents(int32_t colour, float rgba[4])
{
    const uint32_t bits = uint32_t(colour);
    for (int i = 0; i < 4; ++i) rgba[i] = float((bits >> (8 * i)) & 0xFF) / 255.0f;
}

int64_t ColourValue(const float rgb[3], float alpha)
{
    auto byte = [](float c) { return uint32_t(uint8_t(int32_t(c * 255.0f))); };
    const uint32_t packed = byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16 | byte(alpha) << 24;
    return int64_t(packed);
}

int32_t SpriteFrameShown(int32_t frame, int32_t frameCount, int32_t entries)
{
    if (entries <= 0) return -1;
    int32_t shown = frameCount == -1 ? 0 : frameCount == 0 ? frame : frame % frameCount;
    // A negative value, or a value past the entries, wraps into them.
    shown %= entries;
    return shown < 0 ? shown + entries : shown;
}
