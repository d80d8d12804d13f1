#include "room/bindings/LayerFunctionCommon.h"

#include "core/Error.h"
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
    if (kind != 0 && element->m_type != kind) return nullptr;
    return element;
}

void SetLayerRef(RValue& result, int32_t layerId) { SetRef(&result, kLayerRefType, layerId); }
