#include "ui/UILayerContainer.h"

#include "core/RValue.h"
#include "ui/StandIns.h"

namespace qb::uilayer {

void UILayerContainer::set_creation_order(int32_t delta)
{
    if (m_maxCreationOrder != 0) m_maxCreationOrder += delta;
}

void UILayerContainer::serialise_elements(RValue* out) const { UILayerElements_Serialise(this, out); }

UILayerFlexPanel::UILayerFlexPanel(YGNodeRef node, RefDynamicArrayOfRValue* elements, bool clipContent)
    : UILayerContainer(node)
{
    set_clip_content(clipContent);
    UILayerElements_Create(this, elements);
}

} // namespace qb::uilayer
