// The display and window script functions. The game fills the display, so
// most window settings are kept for reading back or have fixed answers; the
// desktop host's real window takes the caption, place, size and full-screen
// state, and a host without one answers with the full-screen values.
#include "core/Array.h"
#include "core/Console.h"
#include "core/FrameState.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/RunSwitches.h"
#include "core/Timing.h"
#include "draw/DisplayFunctions.h"
#include "gfx/GraphicsDevice.h"
#include "gfx/Window.h"
#include "platform/OsInfo.h"
#include "platform/ViewController.h"
#include "platform/InputState.h"
#include "platform/MouseViews.h"
#include "platform/PlatformDevice.h"
#include "sprite/VectorShapeCache.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// The routines that report a mouse position take no device argument from the script, so they read
// slot 0 of MousePosX and MousePosY or pass 0 on as the device.
constexpr int kMouseDevice = 0;

using Routine = TRoutine;

// Lets a handler answer in one expression. Since it returns void, it can also stand in a return
// statement, as the early exit of F_DisplayGetOrientation does.
void Real(RValue& result, double v) { SetReal(&result, v); }

// Bound to both display_get_width and window_get_width, so a script sees one width for the display
// and the window. The height routine is shared in the same way.
void F_DisplayGetWidth(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, GR_Window_Get_Width()); }
void F_DisplayGetHeight(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, GR_Window_Get_Height()); }

void F_DisplayGetFrequency(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, g_DisplayRefreshRate); }

// The orientation the runner turned the interface to when the window's own
// was not allowed; otherwise the window's shape, landscape or portrait,
// never flipped, unknown while it has no size.
void F_DisplayGetOrientation(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // A forced orientation wins over the size test: the window's shape is looked at only while
    // this value is 0.
    if (ForcedInterfaceOrientation() != 0) return Real(r, GetOrientation());
    const int w = GR_Window_Get_Width(), h = GR_Window_Get_Height();
    // 1920 by 1080 answers 0, 1080 by 1920 answers 1, and a square window counts as landscape and
    // answers 0. If either side is zero or negative the answer is -1, and that test has to come
    // first because 0 by 0 would otherwise pass as landscape.
    Real(r, w <= 0 || h <= 0 ? -1 : w >= h ? 0 : 1);
}

// The settings are kept for the device; the reset itself runs at the start
// of the next frame. Registered with one argument: vsync is read only when
// the game passed it.
void F_DisplayReset(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Each setting is written only if its argument is there. With one argument the multisample
    // setting changes and vsync keeps its earlier value.
    if (argc > 0) Graphics::SetMultiSample(QXGetInt32(args, 0));
    if (argc > 1) Graphics::SetVSync(QXGetBool(args, 1));
    // Raised after both settings are stored, so the code that acts on the flag finds them in
    // place.
    g_DisplayResetPending = 1;
}

// There is no system status bar to hide or show.
void F_DisplaySetUiVisibility(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    DebugConsoleOutput("Calling DisplaySetUIVisibility\n");
    // The value is read and then dropped: the answer is 0 whichever visibility was asked for.
    QXGetInt32(args, 0);
    Real(r, 0);
}

// Only changes the shared g_AutomaticDraw switch; the call itself draws nothing.
void F_DrawEnableDrawevent(RValue&, CInstance*, CInstance*, int, RValue* args) { g_AutomaticDraw = QXGetBool(args, 0); }

// 0 and 1 step the game at a fixed rate, 2 follows the display; other
// methods are ignored.
void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int method = QXGetInt32(args, 0);
    // Returns before either the stored number or the timer is touched, so the method read back
    // keeps matching the mode the timer was given.
    if (method < 0 || method > 2) return;
    g_FrameTimingMethod = method;
    // Methods 0 and 1 both pass true here and differ only in the number kept in
    // g_FrameTimingMethod; method 2 passes false.
    g_GameTimer.SetFixedStep(method != 2);
}
void F_DisplayGetTimingMethod(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, g_FrameTimingMethod); }
void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Kept in g_Switches and not in a variable of this file, so the getter below reports whatever
    // that shared field holds, whether or not a script set it.
    g_Switches.sleepMargin = QXGetInt32(args, 0);
}
void F_DisplayGetSleepMargin(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, g_Switches.sleepMargin); }

