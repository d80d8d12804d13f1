#include "ui/StandIns.h"

#include <iterator>

#include "core/Array.h"
#include "core/RValue.h"

bool UILayers_Load(const uint8_t*, uint32_t, const uint8_t*) { return true; }

void UILayerElements_Create(qb::uilayer::UILayerContainer*, RefDynamicArrayOfRValue*) {}

void UILayerElements_Serialise(const qb::uilayer::UILayerContainer*, RValue* out)
{
    // Overwrites out without releasing it, so it must hold nothing counted.
    out->pRefArray = ARRAY_RefAlloc();
    out->flags = 0;
    out->kind = VALUE_ARRAY;
}

StandInTable UiStandIns()
{
    static constexpr StandIn kEntries[] = {
        SOLVANE_STAND_IN(UILayers_Load, "true, the chunk unread: no UI layers"),
        SOLVANE_STAND_IN(UILayerElements_Create, "nothing: panels hold no elements"),
        SOLVANE_STAND_IN(UILayerElements_Serialise, "an empty array"),
    };
    return {"ui", kEntries, std::size(kEntries)};
}
