// Stand-ins for the parts of the UI layers not built yet: the "UILR" chunk
// is accepted unread, and flex panels keep no elements.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"
#include "ui/FlexPanel.h"

struct RValue;
struct RefDynamicArrayOfRValue;
namespace qb::uilayer {
class UILayerContainer;
}

bool UILayers_Load(const uint8_t* data, uint32_t length, const uint8_t* base);
// The elements a panel's descriptions make, and the array that describes
// them again.
void UILayerElements_Create(qb::uilayer::UILayerContainer* container, RefDynamicArrayOfRValue* descriptions);
void UILayerElements_Serialise(const qb::uilayer::UILayerContainer* container, RValue* out);

StandInTable UiStandIns();
