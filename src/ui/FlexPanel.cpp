/*
 * Keeps the table that maps script handles to Yoga nodes, together with each node's context and
 * its measure method. Creating a node issues the next handle and fills the same index in the node
 * table and the measure array; deleting it clears both entries and releases what the context
 * holds. During a layout Yoga calls back into the measure function, which finds the script method
 * through the handle in the context and turns its result into a size. The property slots used for
 * reading that result must be resolved first, which node creation and the measure setter see to.
 */
#include "ui/FlexPanel.h"

#include <cmath>
#include <cstring>
#include <exception>

#include "core/Array.h"
#include "core/CollectorHooks.h"
#include "core/Error.h"
#include "core/GCArrayThing.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/VariableSlots.h"
#include "ui/FlexPanelKeys.h"
#include "ui/UILayerContainer.h"
#include "vm/ArgumentReaders.h"
#include "vm/Calls.h"
#include "vm/MethodCalls.h"
#include "vm/StringResult.h"

// Indexed by handle. Entries from g_flexpanelCount up to the capacity are null.
YGNodeRef* g_flexpanelArray = nullptr;
int32_t g_flexpanelCount = 0;
int32_t g_flexpanelCapacity = 0;
RefDynamicArrayOfRValue* g_flexpanelMeasureFuncsArray = nullptr;
// Wraps the same array as a value, because SET_RValue_Array takes its target in that form.
RValue g_varFlexPanelMeasureFuncsArray = {{0.0}, 0, VALUE_UNDEFINED};
YGConfigRef g_flexpanelConfig = nullptr;
const char* g_FLEXPANEL_InitError = nullptr;
// A depth and not a flag: if one layout starts inside another, the end of the inner one does not
// mark the outer one as finished.
int32_t g_flexpanelLayoutDepth = 0;

YGConfigRef FLEXPANEL_Config()
{
    // Yoga's defaults: point scale factor 1.
    if (!g_flexpanelConfig) g_flexpanelConfig = YGConfigNew();
    return g_flexpanelConfig;
}

// Can be run again at any time: an existing measure array is kept with its contents, while every
// key's slot is looked up anew.
void FLEXPANEL_InitHashes()
{
    if (!g_flexpanelMeasureFuncsArray) {
        g_flexpanelMeasureFuncsArray = ARRAY_RefAlloc();
        // One element per handle ever issued: grow by half, not one by one.
        g_flexpanelMeasureFuncsArray->m_flags |= ARRAY_FLAG_GROW_BY_HALF;
        g_varFlexPanelMeasureFuncsArray.pRefArray = g_flexpanelMeasureFuncsArray;
        g_varFlexPanelMeasureFuncsArray.flags = 0;
        g_varFlexPanelMeasureFuncsArray.kind = VALUE_ARRAY;
        // Registered as a global object so that the collector keeps the array, which only these
        // globals refer to.
        AddGlobalObject(g_flexpanelMeasureFuncsArray->m_pHolder);
    }
    for (int32_t k = 0; k < kFpKeyCount; ++k)
        g_flexpanelKeySlots[k] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, g_flexpanelKeyNames[k]);
    // Set last, as the mark that the slots have been resolved; FLEXPANEL_HashesCurrent treats -1
    // as not yet done.
    g_hashNodes = g_flexpanelKeySlots[kFpNodes];
}

// The order matters: each delete still checks its handle against the count and clears its measure
// slot, so the tables are reset only after the loop. The plain, non-recursive delete is enough
// because the loop visits every handle.
void FINALIZE_Yoga()
{
    // The game's objects go after this (data structs and measure methods
    // among them), and Yoga's nodes hold the configuration: every node goes
    // first. With no node left, the next game numbers its handles from 0
    // again, as a fresh process does: a table of every handle any earlier
    // game issued would grow with each restart.
    for (int32_t h = 0; h < g_flexpanelCount; ++h)
        if (g_flexpanelArray[h]) FLEXPANEL_Delete_Node(g_flexpanelArray[h], false);
    MemoryManager::Free(g_flexpanelArray);
    g_flexpanelArray = nullptr;
    g_flexpanelCount = 0;
    g_flexpanelCapacity = 0;
    if (g_flexpanelMeasureFuncsArray) {
        RemoveGlobalObject(g_flexpanelMeasureFuncsArray->m_pHolder);
        g_flexpanelMeasureFuncsArray = nullptr;
        SetUndefined(&g_varFlexPanelMeasureFuncsArray);
    }
    // Makes the next FLEXPANEL_Create_Node run FLEXPANEL_InitHashes, which builds a new measure
    // array.
    g_hashNodes = -1;
    if (g_flexpanelConfig) YGConfigFree(g_flexpanelConfig);
    g_flexpanelConfig = nullptr;
}

SFLEXPANEL_context* FLEXPANEL_Context(YGNodeRef node)
{
    return node ? static_cast<SFLEXPANEL_context*>(YGNodeGetContext(node)) : nullptr;
}

qb::uilayer::UILayerContainer* FLEXPANEL_Get_UILayer_Container(YGNodeRef node)
{
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    return context ? context->container : nullptr;
}