// Reads argument 0 and clamps it to the range 0 to 1: -0.5 becomes 0, 0.25 stays as it is and 3
// becomes 1. Used by both anti-aliasing levels and by the vector cache's prune fraction.
float Level(RValue* args)
{
    const float v = QXGetFloat(args, 0);
    return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
}
// SWF and SVG shapes have a switch and a level each, so changing one kind leaves the other alone.
void F_DrawEnableSwfAa(RValue&, CInstance*, CInstance*, int, RValue* args) { SWF_AA = QXGetBool(args, 0); }
void F_DrawEnableSvgAa(RValue&, CInstance*, CInstance*, int, RValue* args) { SVG_AA = QXGetBool(args, 0); }
// Setting a level does not touch the on/off switch, and turning the switch off keeps the level for
// later.
void F_DrawSetSwfAaLevel(RValue&, CInstance*, CInstance*, int, RValue* args) { SWF_AA_extrascale = Level(args); }
void F_DrawSetSvgAaLevel(RValue&, CInstance*, CInstance*, int, RValue* args) { SVG_AA_extrascale = Level(args); }
// Answers the level after clamping, so a script that set 3 reads back 1.
void F_DrawGetSwfAaLevel(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, SWF_AA_extrascale); }
void F_DrawGetSvgAaLevel(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, SVG_AA_extrascale); }

// The cache getters differ in the kind of value they answer: the limit, prune age and sizes are
// 32-bit integers, the prune fraction is a real and the oldest entry's age is a 64-bit integer.
void Int32(RValue& r, int32_t v) { SetInt32(&r, v); }
// The limit goes through a function of the cache, while the prune fraction and prune age below are
// plain assignments to its variables. Keep the call: writing VectorShapeLRUSizeLimit directly
// would bypass whatever work the function does.
void F_CacheLimit(RValue&, CInstance*, CInstance*, int, RValue* args) { SetVectorShapeLRUSize(QXGetInt32(args, 0)); }
void F_CachePruneFraction(RValue&, CInstance*, CInstance*, int, RValue* args) { VectorShapeLRUPruneFraction = Level(args); }
void F_CachePruneAge(RValue&, CInstance*, CInstance*, int, RValue* args) { VectorShapeLRUPruneAge = QXGetInt32(args, 0); }
void F_CacheGetLimit(RValue& r, CInstance*, CInstance*, int, RValue*) { Int32(r, VectorShapeLRUSizeLimit); }
void F_CacheGetPruneAge(RValue& r, CInstance*, CInstance*, int, RValue*) { Int32(r, VectorShapeLRUPruneAge); }
void F_CacheGetUsed(RValue& r, CInstance*, CInstance*, int, RValue*) { Int32(r, VectorShapeLRUCurrSize); }
void F_CacheGetMaxUsed(RValue& r, CInstance*, CInstance*, int, RValue*) { Int32(r, VectorShapeLRUMaxSize); }
void F_CacheGetPruneFraction(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, VectorShapeLRUPruneFraction); }
void F_CacheGetOldestEntryAge(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // Asked of the cache on each call, not read from a variable like the other figures.
    SetInt64(&r, GetVectorShapeLRUOldestEntryAge());
}

// The position as stored, with no view applied. The single-view getters below start from the same
// two numbers.
void F_WindowMouseGetX(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, MousePosX[kMouseDevice]); }
void F_WindowMouseGetY(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, MousePosY[kMouseDevice]); }

// Device 0 in room coordinates through one view (0 while the view converts nothing).
void ViewMouse(RValue& r, RValue* args, bool wantY)
{
    int x = 0, y = 0;
    GR_Window_View_Convert(QXGetInt32(args, 0), MousePosX[kMouseDevice], MousePosY[kMouseDevice], x, y, true);
    // One conversion yields both coordinates and each getter keeps one of them, so a script that
    // asks for x and then y converts twice.
    Real(r, wantY ? y : x);
}
void F_WindowViewMouseGetX(RValue& r, CInstance*, CInstance*, int, RValue* args) { ViewMouse(r, args, false); }
void F_WindowViewMouseGetY(RValue& r, CInstance*, CInstance*, int, RValue* args) { ViewMouse(r, args, true); }

// Device 0 through the view under it; the raw position without a room.
void F_WindowViewsMouseGetX(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // The view is chosen inside this call, which is why no view index is read here and the script
    // function takes no arguments.
    Real(r, GR_Window_Views_Mouse_Get_X(kMouseDevice));
}
void F_WindowViewsMouseGetY(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    Real(r, GR_Window_Views_Mouse_Get_Y(kMouseDevice));
}

// Registered under the colour and the color spelling, as the getter is; both names lead to the
// same routine.
void F_WindowSetColour(RValue&, CInstance*, CInstance*, int, RValue* args) { GR_Window_Set_Color(QXGetUint32(args, 0)); }
void F_WindowGetColour(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, GR_Window_Get_Color()); }

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const char* text = QXGetString(args, 0);
    GR_Window_Set_Caption(text);
    // The caption is stored first and then read back for the host's window, so the window is given
    // the same text that window_get_caption answers. Reading it before the store would send the
    // previous caption.
    Platform_SetWindowCaption(GR_Window_Get_Caption());
}
void F_WindowGetCaption(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    const char* caption = GR_Window_Get_Caption();
    // A null caption is answered as an empty string, so a script gets a string either way.
    QXSetString(&r, caption ? caption : "");
}

