// The GUI transform: GUI units to the screen and back, and the part of GUI
// space on screen, for a set GUI size, a letterboxed application surface
// and maximise mode.
#include <gtest/gtest.h>

#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"
#include "gfx/Window.h"
#include "room/AppSurface.h"
#include "room/GuiState.h"

namespace {

struct Point {
    float x, y;
};

Point Apply(const qxMatrix& m, float x, float y) { return {x * m.m[0] + y * m.m[4] + m.m[12], x * m.m[1] + y * m.m[5] + m.m[13]}; }

struct GuiCase {
    const char* what;
    int displayW, displayH, appW, appH;
    bool keepAspect;
    int guiW, guiH;
    bool maximise;
    double scale;
    Point guiOrigin;         // where GUI (0, 0) lands, in back-buffer pixels
    float rect[4];           // the GUI rectangle
};

class GuiTransform : public ::testing::Test {
protected:
    void TearDown() override
    {
        GuiState_Reset();
        g_KeepAspectRatio = false;
        GR_Window_Set_Application_Surface(0, 0, true);
    }
};

TEST_F(GuiTransform, MapsGuiSpaceOntoTheApplicationSurfaceAndBack)
{
    const GuiCase cases[] = {
        {"no GUI size: the back buffer, scale 1", 800, 600, 800, 600, false, -1, -1, false, 1, {0, 0}, {0, 0, 800, 600}},
        {"640 x 360 on 1280 x 720: scale 2", 1280, 720, 1280, 720, false, 640, 360, false, 2, {0, 0}, {0, 0, 640, 360}},
        // A 4:3 surface in a 16:9 window is pillarboxed: GUI space reaches
        // past 0 and the GUI width on the sides.
        {"pillarboxed", 1280, 720, 640, 480, true, 640, 480, false, 1.5, {160, 0}, {-107, 0, 747, 480}},
        {"maximise, scale 2, no offsets", 800, 600, 800, 600, false, -1, -1, true, 2, {0, 0}, {0, 0, 400, 300}},
    };
    for (const GuiCase& c : cases) {
        SCOPED_TRACE(c.what);
        GuiState_Reset();
        Graphics_SetDisplaySize(c.displayW, c.displayH);
        g_KeepAspectRatio = c.keepAspect;
        GR_Window_Set_Application_Surface(c.appW, c.appH, true);
        GUI_Width = c.guiW, GUI_Height = c.guiH;
        if (c.maximise) GUI_Maximise = true, GUI_X_Scale = GUI_Y_Scale = c.scale;

        qxMatrix toScreen, toGui;
        float rect[4];
        Calc_GUI_Matrices_And_Rect(&toScreen, &toGui, rect);
        EXPECT_FLOAT_EQ(toScreen.m[0], float(c.scale));
        EXPECT_FLOAT_EQ(toScreen.m[5], float(c.scale));
        // The GUI projection is centred on the back buffer.
        const Point origin = Apply(toScreen, 0, 0);
        EXPECT_FLOAT_EQ(origin.x + c.displayW / 2.0f, c.guiOrigin.x);
        EXPECT_FLOAT_EQ(origin.y + c.displayH / 2.0f, c.guiOrigin.y);
        // Back to GUI units from back-buffer pixels.
        const Point back = Apply(toGui, c.guiOrigin.x + 10 * float(c.scale), c.guiOrigin.y + 20 * float(c.scale));
        EXPECT_NEAR(back.x, 10, 1e-3);
        EXPECT_NEAR(back.y, 20, 1e-3);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(rect[i], c.rect[i]) << "rect " << i;
    }
}

} // namespace
