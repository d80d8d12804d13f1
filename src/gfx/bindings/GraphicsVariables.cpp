// The built-in variable of the renderer: webgl_enabled, always on.
#include "core/RValue.h"
#include "gfx/bindings/GraphicsVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

bool GV_WebglEnabled(CInstance*, int32_t, RValue* out)
{
    SetReal(out, 1.0);
    return true;
}

const BuiltinFill kGraphicsVariables[] = {
    {"webgl_enabled", GV_WebglEnabled, nullptr},
};

} // namespace

void InitGraphicsVariables() { Variable_BuiltIn_FillAll(kGraphicsVariables); }
