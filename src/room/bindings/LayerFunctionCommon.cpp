/*
 * Checks argument counts, turns script arguments into layers and elements of the target room, and
 * builds the array results. The lookups answer null instead of raising an error for something not
 * found, which leaves the caller to choose between a warning, an error and silence. Arrays are
 * sized once by NewResultArray and then filled by the two append functions.
 */
#include "room/bindings/LayerFunctionCommon.h"

#include "core/Array.h"
#include "core/Error.h"
#include "core/ResultArrays.h"
#include "core/RValue.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "vm/ArgumentReaders.h"

bool LayerArgCount(const char* name, int argc, int wanted)
{
    if (argc == wanted) return true;
    QXError("%s() - wrong number of arguments", name);
    return false;
}

bool LayerArgCountText(int argc, int wanted, const char* text)
{
    if (argc == wanted) return true;
    QXErrorC(text);
    return false;
}

bool LayerArgCountAtLeast(int argc, int wanted, const char* text)
{
    if (argc >= wanted) return true;
    QXErrorC(text);
    return false;
}

CRoom* LayerTargetRoom() { return CLayerManager::GetTargetRoomObj(); }

CLayer* LayerArg(CRoom* room, RValue* args, int index)
{
    if (args[index].kind == VALUE_STRING) {
        const char* name = QXGetString(args, index);
        return CLayerManager::GetLayerFromName(room, name);
    }
    const int32_t id = QXGetRef(args, index, kLayerRefType, nullptr, true, false);
    return CLayerManager::GetLayerFromID(room, id);
}

CLayerElementBase* ElementArg(CRoom* room, RValue* args, int index, int32_t kind)
{
    const int32_t id = QXGetInt32(args, index);
    CLayerElementBase* element = CLayerManager::GetElementFromID(room, id);
    if (!element) return nullptr;
    // The typed overload casts the answer straight to its element struct, so this test is what
    // keeps a caller from reading one kind of element as another.
    if (kind != 0 && element->m_type != kind) return nullptr;
    return element;
}

void SetLayerRef(RValue& result, int32_t layerId) { SetRef(&result, kLayerRefType, layerId); }

RefDynamicArrayOfRValue* NewResultArray(RValue& result, int32_t capacity)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (capacity > 0) ArrayReserveExact(array, capacity);
    array->m_length = 0;
    result.pRefArray = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    return array;
}

void AppendNumber(RefDynamicArrayOfRValue* array, double value)
{
    // Appending does not grow the array: with a capacity of 3 and 3 values stored, a fourth is
    // dropped. Callers therefore count their values before they call NewResultArray.
    if (array->m_length >= array->m_capacity) return;
    SetReal(&array->m_pItems[array->m_length++], value);
}

void AppendLayerRef(RefDynamicArrayOfRValue* array, int32_t layerId)
{
    if (array->m_length >= array->m_capacity) return;
    SetRef(&array->m_pItems[array->m_length++], kLayerRefType, layerId);
}
