/*
 * Prepares numbers for the debug view's controls: slider bounds, slider positions, colours and
 * sprite frames, plus tests of whether a script value can be read as a given type. A stepped
 * slider moves over whole positions: SliderPositions gives the last one, SliderPosition finds the
 * one for a value, and SliderValueAt or SliderIntValueAt turns it back.
 */
#include "debug/DebugControlValues.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "core/NumberParse.h"
#include "core/RefString.h"
#include "core/RValue.h"
#include "core/RValueContainers.h"

namespace {

// The largest bound of Dear ImGui's integer sliders (half the int range).
constexpr int32_t kIntSliderLimit = INT32_MAX / 2;

// value inside [-limit, limit]; NaN becomes nan.
double Within(double value, double limit, double nan)
{
    // NaN fails both comparisons below and would pass through unchanged, so it is caught first.
    if (std::isnan(value)) return nan;
    return value < -limit ? -limit : value > limit ? limit : value;
}

const char* Text(const RValue& value) { return value.pRefString ? value.pRefString->m_thing : nullptr; }

bool InstanceObject(const RValue& value)
{
    int32_t id = 0;
    return value.pObj && ValueObject_InstanceId(value.pObj, &id);
}

} // namespace

void SliderFloatRange(double minimum, double maximum, float* low, float* high)
{
    // With half of FLT_MAX on either side, high minus low still fits a float. A NaN bound opens
    // its side to the limit.
    const double limit = double(FLT_MAX / 2);
    *low = float(Within(minimum, limit, -limit));
    *high = float(Within(maximum, limit, limit));
}

void SliderIntRange(double minimum, double maximum, int32_t* low, int32_t* high)
{
    const double limit = double(kIntSliderLimit);
    *low = int32_t(Within(minimum, limit, -limit));
    *high = int32_t(Within(maximum, limit, limit));
}

float SliderShownFloat(double value) { return float(Within(value, double(FLT_MAX), 0)); }

// Says whether the value converts, without keeping the result. A string without text counts as
// readable, and an object only when it stands for an instance.
bool ReadsAsReal(const RValue& value)
{
    double parsed = 0;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: return true;
    case VALUE_STRING: return !Text(value) || tryParseDouble(Text(value), parsed);
    case VALUE_OBJECT: return InstanceObject(value);
    default: return false;
    }
}

// Takes pointers as well, which ReadsAsReal refuses.
bool ReadsAsInt32(const RValue& value)
{
    int32_t parsed = 0;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
    case VALUE_PTR: return true;
    case VALUE_STRING: return !Text(value) || tryParseInt32(Text(value), parsed);
    case VALUE_OBJECT: return InstanceObject(value);
    default: return false;
    }
}

// The widest of the three tests: undefined and any object pass too.
bool ReadsAsBool(const RValue& value)
{
    bool parsed = false;
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
    case VALUE_PTR:
    case VALUE_OBJECT:
    case VALUE_UNDEFINED: return true;
    case VALUE_STRING: return !Text(value) || tryParseBool(Text(value), parsed);
    default: return false;
    }
}

int32_t SliderPositions(double minimum, double maximum, double step)
{
    // Written as a negation so that a NaN step is refused along with zero and negative ones.
    if (!(step > 0)) return 0;
    // More positions than the widget can take: the one position 0.
    const double positions = (maximum - minimum) / step;
    // The fraction is cut off: 0 to 10 in steps of 3 gives 3, so the last position stands for 9,
    // not 10.
    return positions > 0 && positions <= double(kIntSliderLimit) ? int32_t(positions) : 0;
}

int32_t SliderPosition(double value, double minimum, double step)
{
    if (!(step > 0)) return 0;
    const double position = (value - minimum) / step;
    // Rounds down to a whole step: 7 from 0 in steps of 2 is 3.5, so position 3, which reads back
    // as 6. The bounds keep the cast within int32_t and turn NaN into 0.
    return position > 0 && position < 2147483647.0 ? int32_t(position) : 0;
}

double SliderValueAt(int32_t position, double minimum, double step) { return position * step + minimum; }

int32_t SliderIntValueAt(int32_t position, double minimum, double step)
{
    // Both parts are cut to whole numbers before the sum. Position 3 with minimum 0.5 and step 1.5
    // gives 0 + 4 = 4, where SliderValueAt gives 5.
    return int32_t(int64_t(minimum) + int64_t(step * position));
}

void ColourComponents(int32_t colour, float rgba[4])
{
    const uint32_t bits = uint32_t(colour);
    // Red is the lowest byte and alpha the highest: 0x000080FF gives red 1, green about 0.5, blue
    // 0 and alpha 0.
    for (int i = 0; i < 4; ++i) rgba[i] = float((bits >> (8 * i)) & 0xFF) / 255.0f;
}

int64_t ColourValue(const float rgb[3], float alpha)
{
    auto byte = [](float c) { return uint32_t(uint8_t(int32_t(c * 255.0f))); };
    const uint32_t packed = byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16 | byte(alpha) << 24;
    // Widened from unsigned, so a colour with full alpha stays positive.
    return int64_t(packed);
}

int32_t SpriteFrameShown(int32_t frame, int32_t frameCount, int32_t entries)
{
    if (entries <= 0) return -1;
    // A frameCount of 0 must not reach the modulo, so frame is used as it is; -1 shows the first
    // frame.
    int32_t shown = frameCount == -1 ? 0 : frameCount == 0 ? frame : frame % frameCount;
    // A negative value, or a value past the entries, wraps into them.
    shown %= entries;
    // The remainder keeps the sign of the frame: -1 with 4 entries stays -1 and becomes 3.
    return shown < 0 ? shown + entries : shown;
}
