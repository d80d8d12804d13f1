// The built-in variables of the renderer: webgl_enabled, always on, and the
// application surface.
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "gfx/bindings/GraphicsVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

bool GV_WebglEnabled(CInstance*, int32_t, RValue* out)
{
    SetReal(out, 1.0);
    return true;
}

bool GV_ApplicationSurface(CInstance*, int32_t, RValue* out)
{
    SetRef(out, REF_SURFACE, g_Run.applicationSurface);
    return true;
}

const BuiltinFill kGraphicsVariables[] = {
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    {"application_surface", GV_ApplicationSurface, nullptr},
};

} // namespace

void InitGraphicsVariables() { Variable_BuiltIn_FillAll(kGraphicsVariables); }
