// The flex-panel functions that make and delete nodes, build and search
// trees, attach names, data and measure methods, lay trees out and read the
// results, and set the rounding scale.
#include <cmath>

#include "core/Console.h"
#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/CollectorHooks.h"
#include "core/VariableSlots.h"
#include "room/Layer.h"
#include "ui/FlexPanelKeys.h"
#include "ui/FlexPanelStruct.h"
#include "ui/UILayerContainer.h"
#include "ui/UILayers.h"
#include "ui/bindings/FlexPanelArguments.h"
#include "ui/bindings/FlexPanelFunctionFamilies.h"
#include "vm/Calls.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace {

// Measure methods run game code in the middle of a layout; the tree being
// laid out must not change under it.
bool RefuseDuringLayout()
{
    // True tells the caller to stop, the error being raised already. The counter is not 0 while a
    // layout runs.
    if (g_flexpanelLayoutDepth == 0) return false;
    QXError("flexpanel nodes cannot be added, removed or deleted while a layout is running");
    return true;
}

// Every node of the subtree gets a container, pre-order.
void GiveContainers(YGNodeRef node)
{
    // A container already there is kept, so a partly equipped subtree gets only what it lacks.
    if (SFLEXPANEL_context* context = FLEXPANEL_Context(node); context && !context->container)
        context->container = new qb::uilayer::UILayerFlexPanel(node, false);
    const size_t n = YGNodeGetChildCount(node);
    for (size_t i = 0; i < n; ++i) GiveContainers(YGNodeGetChild(node, i));
}

// A child just inserted: its elements are numbered after the highest of the
// tree it joins and, inside a UI layer, created there with their events and
// laid out.
void JoinTree(YGNodeRef parent, YGNodeRef child)
{
    // The walk climbs from the parent and stops at the first ancestor whose highest creation order
    // is not 0; ancestors without a container, or with 0, are passed over.
    if (qb::uilayer::UILayerContainer* own = FLEXPANEL_Get_UILayer_Container(child)) {
        for (YGNodeRef up = parent; up; up = YGNodeGetParent(up)) {
            qb::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(up);
            const int32_t most = c ? c->get_max_creation_order() : 0;
            if (most == 0) continue;
            int32_t subtree = own->get_max_creation_order();
            YGNodeGetDepthRecursive(child, subtree);
            own->set_creation_order(most - subtree - 1);
            break;
        }
    }
    // No break here: each UI layer met overwrites the one before, so the outermost wins. With
    // layer B nested in layer A, a child put into B leaves A in this variable, while the second
    // walk below stops at B.
    qb::uilayer::UILayer* layer = nullptr;
    for (YGNodeRef up = parent; up; up = YGNodeGetParent(up))
        if (qb::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(up); c && c->is_ui_layer())
            layer = static_cast<qb::uilayer::UILayer*>(c);
    if (!layer) return;
    // Must come before create_elements below, which is called on the child's container without a
    // null test.
    GiveContainers(child);
    if (qb::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(parent)) c->layout_prepare();
    qb::uilayer::UILayer* nearest = nullptr;
    // This walk starts at the child, not the parent, and ends at the first UI layer: the elements
    // go into the room layer of that nearest one.
    for (YGNodeRef up = child; up && !nearest; up = YGNodeGetParent(up))
        if (qb::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(up); c && c->is_ui_layer())
            nearest = static_cast<qb::uilayer::UILayer*>(c);
    // Before its first room start a layer has no room layer: its elements
    // are all made then.
    if (nearest && nearest->get_layer())
        FLEXPANEL_Get_UILayer_Container(child)->create_elements(nearest->get_layer(), true);
    UILayer_LayoutInItsSpace(layer);
}

// A node never laid out (Yoga's width still NaN) is read after the UI layer
// that holds it is laid out, in the rectangle of its room start; a node
// outside every UI layer answers as it is. Not while a layout runs: the
// tree must not be laid out again under it.
void LayOutHoldingLayer(YGNodeRef node)
{
    // Yoga's width is NaN until a layout has given it a value, so a node with numbers returns at
    // once and repeated reads cost no layout.
    if (!std::isnan(YGNodeLayoutGetWidth(node)) || g_flexpanelLayoutDepth != 0) return;
    for (YGNodeRef up = node; up; up = YGNodeGetParent(up)) {
        if (qb::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(up); c && c->is_ui_layer()) {
            UILayer_LayoutInItsSpace(static_cast<qb::uilayer::UILayer*>(c));
            return;
        }
    }
}

void F_FlexboxCreateNode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    YGNodeRef node = FLEXPANEL_Create_Node(nullptr);
    SetFlexNodeResult(result, node);
    if (node && argc >= 1 && args[0].Kind() != VALUE_UNDEFINED) FLEXPANEL_Handle_Struct(node, &args[0]);
}

