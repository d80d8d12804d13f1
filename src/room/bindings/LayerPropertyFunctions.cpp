// The general layer functions that set and read one property of a layer:
// offsets (a UI-type layer's belong to its UI layer), scroll speeds, the
// begin and end scripts, the shader, and the flex-panel node of a UI layer.
// Missing layers are quiet here.
#include "core/RValue.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "room/bindings/LayerGeneralHandlers.h"
#include "ui/FlexPanel.h"
#include "ui/UILayers.h"
#include "vm/ArgumentReaders.h"

namespace {

// The layer of args[0] in the target room, after the count check.
CLayer* CheckedLayer(const char* name, int argc, int wanted, RValue* args)
{
    // The count comes first, so that args[0] isn't read when it wasn't passed. Null stands for
    // both a wrong count and a missing layer; callers write their fallback result beforehand and
    // then need only one test.
    if (!LayerArgCount(name, argc, wanted)) return nullptr;
    return LayerArg(LayerTargetRoom(), args, 0);
}

// The UI layer that owns a UI-type layer. A UI-type layer whose UI layer
// has gone has none: its offsets are then left alone and read as 0.
qb::uilayer::UILayer* OwningUILayer(const CLayer* layer) { return UILayers_Get_By_Name(layer->m_name); }

// Chooses the offset in SetOffset and GetOffset. A member pointer, as the speed helpers use,
// wouldn't do here, because a UI layer's offsets are reached through methods.
enum class Axis { X, Y };

void SetOffset(const char* name, Axis axis, RValue& result, int argc, RValue* args)
{
    // This stays the result after a successful change too.
    SetReal(&result, -1);
    CLayer* layer = CheckedLayer(name, argc, 2, args);
    if (!layer) return;
    const float value = QXGetFloat(args, 1);
    // Only a room-type layer keeps its offset in its own fields. For any other type the value goes
    // to the UI layer of the same name, and when there is none it is dropped without a message.
    if (layer->m_type == kLayerTypeRoom) {
        (axis == Axis::X ? layer->m_xOffset : layer->m_yOffset) = value;
    } else if (qb::uilayer::UILayer* ui = OwningUILayer(layer)) {
        if (axis == Axis::X)
            ui->set_xoffset(value);
        else
            ui->set_yoffset(value);
    }
}

void GetOffset(const char* name, Axis axis, RValue& result, int argc, RValue* args)
{
    // Covers a wrong count, a missing layer and a UI-type layer without its UI layer, so a script
    // can't tell these from a real offset of 0.
    SetReal(&result, 0);
    CLayer* layer = CheckedLayer(name, argc, 1, args);
    if (!layer) return;
    if (layer->m_type == kLayerTypeRoom) {
        SetReal(&result, axis == Axis::X ? layer->m_xOffset : layer->m_yOffset);
    } else if (qb::uilayer::UILayer* ui = OwningUILayer(layer)) {
        SetReal(&result, axis == Axis::X ? ui->get_xoffset() : ui->get_yoffset());
    }
}

// `field` selects the horizontal or vertical speed. Unlike the offsets, speeds are stored in the
// CLayer itself whatever its type, so there is no detour through the UI layer.
void SetSpeed(const char* name, float CLayer::*field, RValue& result, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (CLayer* layer = CheckedLayer(name, argc, 2, args)) layer->*field = QXGetFloat(args, 1);
}

// A layer that isn't found reads as speed 0, the same as a layer standing still.
void GetSpeed(const char* name, float CLayer::*field, RValue& result, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (CLayer* layer = CheckedLayer(name, argc, 1, args)) SetReal(&result, layer->*field);
}

void GetScript(const char* name, RValue CLayer::*field, RValue& result, int argc, RValue* args)
{
    // The answer for a wrong count or a missing layer: a script reference holding -1.
    SetRef(&result, kScriptRefType, -1);
    if (CLayer* layer = CheckedLayer(name, argc, 1, args)) {
        // The fallback reference is cleared before the field is assigned over it. The field is an
        // RValue and is passed on as it is, so the result has whatever kind of value the layer
        // holds, not necessarily a script reference.
        SetUndefined(&result);
        ASSIGN_RValue(&result, &(layer->*field));
    }
}

} // namespace

void F_LayerX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetOffset("layer_x", Axis::X, result, argc, args);
}
void F_LayerY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetOffset("layer_y", Axis::Y, result, argc, args);
}
void F_LayerGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetOffset("layer_get_x", Axis::X, result, argc, args);
}
void F_LayerGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetOffset("layer_get_y", Axis::Y, result, argc, args);
}

void F_LayerHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpeed("layer_hspeed", &CLayer::m_hSpeed, result, argc, args);
}
void F_LayerVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetSpeed("layer_vspeed", &CLayer::m_vSpeed, result, argc, args);
}
void F_LayerGetHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetSpeed("layer_get_hspeed", &CLayer::m_hSpeed, result, argc, args);
}
void F_LayerGetVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetSpeed("layer_get_vspeed", &CLayer::m_vSpeed, result, argc, args);
}

void F_LayerGetFlexpanelNode(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is first written after this check, so a wrong count leaves it as the caller
    // passed it in.
    if (!LayerArgCount("layer_get_flexpanel_node", argc, 1)) return;
    SetUndefined(&result);
    // Looks among the UI layers by name only, so argument 0 is read as a string and the target
    // room plays no part. The answer is undefined if no UI layer has that name.
    if (qb::uilayer::UILayer* ui = UILayers_Get_By_Name(QXGetString(args, 0)))
        SetRef(&result, kFlexPanelRefType, FLEXPANEL_Get_Index(ui->get_flexpanel_node()));
}

void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    // The script argument is handed over as the raw RValue, with no conversion to a number here.
    if (CLayer* layer = CheckedLayer("layer_script_begin", argc, 2, args)) SetLayerBeginScript(layer, args[1]);
}
void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (CLayer* layer = CheckedLayer("layer_script_end", argc, 2, args)) SetLayerEndScript(layer, args[1]);
}

void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    // The shader index is stored without checking that such a shader exists.
    if (CLayer* layer = CheckedLayer("layer_shader", argc, 2, args)) layer->m_shaderID = QXGetInt32(args, 1);
}

void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript("layer_get_script_begin", &CLayer::m_beginScript, result, argc, args);
}
void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    GetScript("layer_get_script_end", &CLayer::m_endScript, result, argc, args);
}

void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing layer and a layer whose stored shader is -1 give the same reference.
    SetRef(&result, kShaderRefType, -1);
    if (CLayer* layer = CheckedLayer("layer_get_shader", argc, 1, args)) SetRef(&result, kShaderRefType, layer->m_shaderID);
}