// Gives -1, which is no valid handle, for a null node or one without a context.
int32_t FLEXPANEL_Get_Index(YGNodeRef node)
{
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    return context ? context->index : -1;
}

YGNodeRef FLEXPANEL_Node(int32_t handle)
{
    return handle >= 0 && handle < g_flexpanelCount ? g_flexpanelArray[handle] : nullptr;
}

namespace {

// Written in place: the table is this module's own record, never copied on
// write, so the pointer kept to it stays true.
void SetMeasureSlot(int32_t handle, RValue* value)
{
    if (!g_flexpanelMeasureFuncsArray) return;
    ContextStackScope scope(g_flexpanelMeasureFuncsArray->m_pHolder);
    SET_RValue_Array(&g_varFlexPanelMeasureFuncsArray, value, nullptr, handle);
}

// Writes undefined and does not remove the element, so that the array's index stays equal to the
// handle.
void ClearMeasureSlot(int32_t handle)
{
    RValue undefined;
    SetUndefined(&undefined);
    SetMeasureSlot(handle, &undefined);
}

} // namespace

YGNodeRef FLEXPANEL_Create_Node(qb::uilayer::UILayerContainer* container)
{
    if (!FLEXPANEL_HashesCurrent()) FLEXPANEL_InitHashes();
    YGNodeRef node = YGNodeNewWithConfig(FLEXPANEL_Config());
    if (!node) return nullptr;
    // The handle is taken only once Yoga has given a node, so a failed creation uses up no number.
    const int32_t handle = g_flexpanelCount++;
    if (handle >= g_flexpanelCapacity) {
        // Grows by half with a floor of 10, which also covers the first call: 0 becomes 10, then
        // 15, then 22.
        int32_t capacity = g_flexpanelCapacity * 3 / 2;
        if (capacity < 10) capacity = 10;
        g_flexpanelArray = static_cast<YGNodeRef*>(MemoryManager::ReAlloc(
            g_flexpanelArray, uint64_t(capacity) * sizeof(YGNodeRef), __FILE__, __LINE__, true));
        for (int32_t i = g_flexpanelCapacity; i < capacity; ++i) g_flexpanelArray[i] = nullptr;
        g_flexpanelCapacity = capacity;
    }
    g_flexpanelArray[handle] = node;
    auto* context = static_cast<SFLEXPANEL_context*>(MemoryManager::Alloc(sizeof(SFLEXPANEL_context), __FILE__, __LINE__, true));
    // The context is raw memory on which no constructor runs, so each field has to be set here.
    context->name = nullptr;
    context->data = nullptr;
    context->hash = 0;
    context->index = handle;
    context->container = container;
    ClearMeasureSlot(handle);
    YGNodeSetContext(node, context);
    return node;
}

// Works from the leaves up when recursive. The context is fetched before YGNodeFree, since the
// node can't be asked for it afterwards.
void FLEXPANEL_Delete_Node(YGNodeRef node, bool recursive)
{
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    if (recursive) {
        const size_t n = YGNodeGetChildCount(node);
        // The index stays 0 because freeing a child takes it out of its parent: with three
        // children, the second becomes child 0 once the first is gone. The count is read before
        // the loop for the same reason.
        for (size_t i = 0; i < n; ++i) FLEXPANEL_Delete_Node(YGNodeGetChild(node, 0), true);
    }
    YGNodeFree(node);
    if (!context) return;
    if (context->index >= 0 && context->index < g_flexpanelCount) {
        ClearMeasureSlot(context->index);
        g_flexpanelArray[context->index] = nullptr;
    }
    // A UI layer's own container belongs to the layer list, which frees it.
    if (context->container && context->container->is_ui_layer())
        context->container->detach_node();
    else
        delete context->container;
    if (context->data) RemoveGlobalObject(context->data);
    MemoryManager::Free(context->name);
    MemoryManager::Free(context);
}

// Null text is stored as an empty name. The hash is the name's variable slot, which lets
// FLEXPANEL_Find_Child compare numbers in place of strings.
void FLEXPANEL_Set_Name(YGNodeRef node, const char* text)
{
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    if (!context) return;
    MemoryManager::Free(context->name);
    context->name = QXStrDup(text ? text : "");
    context->hash = Code_Variable_FindAlloc_Slot_From_Name(nullptr, context->name);
}

void FLEXPANEL_Set_Data(YGNodeRef node, QXObjectBase* data)
{
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    // Setting the same struct again returns early, so its registration as a global object is
    // neither dropped nor doubled.
    if (!context || context->data == data) return;
    if (context->data) RemoveGlobalObject(context->data);
    context->data = data;
    if (data) AddGlobalObject(data);
}

YGNodeRef FLEXPANEL_Find_Child(YGNodeRef node, const char* text, int32_t hash)
{
    if (!node) return nullptr;
    if (SFLEXPANEL_context* context = FLEXPANEL_Context(node)) {
        // A text search passes over unnamed nodes, whose name is null. Where several nodes share a
        // name, the first one reached wins.
        const bool match = text ? (context->name && std::strcmp(context->name, text) == 0) : context->hash == hash;
        if (match) return node;
    }
    const size_t n = YGNodeGetChildCount(node);
    for (size_t i = 0; i < n; ++i)
        if (YGNodeRef found = FLEXPANEL_Find_Child(YGNodeGetChild(node, i), text, hash)) return found;
    return nullptr;
}

