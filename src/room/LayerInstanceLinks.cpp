#include "room/LayerInstanceLinks.h"

#include "object/Instance.h"

bool LayerInstance_InDeactivatedList(const CInstance* instance)
{
    return instance && (instance->m_InstanceFlags & INSTANCE_ON_DEACTIVE_LIST) != 0;
}