void F_FlexboxDeleteNode(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // With noCheck and quiet both true, a missing argument, undefined, a struct or a reference of
    // another type gives -1 without a message, and the lookup below is what tells whether a node
    // exists.
    const int32_t handle =
        argc >= 1 ? QXGetRef(args, 0, kFlexPanelNodeRefType, g_flexpanelCount, g_flexpanelArray, true, true) : -1;
    const bool recursive = argc >= 2 && QXGetBool(args, 1);
    YGNodeRef node = FLEXPANEL_Node(handle);
    if (!node) {
        QXError("Flexpanel node has already been deleted");
        return;
    }
    qb::uilayer::UILayerContainer* container = FLEXPANEL_Get_UILayer_Container(node);
    if (container && container->is_ui_layer()) {
        QXError("The root node of a UI layer cannot be deleted");
        return;
    }
    if (RefuseDuringLayout()) return;
    FLEXPANEL_Delete_Node(node, recursive);
}

void F_FlexboxNodeInsertChild(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef parent = FlexNodeArg(args, 0);
    if (!parent) return;
    YGNodeRef child = FlexNodeArg(args, 1);
    if (!child) return;
    const int32_t index = QXGetInt32(args, 2);
    // A Yoga node has one parent at a time, so the script must remove the child first. Passing
    // this test also makes the child a root, which the loop check below builds on.
    if (YGNodeGetParent(child)) {
        QXError("cannot insert child that is already added to another flexpanel node");
        return;
    }
    // The child is a root: it is the parent's ancestor exactly when it is
    // the parent's root, and inserting it would close a loop.
    for (YGNodeRef up = parent; up; up = YGNodeGetParent(up)) {
        // The walk includes the parent itself, so inserting a node into itself is caught on the
        // first step. With B under A, inserting A into B climbs B, then A, and stops there.
        if (up == child) {
            QXError("cannot insert a flexpanel node into itself or into one of its own children");
            return;
        }
    }
    const int32_t n = int32_t(YGNodeGetChildCount(parent));
    // An index equal to the count appends: with 2 children 0, 1 and 2 pass and 3 is refused.
    // Negative values must go before the cast to size_t, which would turn -1 into a huge index.
    if (index < 0 || index > n) {
        QXError("cannot insert child at index %d, only %d children in this node", index, n);
        return;
    }
    if (RefuseDuringLayout()) return;
    SFLEXPANEL_context* context = FLEXPANEL_Context(parent);
    if (RValue* measure = context ? FLEXPANEL_MeasureValue(context->index) : nullptr) {
        if (RValue_IsCallable(measure))
            DebugConsoleOutput("flexpanel_node_insert_child :: removing measure function from node %s\n",
                               context->name ? context->name : "");
    }
    // Yoga lets no node with a measure callback have children.
    YGNodeSetMeasureFunc(parent, nullptr);
    // The link must exist before JoinTree, which climbs from the child through YGNodeGetParent and
    // lays out the tree with the child in it.
    YGNodeInsertChild(parent, child, size_t(index));
    JoinTree(parent, child);
}

void F_FlexboxNodeRemoveChild(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef parent = FlexNodeArg(args, 0);
    if (!parent) return;
    YGNodeRef child = FlexNodeArg(args, 1);
    if (!child) return;
    // Only a direct child will do: a grandchild has another parent and a root has none, so both
    // are refused.
    if (YGNodeGetParent(child) != parent) {
        QXError("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    if (RefuseDuringLayout()) return;
    YGNodeRemoveChild(parent, child);
}

void F_FlexboxNodeRemoveAllChildren(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node || RefuseDuringLayout()) return;
    YGNodeRemoveAllChildren(node);
}

void F_FlexboxNodeGetNumChildren(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (YGNodeRef node = FlexNodeArg(args, 0)) SetReal(&result, double(YGNodeGetChildCount(node)));
}

void F_FlexboxNodeGetChild(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    if (args[1].Kind() == VALUE_STRING) {
        SetFlexNodeResult(result, FLEXPANEL_Find_Child(node, QXGetString(args, 1), 0));
        return;
    }
    const int32_t index = QXGetInt32(args, 1);
    const int32_t n = int32_t(YGNodeGetChildCount(node));
    // An index out of range is no error here: it passes a null node on as the result. The test
    // comes before the cast, so -1 does not reach Yoga as a huge size_t.
    SetFlexNodeResult(result, index >= 0 && index < n ? YGNodeGetChild(node, size_t(index)) : nullptr);
}

void F_FlexboxNodeGetChildHash(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    // Unlike flexpanel_node_get_child, a number here is a hash, not a position. The search gets
    // either a name with hash 0 or a hash with a null name.
    if (args[1].Kind() == VALUE_STRING)
        SetFlexNodeResult(result, FLEXPANEL_Find_Child(node, QXGetString(args, 1), 0));
    else
        SetFlexNodeResult(result, FLEXPANEL_Find_Child(node, nullptr, QXGetInt32(args, 1)));
}

void F_FlexboxNodeGetStruct(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (YGNodeRef node = FlexNodeArg(args, 0)) FLEXPANEL_GetStruct(node, &result);
}

void F_FlexboxNodeGetParent(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (YGNodeRef node = FlexNodeArg(args, 0)) SetFlexNodeResult(result, YGNodeGetParent(node));
}

void F_FlexboxNodeGetName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    if (context && context->name)
        QXCreateString(&result, context->name);
    else
        SetUndefined(&result);
}

