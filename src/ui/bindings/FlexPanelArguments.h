// What the flex-panel functions share: the node argument check and the
// reference value of a node.
#pragma once

#include "core/RValue.h"
#include "ui/FlexPanel.h"
#include "vm/ArgumentReaders.h"

// The live node an argument names (a flex-panel reference or a handle
// number); otherwise the reference error is raised and null answered.
inline YGNodeRef FlexNodeArg(RValue* args, int index)
{
    const int32_t handle = QXGetRef(args, index, kFlexPanelNodeRefType, g_flexpanelCount, g_flexpanelArray, false, false);
    return FLEXPANEL_Node(handle);
}

// A node's reference, or undefined for none.
inline void SetFlexNodeResult(RValue& result, YGNodeRef node)
{
    if (node)
        SetRef(&result, kFlexPanelNodeRefType, FLEXPANEL_Get_Index(node));
    else
        SetUndefined(&result);
}
