// The built-in variables of the renderer: the display's anti-aliasing
// levels, webgl_enabled, always on, and the application surface.
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/bindings/GraphicsVariables.h"
#include "vm/BuiltinRegistrars.h"

namespace {

bool GV_DisplayAA(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_DisplayAACapability));
    return true;
}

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
    {"display_aa", GV_DisplayAA, nullptr},
    {"webgl_enabled", GV_WebglEnabled, nullptr},
    {"application_surface", GV_ApplicationSurface, nullptr},
};

} // namespace

void InitGraphicsVariables() { Variable_BuiltIn_FillAll(kGraphicsVariables); }