void F_FlexboxNodeSetName(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    FLEXPANEL_Set_Name(node, QXGetString(args, 1));
}

void F_FlexboxNodeGetData(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    if (!context) return;
    // The struct is made on first request and stored with the node, so later calls return the same
    // one and fields written to it are kept.
    if (!context->data) {
        RValue made;
        FLEXPANEL_Set_Data(node, JS_NewPlainStruct(&made));
    }
    SetObject(&result, context->data);
}

void F_FlexboxNodeSetData(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    // Only a struct that is not an instance is stored. Any other value, undefined included, is
    // passed over without an error and the old data stays.
    if (args[1].Kind() == VALUE_OBJECT && args[1].pObj && args[1].pObj->m_kind != OBJECT_KIND_INSTANCE)
        FLEXPANEL_Set_Data(node, args[1].pObj);
}

void F_FlexboxNodeGetMeasureFunction(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    SetUndefined(&result);
    if (RValue* stored = FLEXPANEL_MeasureValue(FLEXPANEL_Get_Index(node))) ASSIGN_RValue(&result, stored);
}

void F_FlexboxNodeSetMeasureFunction(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    const bool none = args[1].Kind() == VALUE_UNDEFINED;
    // Yoga allows a measure callback on leaf nodes only, so children rule out the call, even one
    // that passes undefined. Otherwise the value must be callable or undefined.
    if (YGNodeGetChildCount(node) > 0 || (!none && !RValue_IsCallable(&args[1]))) {
        QXError("Unable to set measure function on flexpanel node");
        return;
    }
    // The script's function is kept under the node's index, and undefined is stored the same way.
    // Yoga is given the one callback FLEXPANEL_NodeMeasureFunc whichever function is stored.
    FLEXPANEL_SetMeasureValue(FLEXPANEL_Get_Index(node), &args[1]);
    if (none) {
        YGNodeSetMeasureFunc(node, nullptr);
    } else {
        YGNodeSetMeasureFunc(node, FLEXPANEL_NodeMeasureFunc);
        // Yoga keeps earlier measurements, so the node is marked for a new layout. It accepts this
        // only for a node with a measure callback, hence the order, and hence no such call in the
        // branch above.
        YGNodeMarkDirty(node);
    }
}

// Undefined leaves that side open, and Yoga sizes the root from its style and content.
float SizeArg(RValue* args, int index) { return args[index].Kind() == VALUE_UNDEFINED ? YGUndefined : QXGetFloat(args, index); }

void F_FlexboxCalculateLayout(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int32_t direction = QXGetInt32(args, 3);
    const float width = SizeArg(args, 1);
    const float height = SizeArg(args, 2);
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    // Yoga knows only inherit, ltr and rtl.
    if (direction < YGDirectionInherit || direction > YGDirectionRTL) direction = YGDirectionInherit;
    if (RefuseDuringLayout()) return;
    FLEXPANEL_CalculateLayout(node, width, height, YGDirection(direction));
}