// Returns a pointer into the array itself, or null when the handle lies outside it. Don't keep it
// across a write that may grow the array.
RValue* FLEXPANEL_MeasureValue(int32_t handle)
{
    RefDynamicArrayOfRValue* a = g_flexpanelMeasureFuncsArray;
    if (!a || handle < 0 || handle >= a->m_length) return nullptr;
    return &a->m_pItems[handle];
}

void FLEXPANEL_SetMeasureValue(int32_t handle, RValue* value)
{
    if (!FLEXPANEL_HashesCurrent()) FLEXPANEL_InitHashes();
    SetMeasureSlot(handle, value);
}

bool FLEXPANEL_NodeHasMeasureFunc(YGNodeRef node)
{
    SFLEXPANEL_context* context = FLEXPANEL_Context(node);
    if (!context) return false;
    RValue* value = FLEXPANEL_MeasureValue(context->index);
    return value && value->Kind() != VALUE_UNDEFINED;
}

namespace {

// A struct member as a measured size; the given size when missing.
float MeasuredMember(QXObjectBase* result, int32_t slot, float given)
{
    RValue* member = result->InternalReadQXVar(slot);
    // A missing or unset member falls back to the given size, so a measure method may return just
    // one of the two.
    if (!member || member->Kind() == VALUE_UNSET) return given;
    return float(member->Kind() == VALUE_REAL ? member->val : REAL_RValue_Ex(member));
}

} // namespace

// Yoga's measure callback. The size starts as the one offered, so a node with no context or no
// callable method simply takes that. The method is looked up by handle on each call, so a replaced
// one takes effect without touching the node.
YGSize FLEXPANEL_NodeMeasureFunc(YGNodeConstRef node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode)
{
    YGSize size{width, height};
    auto* context = static_cast<SFLEXPANEL_context*>(YGNodeGetContext(node));
    if (!context) return size;
    RValue* stored = FLEXPANEL_MeasureValue(context->index);
    if (!stored || !RValue_IsCallable(stored)) return size;
    // A number names a function: call it as a method of that function.
    RValue callee = *stored;
    if (callee.Kind() != VALUE_OBJECT) {
        RValue* method = QXGetMethod(stored, 0, nullptr, nullptr);
        if (!method) return size;
        callee = *method;
    }
    RValue args[4];
    SetReal(&args[0], width);
    SetReal(&args[1], double(widthMode));
    SetReal(&args[2], height);
    SetReal(&args[3], double(heightMode));
    RValue result;
    // Undefined from the start, so the release in the catch block has a valid value to work on
    // even if the call fails before writing a result.
    SetUndefined(&result);
    try {
        CALL_RValue(pGlobal, pGlobal, &result, &callee, 4, args);
    } catch (...) {
        RELEASE_RValue(&result);
        throw;
    }
    // A result that is not a struct is ignored. Offered 100 by 50, a struct holding only width 40
    // gives 40 by 50.
    if (result.Kind() == VALUE_OBJECT && result.pObj) {
        size.width = MeasuredMember(result.pObj, g_flexpanelKeySlots[kFpWidth], width);
        size.height = MeasuredMember(result.pObj, g_flexpanelKeySlots[kFpHeight], height);
    }
    // Released only after both members are read, since they belong to the struct that result
    // refers to.
    RELEASE_RValue(&result);
    return size;
}

// The depth is raised once and lowered on each of the three ways out; if one missed it, the trees
// would stay locked for good.
void FLEXPANEL_CalculateLayout(YGNodeRef node, float width, float height, YGDirection direction)
{
    ++g_flexpanelLayoutDepth;
    try {
        YGNodeCalculateLayout(node, width, height, direction);
    } catch (const std::exception& e) {
        // Yoga's own checks throw where its arithmetic went astray (styles
        // far out of range can get it there): a script error, not the end
        // of the process.
        --g_flexpanelLayoutDepth;
        // Reported after the depth is lowered, so the count is right even if the error does not
        // return here.
        QXError("flexpanel layout failed - %s", e.what());
        return;
    } catch (...) {
        --g_flexpanelLayoutDepth;
        throw;
    }
    --g_flexpanelLayoutDepth;
}

// Only ever raises depth, so the caller supplies the starting value: from 3, children with orders
// 5 and 2 give 5.
void YGNodeGetDepthRecursive(YGNodeRef node, int32_t& depth)
{
    const size_t n = YGNodeGetChildCount(node);
    for (size_t i = 0; i < n; ++i) {
        YGNodeRef child = YGNodeGetChild(node, i);
        YGNodeGetDepthRecursive(child, depth);
        if (qb::uilayer::UILayerContainer* container = FLEXPANEL_Get_UILayer_Container(child))
            if (container->get_max_creation_order() > depth) depth = container->get_max_creation_order();
    }
}