// The next four routines are shared by many names in kFunctions. F_One answers for states that are
// reported as on, such as window_get_visible, and F_Zero for those reported as off or as 0.
void F_One(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, 1); }
void F_Zero(RValue& r, CInstance*, CInstance*, int, RValue*) { Real(r, 0); }
// Answers a boolean, where F_Zero answers the real number 0. window_mouse_get_locked uses it.
void F_False(RValue& r, CInstance*, CInstance*, int, RValue*) { SetBool(&r, false); }
// Leaves the result as the caller prepared it. It gives requests without effect here, such as
// window_center, a function to call, so scripts that use them still find the name.
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

void F_WindowGetVisibleRects(RValue& r, CInstance*, CInstance*, int, RValue* args)
{
    // The four arguments are read and dropped, since the answer does not depend on the rectangle
    // asked about.
    for (int i = 0; i < 4; ++i) QXGetReal(args, i);
    // The answer is a newly allocated array into which no rectangle is put. Pointer, flags and
    // kind have to be written together, because the kind is what marks the pointer as an array.
    r.pRefArray = ARRAY_RefAlloc();
    r.flags = 0;
    r.kind = VALUE_ARRAY;
}

void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Nothing is remembered here. window_get_fullscreen asks the platform again, so it reports the
    // window's state and not the last request.
    Platform_SetWindowFullscreen(QXGetBool(args, 0));
}
// A host without a desktop window is always full screen.
void F_WindowGetFullscreen(RValue& r, CInstance*, CInstance*, int, RValue*)
{
    // The preset is the answer when the platform call leaves the variable alone; a desktop host
    // overwrites it with the real state.
    bool on = true;
    Platform_GetWindowFullscreen(on);
    Real(r, on ? 1 : 0);
}

void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    Platform_SetWindowPosition(QXGetInt32(args, 0), QXGetInt32(args, 1));
}
void F_WindowSetSize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Passes the size to the host only. The numbers window_get_width and window_get_height report
    // come from the GR_Window functions and are not written here.
    Platform_ResizeWindow(QXGetInt32(args, 0), QXGetInt32(args, 1));
}
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The arguments run x, y, width, height: 10, 20, 640, 480 moves the window to 10, 20 and then
    // resizes it to 640 by 480. Move and resize are two separate requests to the host.
    Platform_SetWindowPosition(QXGetInt32(args, 0), QXGetInt32(args, 1));
    Platform_ResizeWindow(QXGetInt32(args, 2), QXGetInt32(args, 3));
}
void WindowPosition(RValue& r, bool wantY)
{
    // The zeros are the full-screen position, answered when the host has no window to fill them
    // in.
    int x = 0, y = 0;
    Platform_GetWindowPosition(x, y);
    Real(r, wantY ? y : x);
}
void F_WindowGetX(RValue& r, CInstance*, CInstance*, int, RValue*) { WindowPosition(r, false); }
void F_WindowGetY(RValue& r, CInstance*, CInstance*, int, RValue*) { WindowPosition(r, true); }

// The four size limits are handed to the GR_Window functions and, unlike position and size, are
// not followed by a platform call here.
void F_WindowSetMinWidth(RValue&, CInstance*, CInstance*, int, RValue* a) { GR_Window_Set_Min_Width(QXGetInt32(a, 0)); }
void F_WindowSetMaxWidth(RValue&, CInstance*, CInstance*, int, RValue* a) { GR_Window_Set_Max_Width(QXGetInt32(a, 0)); }
void F_WindowSetMinHeight(RValue&, CInstance*, CInstance*, int, RValue* a) { GR_Window_Set_Min_Height(QXGetInt32(a, 0)); }
void F_WindowSetMaxHeight(RValue&, CInstance*, CInstance*, int, RValue* a) { GR_Window_Set_Max_Height(QXGetInt32(a, 0)); }
// The cursor is passed on, but window_get_cursor is bound to F_Zero, so a script reads back 0
// whatever it set.
void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int, RValue* a) { GR_Window_Set_Cursor(QXGetInt32(a, 0)); }

// One row for each script name. Several rows may share a routine, either for a second spelling or
// for requests that have the same fixed answer.
struct Entry {
    // Points at a string literal, which lives for the whole run, so the pointer stays valid after
    // registration.
    const char* name;
    Routine routine;
    // Handlers that index args without looking at argc count on this number: F_WindowSetRectangle
    // reads arguments 0 to 3 and is registered with 4.
    int argc;
};

