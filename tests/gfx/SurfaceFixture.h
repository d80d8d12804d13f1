// The 64 x 48 headless game with the graphic script functions registered,
// a save area of its own, and a 2D view over the whole window.
#pragma once

#include "GfxFixture.h"
#include "support/BuiltinCaller.h"
#include "support/TempFileAreas.h"

#include "core/RunGlobals.h"
#include "gfx/Surface.h"
#include "gfx/TexturePage.h"
#include "vm/FunctionRegistrars.h"

class SurfaceScript : public GfxTest, protected testsupport::BuiltinCaller, protected testsupport::TempFileAreas {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        InitGraphicFunctions();
        Open("surfaces");
        GR_D3D_Set_View_Port(0, 0, kGameWidth, kGameHeight);
        GR_D3D_Set_View_Area(0, 0, float(kGameWidth), float(kGameHeight), 0);
    }
    void TearDown() override
    {
        GR_Surface_FreeAll();
        GR_Texture_End();
        g_Run.applicationSurfaceWidth = g_Run.applicationSurfaceHeight = -1;
        g_SurfaceDepthBuffers = true;
        FINALIZE_Code_Function();
        Close();
        GfxTest::TearDown();
    }

    static RValue S(int id) { return testsupport::Ref(REF_SURFACE, id); }
    // A new surface's id (0 when creation failed).
    int Create(int w, int h)
    {
        RValue r = Call("surface_create", {testsupport::Num(w), testsupport::Num(h)});
        return r.Kind() == VALUE_REF ? int(r.v64 & 0xFFFFFFFF) : -100;
    }
};
