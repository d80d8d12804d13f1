// Loading a saved game made in a room of another size: the drawing region,
// and with it the application surface, take the loaded room's size.
#include <gtest/gtest.h>

#include <string>

#include "LifeGame.h"
#include "ScriptCalls.h"
#include "core/FrameState.h"
#include "core/RunGlobals.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Surface.h"

namespace {

using scriptcalls::Call;
using scriptcalls::Num;
using scriptcalls::Str;

const std::string kGame = "header { version 17; room_order 0 1 }\n"
                          "rooms { room \"small\" { size 64 48 }; room \"large\" { size 120 90 } }\n";

TEST(LoadRoomSize, TheLoadedRoomsSizeIsTheDrawingSize)
{
    struct Size {
        int room = -1, w = 0, h = 0, surfaceW = 0, surfaceH = 0;
    };
    Size at[5];
    const auto run = lifetest::Run(kGame, 5, {}, [&](int64_t frame) {
        Size& s = at[frame - 1];
        s.room = g_CurrentRoomIndex;
        GR_D3D_Get_Region(s.w, s.h);
        if (GR_Surface_Exists(g_Run.applicationSurface)) {
            s.surfaceW = GR_Surface_Get_Width(g_Run.applicationSurface);
            s.surfaceH = GR_Surface_Get_Height(g_Run.applicationSurface);
        }
        if (frame == 1) Call("game_save", nullptr, {Str("size.sav")});
        if (frame == 2) Call("room_goto", nullptr, {Num(1)});
        if (frame == 3) Call("game_load", nullptr, {Str("size.sav")});
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    EXPECT_EQ(at[2].room, 1);
    EXPECT_EQ(at[2].w, 120);
    EXPECT_EQ(at[2].h, 90);
    // The load applies at the next step; the surface follows in its frame.
    EXPECT_EQ(at[3].room, 0);
    EXPECT_EQ(at[3].w, 64);
    EXPECT_EQ(at[3].h, 48);
    EXPECT_EQ(at[4].surfaceW, 64);
    EXPECT_EQ(at[4].surfaceH, 48);
}

} // namespace