void F_FlexboxNodeGetLayoutPosition(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    YGNodeRef node = FlexNodeArg(args, 0);
    if (!node) return;
    // Must run before any position is read, the ancestors' included, since it can replace them
    // all.
    LayOutHoldingLayer(node);
    // Relative to the parent is the default. Only a second argument that is present, not undefined
    // and false asks for the position in the whole tree.
    const bool relative = !(argc >= 2 && args[1].Kind() != VALUE_UNDEFINED && !QXGetBool(args, 1));
    float dx = 0, dy = 0;
    if (!relative) {
        // Each left and top is relative to its parent, so the ancestors' are summed. With a root
        // at 10, a parent at 20 and the node at 5, dx becomes 30 and left is reported as 35.
        for (YGNodeRef up = YGNodeGetParent(node); up; up = YGNodeGetParent(up)) {
            dx += YGNodeLayoutGetLeft(up);
            dy += YGNodeLayoutGetTop(up);
        }
    }
    QXObjectBase* o = JS_NewPlainStruct(&result);
    o->Add("left", double(dx + YGNodeLayoutGetLeft(node)), 0);
    o->Add("top", double(dy + YGNodeLayoutGetTop(node)), 0);
    o->Add("width", double(YGNodeLayoutGetWidth(node)), 0);
    o->Add("height", double(YGNodeLayoutGetHeight(node)), 0);
    o->Add("bottom", double(dy + YGNodeLayoutGetBottom(node)), 0);
    o->Add("right", double(dx + YGNodeLayoutGetRight(node)), 0);
    o->Add("hadOverflow", YGNodeLayoutGetHadOverflow(node), 0);
    o->Add("direction", double(YGNodeLayoutGetDirection(node)), 0);
    // Padding and margin are the values the layout worked out, in points, so a percentage from the
    // style comes back resolved.
    o->Add("paddingLeft", double(YGNodeLayoutGetPadding(node, YGEdgeLeft)), 0);
    o->Add("paddingRight", double(YGNodeLayoutGetPadding(node, YGEdgeRight)), 0);
    o->Add("paddingTop", double(YGNodeLayoutGetPadding(node, YGEdgeTop)), 0);
    o->Add("paddingBottom", double(YGNodeLayoutGetPadding(node, YGEdgeBottom)), 0);
    o->Add("marginLeft", double(YGNodeLayoutGetMargin(node, YGEdgeLeft)), 0);
    o->Add("marginRight", double(YGNodeLayoutGetMargin(node, YGEdgeRight)), 0);
    o->Add("marginTop", double(YGNodeLayoutGetMargin(node, YGEdgeTop)), 0);
    o->Add("marginBottom", double(YGNodeLayoutGetMargin(node, YGEdgeBottom)), 0);
}

void F_FlexboxSetRoundingScale(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const float scale = QXGetFloat(args, 0);
    // Refuses NaN and both infinities as well as negatives. Zero is let through: Yoga then leaves
    // positions unrounded.
    if (!std::isfinite(scale) || scale < 0) {
        QXError("rounding scale factor must be a finite non-negative number");
        return;
    }
    YGConfigSetPointScaleFactor(FLEXPANEL_Config(), scale);
}

void F_FlexboxGetRoundingScale(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetReal(&result, double(YGConfigGetPointScaleFactor(FLEXPANEL_Config())));
}

} // namespace

// Registers the functions under their script names. Count and body must agree: functions with a
// fixed count index args without a look at argc, while those given -1 test argc themselves.
void AddFlexPanelTreeFunctions()
{
    Function_Add("flexpanel_create_node", F_FlexboxCreateNode, -1, false);
    Function_Add("flexpanel_delete_node", F_FlexboxDeleteNode, -1, false);
    Function_Add("flexpanel_node_insert_child", F_FlexboxNodeInsertChild, 3, false);
    Function_Add("flexpanel_node_remove_child", F_FlexboxNodeRemoveChild, 2, false);
    Function_Add("flexpanel_node_remove_all_children", F_FlexboxNodeRemoveAllChildren, 1, false);
    Function_Add("flexpanel_node_get_num_children", F_FlexboxNodeGetNumChildren, 1, false);
    Function_Add("flexpanel_node_get_child", F_FlexboxNodeGetChild, 2, false);
    Function_Add("flexpanel_node_get_child_hash", F_FlexboxNodeGetChildHash, 2, false);
    Function_Add("flexpanel_node_get_struct", F_FlexboxNodeGetStruct, 1, false);
    Function_Add("flexpanel_node_get_parent", F_FlexboxNodeGetParent, 1, false);
    Function_Add("flexpanel_node_get_name", F_FlexboxNodeGetName, 1, false);
    Function_Add("flexpanel_node_set_name", F_FlexboxNodeSetName, 2, false);
    Function_Add("flexpanel_node_get_data", F_FlexboxNodeGetData, 1, false);
    Function_Add("flexpanel_node_set_data", F_FlexboxNodeSetData, 2, false);
    Function_Add("flexpanel_node_get_measure_function", F_FlexboxNodeGetMeasureFunction, 1, false);
    Function_Add("flexpanel_node_set_measure_function", F_FlexboxNodeSetMeasureFunction, 2, false);
    Function_Add("flexpanel_calculate_layout", F_FlexboxCalculateLayout, 4, false);
    Function_Add("flexpanel_node_layout_get_position", F_FlexboxNodeGetLayoutPosition, -1, false);
    Function_Add("flexpanel_set_rounding_scale", F_FlexboxSetRoundingScale, 1, false);
    Function_Add("flexpanel_get_rounding_scale", F_FlexboxGetRoundingScale, 0, false);
}
