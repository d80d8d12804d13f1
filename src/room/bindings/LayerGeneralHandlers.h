// The handlers of the general layer functions that live beside the
// registering file: offsets, speeds, scripts, shader and flex-panel node.
#pragma once

// Each handler answers through `result` and reads its script arguments from `args`, which holds
// `argc` values; the definitions leave both instance pointers unused. Apart from the flex-panel
// lookup, which goes by UI layer name, they find their layer in the target room on every call. The
// setters answer -1 whether or not they stored anything, so a script can't tell a missing layer
// from a successful change by the result.
struct RValue;
class CInstance;

void F_LayerX(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerY(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetHSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetVSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetFlexpanelNode(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetScriptBegin(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetScriptEnd(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
void F_LayerGetShader(RValue& result, CInstance*, CInstance*, int argc, RValue* args);
