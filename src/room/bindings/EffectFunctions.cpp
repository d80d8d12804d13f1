// The effect functions: applied layer effects made from their definitions,
// their parameters read and written, and effects put on and taken off room
// layers. Misuse of an argument is a script error naming the function; a
// layer that does not exist leaves the preset result.
#include "room/bindings/EffectFunctions.h"

#include <cstdint>

#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/ResultArrays.h"
#include "gfx/EffectDefs.h"
#include "room/EffectObjects.h"
#include "room/Layer.h"
#include "room/LayerEffects.h"
#include "room/Room.h"
#include "room/bindings/LayerFunctionCommon.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// Script calls create effect structs, read and change their parameters, and attach them to room
// layers. A handler first presets its result, then checks the argument count, then checks that the
// effect argument really is one, and only after that does its work, so an early return leaves the
// preset as the answer. Parameter calls act on the effect struct itself, whereas the layer calls
// look up a layer in the target room and change the effect it holds. Setting and clearing a
// layer's effect also keep the room's list of effect layers in step. InitEffectFunctions makes the
// handlers known by name.
constexpr const char* kFxSingleLayerMember = "qbAffectsSingleLayerOnly";

// The effect instance args[index] holds; anything else raises text.
CEffectInstance* FxEffectArg(RValue* args, int index, const char* text)
{
    // The cast is valid only because the kind was tested first. Callers have to stop on null,
    // since the error has already been raised by then.
    if (IsRValueAnEffect(&args[index])) return static_cast<CEffectInstance*>(args[index].pObj);
    QXErrorC(text);
    return nullptr;
}

// The new effect is made into a local value and handed over only if it is one, so a name that
// yields no effect answers -1.
void F_FxCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_create", argc, 1)) return;
    RValue made;
    EffectsManager_CreateNewEffectInstance(QXGetString(args, 0), &made);
    // A struct value: the collector keeps it, a bit copy hands it over.
    if (IsRValueAnEffect(&made)) result = made;
}

void F_FxGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_get_name", argc, 1)) return;
    CEffectInstance* effect = FxEffectArg(args, 0, "fx_get_name() - parameter should be an FX object");
    // An effect without a definition record has no name to give and answers -1, not an empty
    // string.
    if (effect && effect->m_info) QXSetString(&result, effect->m_info->name.c_str());
}

void F_FxGetParameterNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_get_parameter_names", argc, 1)) return;
    if (CEffectInstance* effect = FxEffectArg(args, 0, "fx_get_parameter_names() - parameter should be an FX object"))
        effect->GetParamNames(&result);
}

// A parameter the effect does not have gives a null pointer, which leaves -1. The value found is
// copied into the result with ASSIGN_RValue.
void F_FxGetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_get_parameter", argc, 2)) return;
    CEffectInstance* effect = FxEffectArg(args, 0, "fx_get_parameter() - first parameter should be an FX object");
    if (!effect) return;
    if (const RValue* value = effect->GetParamVar(QXGetString(args, 1))) ASSIGN_RValue(&result, value);
}

void F_FxGetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_get_parameters", argc, 1)) return;
    if (CEffectInstance* effect = FxEffectArg(args, 0, "fx_get_parameters() - parameter should be an FX object"))
        effect->GetParamVars(&result);
}

// Presets 0 where the other fx_ functions preset -1, so the answer reads as false unless the
// member is found and true.
void F_FxGetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 0);
    if (!LayerArgCount("fx_get_single_layer", argc, 1)) return;
    CEffectInstance* effect = FxEffectArg(args, 0, "fx_get_single_layer() - parameter should be an FX object");
    if (!effect) return;
    const RValue* value = effect->GetVar(kFxSingleLayerMember);
    // The member may be absent or undefined, and both count as false. They are ruled out before
    // the conversion to a boolean.
    if (value && value->Kind() != VALUE_UNDEFINED && BOOL_RValue(value)) SetReal(&result, 1);
}

// Takes the effect, a parameter name and one or more values. With three arguments the value goes
// on as it is, which also lets game code pass a ready-made array.
void F_FxSetParameter(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountAtLeast(argc, 3, "fx_set_parameter() - wrong number of arguments")) return;
    CEffectInstance* effect = FxEffectArg(args, 0, "fx_set_parameter() - first parameter should be an FX object");
    if (!effect) return;
    const char* name = QXGetString(args, 1);
    if (argc == 3) {
        effect->SetParamVar(name, &args[2]);
        return;
    }
    // More than one value: a colour or a vector, handed over as one array.
    RValue list;
    // The list has to be a real array, even if empty, before values are added. For
    // fx_set_parameter(fx, name, 1, 0.5, 0, 1) argc is 6, so the loop takes arguments 2 to 5 and
    // the list ends with four entries.
    CreateArray(&list, 0);
    for (int i = 2; i < argc; ++i) AddRValueToArray(&list, &args[i]);
    effect->SetParamVar(name, &list);
    // Gives up this function's own hold on the array; without it the temporary list would outlive
    // the call.
    RELEASE_RValue(&list);
}