// Adding a function takes a handler and a row here. The rows also decide which requests have an
// effect: window_set_position reaches the host, while window_center is bound to F_Nothing.
constexpr Entry kFunctions[] = {
    {"display_get_width", F_DisplayGetWidth, 0},
    {"display_get_height", F_DisplayGetHeight, 0},
    {"display_get_frequency", F_DisplayGetFrequency, 0},
    {"display_get_orientation", F_DisplayGetOrientation, 0},
    {"display_reset", F_DisplayReset, 1},
    {"display_set_ui_visibility", F_DisplaySetUiVisibility, 1},
    {"draw_enable_drawevent", F_DrawEnableDrawevent, 1},
    {"display_set_timing_method", F_DisplaySetTimingMethod, 1},
    {"display_get_timing_method", F_DisplayGetTimingMethod, 0},
    {"display_set_sleep_margin", F_DisplaySetSleepMargin, 1},
    {"display_get_sleep_margin", F_DisplayGetSleepMargin, 0},
    {"draw_enable_swf_aa", F_DrawEnableSwfAa, 1},
    {"draw_enable_svg_aa", F_DrawEnableSvgAa, 1},
    {"draw_set_swf_aa_level", F_DrawSetSwfAaLevel, 1},
    {"draw_set_svg_aa_level", F_DrawSetSvgAaLevel, 1},
    {"draw_get_swf_aa_level", F_DrawGetSwfAaLevel, 0},
    {"draw_get_svg_aa_level", F_DrawGetSvgAaLevel, 0},
    {"vector_sprite_cache_limit", F_CacheLimit, 1},
    {"vector_sprite_cache_prune_fraction", F_CachePruneFraction, 1},
    {"vector_sprite_cache_prune_age", F_CachePruneAge, 1},
    {"vector_sprite_cache_get_limit", F_CacheGetLimit, 0},
    {"vector_sprite_cache_get_prune_age", F_CacheGetPruneAge, 0},
    {"vector_sprite_cache_get_used", F_CacheGetUsed, 0},
    {"vector_sprite_cache_get_max_used", F_CacheGetMaxUsed, 0},
    {"vector_sprite_cache_get_prune_fraction", F_CacheGetPruneFraction, 0},
    {"vector_sprite_cache_get_oldest_entry_age", F_CacheGetOldestEntryAge, 0},
    {"window_get_width", F_DisplayGetWidth, 0},
    {"window_get_height", F_DisplayGetHeight, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_set_colour", F_WindowSetColour, 1},
    {"window_set_color", F_WindowSetColour, 1},
    {"window_get_colour", F_WindowGetColour, 0},
    {"window_get_color", F_WindowGetColour, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_get_visible", F_One, 0},
    {"window_get_visible_rects", F_WindowGetVisibleRects, 4},
    {"display_mouse_get_x", F_Zero, 0},
    {"display_mouse_get_y", F_Zero, 0},
    {"display_mouse_set", F_Nothing, 2},
    {"display_set_windows_alternate_sync", F_Zero, 1},
    {"window_set_visible", F_Nothing, 1},
    {"window_set_showicons", F_Nothing, 1},
    {"window_set_stayontop", F_Nothing, 1},
    {"window_set_sizeable", F_Nothing, 1},
    {"window_view_mouse_set", F_Nothing, 3},
    {"window_views_mouse_set", F_Nothing, 2},
    {"window_center", F_Nothing, 0},
    {"window_default", F_Nothing, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_set_showborder", F_Nothing, 1},
    {"window_enable_borderless_fullscreen", F_Nothing, 1},
    {"window_mouse_set_locked", F_Nothing, 1},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_mouse_set", F_Nothing, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_minimise", F_Nothing, 0},
    {"window_minimize", F_Nothing, 0},
    {"window_restore", F_Nothing, 0},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_get_showborder", F_One, 0},
    {"window_get_showicons", F_Zero, 0},
    {"window_get_stayontop", F_Zero, 0},
    {"window_get_sizeable", F_Zero, 0},
    {"window_get_borderless_fullscreen", F_Zero, 0},
    {"window_get_cursor", F_Zero, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_mouse_get_delta_x", F_Zero, 0},
    {"window_mouse_get_delta_y", F_Zero, 0},
    {"window_mouse_get_locked", F_False, 0},
};

} // namespace

// Hands each row of kFunctions to the function table. The handlers sit in an unnamed namespace, so
// other code reaches them only through this registration, which has to run before a script looks
// up the names.
void AddDisplayFunctions()
{
    for (const Entry& e : kFunctions) Function_Add(e.name, e.routine, e.argc, true);
}
