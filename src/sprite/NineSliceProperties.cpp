// Nine-slice settings read and written as game code names them: the four
// insets, the enabled flag and the five tile modes as an array.
#include "core/Array.h"
#include "core/Console.h"
#include "core/Error.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "sprite/NineSlice.h"

namespace {

constexpr int32_t kModes = 5;

template <typename Slices>
auto Inset(Slices& s, NineSliceProperty property) -> decltype(&s.m_left)
{
    switch (property) {
    case NineSliceProperty::Left: return &s.m_left;
    case NineSliceProperty::Top: return &s.m_top;
    case NineSliceProperty::Right: return &s.m_right;
    case NineSliceProperty::Bottom: return &s.m_bottom;
    default: return nullptr;
    }
}

// A tile-mode index, or false after raising the error.
bool ModeIndex(int32_t index)
{
    if (index >= 0 && index < kModes) return true;
    QXError("trying to access index %d from an array with %d elements", index, kModes);
    return false;
}

// A whole array of modes: too short is refused, a mode outside 0 .. 4 is
// stored as stretch, elements past the fifth are left.
void SetModes(CNineSliceData& s, const RValue* value)
{
    const RefDynamicArrayOfRValue* array = value->Kind() == VALUE_ARRAY ? value->pRefArray : nullptr;
    if (!array) return;
    if (array->m_length > 0 && !array->m_pItems) return QXError("Invalid array passed to tilemode property");
    if (array->m_length < kModes)
        return QXError("Array passed to tilemode property is too small - should have %d elements", kModes);
    for (int i = 0; i < kModes; ++i) {
        int32_t mode = INT32_RValue(&array->m_pItems[i]);
        if (mode < NineSlice_Stretch || mode > NineSlice_Hide) {
            DebugConsoleOutput("Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                               mode);
            mode = NineSlice_Stretch;
        }
        s.m_tileMode[i] = mode;
    }
    s.MarkDirty();
}

} // namespace

void NineSlice_GetProperty(const CNineSliceData& slices, NineSliceProperty property, int32_t index, RValue* result)
{
    if (property == NineSliceProperty::TileMode) {
        const int32_t* m = slices.m_tileMode;
        if (index == ARRAY_INDEX_NO_INDEX)
            return CreateArray(result, kModes, double(m[0]), double(m[1]), double(m[2]), double(m[3]), double(m[4]));
        if (ModeIndex(index)) SetReal(result, double(m[index]));
        return;
    }
    if (index != ARRAY_INDEX_NO_INDEX) return QXError("trying to index a property which is not an array");
    if (property == NineSliceProperty::Enabled) return SetReal(result, slices.m_enabled ? 1.0 : 0.0);
    SetReal(result, double(*Inset(slices, property)));
}

void NineSlice_SetProperty(CNineSliceData& slices, NineSliceProperty property, const RValue* value, int32_t index)
{
    if (property == NineSliceProperty::TileMode) {
        if (index == ARRAY_INDEX_NO_INDEX) return SetModes(slices, value);
        // One mode is stored as given: a value outside 0 .. 4 draws as a single copy.
        if (ModeIndex(index)) {
            slices.m_tileMode[index] = INT32_RValue(value);
            slices.MarkDirty();
        }
        return;
    }
    if (index != ARRAY_INDEX_NO_INDEX) return QXError("trying to index a property which is not an array");
    if (property == NineSliceProperty::Enabled) {
        // The figure's geometry does not depend on it.
        slices.m_enabled = BOOL_RValue(value);
        return;
    }
    *Inset(slices, property) = INT32_RValue(value);
    slices.MarkDirty();
}