void F_FxSetParameters(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_set_parameters", argc, 2)) return;
    CEffectInstance* effect = FxEffectArg(args, 0, "fx_set_parameters() - first parameter should be an FX object");
    if (!effect) return;
    const RValue& values = args[1];
    // Instances are objects too, so the kind of the object is tested as well as the kind of the
    // value. The null test has to stand before m_kind is read.
    if (values.Kind() != VALUE_OBJECT || !values.pObj || values.pObj->m_kind == OBJECT_KIND_INSTANCE) {
        QXErrorC("fx_set_parameters() - second parameter should be a parameter struct");
        return;
    }
    effect->SetParamVars(values.pObj);
}

void F_FxSetSingleLayer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("fx_set_single_layer", argc, 2)) return;
    CEffectInstance* effect = FxEffectArg(args, 0, "fx_set_single_layer() - first parameter should be an FX object");
    if (!effect) return;
    // The effect takes the value as raw data with a type and a count, so the boolean is first
    // brought to a single byte of 0 or 1 whose address can be passed.
    const uint8_t single = BOOL_RValue(&args[1]) ? 1 : 0;
    effect->SetParam(kFxSingleLayerMember, kEffectBool, 1, &single);
}

// The effect is checked before the layer is looked up, so a wrong second argument raises its error
// even when the layer does not exist, and nothing has been changed by then.
void F_LayerSetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_set_fx", argc, 2)) return;
    if (!FxEffectArg(args, 1, "layer_set_fx() - second parameter should be an FX object")) return;
    CRoom* room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return;
    // Stored through the layer's collector proxy: the layer keeps it alive.
    EffectsManager_SetLayerEffect(layer, &args[1]);
    // Comes after the effect is stored, and is the counterpart of RemoveEffectLayerID in
    // layer_clear_fx. The two have to stay paired so that the room's list matches the layers
    // holding effects.
    room->AddEffectLayerID(layer->m_id);
}

void F_LayerGetFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_get_fx", argc, 1)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    // A layer holding no effect has some other value in m_effect, and passing that on would hide
    // the difference from a missing layer's -1.
    if (layer && IsRValueAnEffect(&layer->m_effect)) ASSIGN_RValue(&result, &layer->m_effect);
}

void F_LayerClearFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCountText(argc, 1, "layer_get_fx() - wrong number of arguments")) return;
    CRoom* room = LayerTargetRoom();
    CLayer* layer = LayerArg(room, args, 0);
    if (!layer) return;
    RValue none;
    // An undefined value stands for no effect, so clearing runs through the same call as setting.
    SetUndefined(&none);
    EffectsManager_SetLayerEffect(layer, &none);
    room->RemoveEffectLayerID(layer->m_id);
}

// The request is what game code reads back at once; the drawing follows it
// from the next layer-effect stage, so a layer being drawn never loses or
// gains its effect between the effect's layer_begin and layer_end.
void F_LayerEnableFx(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_enable_fx", argc, 2)) return;
    if (CLayer* layer = LayerArg(LayerTargetRoom(), args, 0)) layer->m_effectToBeEnabled = BOOL_RValue(&args[1]);
}

// A layer that does not exist answers 1, as a layer whose effect was never
// switched off would.
void F_LayerFxIsEnabled(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, 1);
    if (!LayerArgCount("layer_fx_is_enabled", argc, 1)) return;
    // Reads the requested state and not the one being drawn, so a call right after
    // layer_enable_fx(layer, false) already answers 0.
    if (CLayer* layer = LayerArg(LayerTargetRoom(), args, 0)) SetReal(&result, layer->m_effectToBeEnabled ? 1 : 0);
}

} // namespace

// Registers the handlers in the order the header gives, with the argument count as the third
// value.
void InitEffectFunctions()
{
    Function_Add("fx_create", F_FxCreate, 1, true);
    Function_Add("fx_get_name", F_FxGetName, 1, true);
    Function_Add("fx_get_parameter_names", F_FxGetParameterNames, 1, true);
    Function_Add("fx_get_parameter", F_FxGetParameter, 2, true);
    Function_Add("fx_get_parameters", F_FxGetParameters, 1, true);
    Function_Add("fx_get_single_layer", F_FxGetSingleLayer, 1, true);
    // Registered with -1 and not a fixed count, because the number of values varies; the handler
    // itself insists on at least three arguments.
    Function_Add("fx_set_parameter", F_FxSetParameter, -1, true);
    Function_Add("fx_set_parameters", F_FxSetParameters, 2, true);
    Function_Add("fx_set_single_layer", F_FxSetSingleLayer, 2, true);
    Function_Add("layer_set_fx", F_LayerSetFx, 2, true);
    Function_Add("layer_get_fx", F_LayerGetFx, 1, true);
    Function_Add("layer_clear_fx", F_LayerClearFx, 1, true);
    Function_Add("layer_enable_fx", F_LayerEnableFx, 2, true);
    Function_Add("layer_fx_is_enabled", F_LayerFxIsEnabled, 1, true);
}
