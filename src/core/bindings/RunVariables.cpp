// The built-in variables whose state is the run's: the game header's
// fields, the run globals (score, lives, health, captions, ...) and the
// frame counters and timings.
#include "core/Console.h"
#include "core/RValue.h"
#include "core/bindings/RunVariables.h"
#include "core/FrameState.h"
#include "core/GameFile.h"
#include "core/RunGlobals.h"
#include "object/EventDispatch.h"
#include "object/Object.h"
#include "vm/BuiltinRegistrars.h"
#include "vm/BuiltinValues.h"

namespace {

using builtin::Rounded;
using builtin::SetShared;
using builtin::SetText;
using builtin::ShareInto;

// ---- The game header.

bool GV_DebugMode(CInstance*, int32_t, RValue* out)
{
    // The header holds the opposite flag, so the value is turned round: disabled reads as 0.
    SetReal(out, g_Header.debuggerDisabled ? 0.0 : 1.0);
    return true;
}

bool GV_GameId(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Header.gameId));
    return true;
}

bool GV_GameDisplayName(CInstance*, int32_t, RValue* out)
{
    // An empty display name in the header is replaced by a fixed text, so scripts do not read an
    // empty one.
    SetText(out, g_Header.displayName.empty() ? "Made with Solvane" : g_Header.displayName.c_str());
    return true;
}

bool GV_GameProjectName(CInstance*, int32_t, RValue* out)
{
    SetText(out, g_Header.projectName.c_str());
    return true;
}

// ---- Run globals.

bool GV_TransitionKind(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.transitionKind));
    return true;
}

bool SV_TransitionKind(CInstance*, int32_t, RValue* value)
{
    // The value written does not last: after the message the kind is set to 0, so a later read
    // gives 0.
    g_Run.transitionKind = Rounded(value);
    DebugConsoleOutput(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .\n");
    g_Run.transitionKind = 0;
    return true;
}

bool GV_TransitionSteps(CInstance*, int32_t, RValue* out)
{
    // There is no stored step count behind this variable; it reads 0 whatever was written.
    SetReal(out, 0.0);
    return true;
}

// Accepts the write and drops it, reporting success like the other setters here.
bool SV_TransitionSteps(CInstance*, int32_t, RValue*) { return true; }

bool GV_Score(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.score));
    return true;
}

bool SV_Score(CInstance*, int32_t, RValue* value)
{
    g_Run.score = Rounded(value);
    return true;
}

constexpr int kNoMoreLives = 6;   // other-event subtypes
constexpr int kNoMoreHealth = 9;

// Lives and health run their event once, when they cross from above zero
// to zero or below.
bool GV_Lives(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.lives));
    return true;
}

bool SV_Lives(CInstance*, int32_t, RValue* value)
{
    // The old value must be read before the store, since the event depends on the crossing: 3 to 0
    // runs it, 0 to -1 does not, and neither does 3 to 1.
    const int32_t before = g_Run.lives;
    g_Run.lives = Rounded(value);
    // The new count is already stored when the event runs, so its code reads the new lives. If
    // that code writes another value of zero or below, the old value is no longer above zero and
    // the event does not run again.
    if (before > 0 && g_Run.lives <= 0) Perform_Event_All(EVENT_OTHER, kNoMoreLives);
    return true;
}

bool GV_Health(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.health);
    return true;
}

bool SV_Health(CInstance*, int32_t, RValue* value)
{
    const double before = g_Run.health;
    // Health is kept as a real and not rounded: going from 10 to 0.4 leaves it above zero and runs
    // no event, while going on from 0.4 to 0 does.
    g_Run.health = REAL_RValue_Ex(value);
    if (before > 0 && g_Run.health <= 0) Perform_Event_All(EVENT_OTHER, kNoMoreHealth);
    return true;
}

bool GV_CursorSprite(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_Run.cursorSprite));
    return true;
}

bool SV_CursorSprite(CInstance*, int32_t, RValue* value)
{
    g_Run.cursorSprite = Rounded(value);
    return true;
}

bool GV_ShowScore(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.showScore ? 1.0 : 0.0);
    return true;
}

bool SV_ShowScore(CInstance*, int32_t, RValue* value)
{
    // The test is "above zero", not "other than zero", so writing -1 turns the display off. The
    // switches for lives and health work the same way.
    g_Run.showScore = Rounded(value) > 0;
    // Records that a script has written the switch at all, including a write that turns it off;
    // showScore alone could not tell that from a score display never touched.
    g_Run.showScoreSet = true;
    return true;
}

bool GV_ShowLives(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.showLives ? 1.0 : 0.0);
    return true;
}

bool SV_ShowLives(CInstance*, int32_t, RValue* value)
{
    g_Run.showLives = Rounded(value) > 0;
    return true;
}

bool GV_ShowHealth(CInstance*, int32_t, RValue* out)
{
    SetReal(out, g_Run.showHealth ? 1.0 : 0.0);
    return true;
}

bool SV_ShowHealth(CInstance*, int32_t, RValue* value)
{
    g_Run.showHealth = Rounded(value) > 0;
    return true;
}

// One getter serves the three captions. The address of the global pointer is a template argument,
// so each instance is a plain function that fits the table, and the pointer is read afresh on each
// call, following a caption that has been replaced.
template <RefString** Caption>
bool GV_Caption(CInstance*, int32_t, RValue* out)
{
    SetShared(out, *Caption);
    return true;
}

// Counterpart of GV_Caption: it passes on the global pointer itself, so the new text can take the
// old one's place there.
template <RefString** Caption>
bool SV_Caption(CInstance*, int32_t, RValue* value)
{
    ShareInto(*Caption, value);
    return true;
}

// ---- Frame counters.

bool GV_Fps(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_fps));
    return true;
}

bool GV_FpsReal(CInstance*, int32_t, RValue* out)
{
    SetReal(out, double(g_FpsReal));
    return true;
}

bool GV_FontTexturePageSize(CInstance*, int32_t, RValue* out)
{
    // Handed out as a 64-bit integer, where the frame rates above are reals; delta_time does the
    // same.
    SetInt64(out, g_Run.fontTexturePageSize);
    return true;
}

bool SV_FontTexturePageSize(CInstance*, int32_t, RValue* value)
{
    g_Run.fontTexturePageSize = INT32_RValue(value);
    return true;
}

bool GV_DeltaTime(CInstance*, int32_t, RValue* out)
{
    SetInt64(out, g_DeltaTime);
    return true;
}

// Each row holds a name, its getter and its setter. A null setter marks a variable that has no
// write function, such as game_id or fps. A getter and setter pair must work on the same state,
// which for captions means naming the same global in both.
const BuiltinFill kRunVariables[] = {
    {"debug_mode", GV_DebugMode, nullptr},
    {"transition_kind", GV_TransitionKind, SV_TransitionKind},
    {"transition_steps", GV_TransitionSteps, SV_TransitionSteps},
    {"score", GV_Score, SV_Score},
    {"lives", GV_Lives, SV_Lives},
    {"health", GV_Health, SV_Health},
    {"game_id", GV_GameId, nullptr},
    {"game_display_name", GV_GameDisplayName, nullptr},
    {"game_project_name", GV_GameProjectName, nullptr},
    {"cursor_sprite", GV_CursorSprite, SV_CursorSprite},
    {"show_score", GV_ShowScore, SV_ShowScore},
    {"show_lives", GV_ShowLives, SV_ShowLives},
    {"show_health", GV_ShowHealth, SV_ShowHealth},
    {"caption_score", GV_Caption<&g_pCaptionScore>, SV_Caption<&g_pCaptionScore>},
    {"caption_lives", GV_Caption<&g_pCaptionLives>, SV_Caption<&g_pCaptionLives>},
    {"caption_health", GV_Caption<&g_pCaptionHealth>, SV_Caption<&g_pCaptionHealth>},
    {"fps", GV_Fps, nullptr},
    {"fps_real", GV_FpsReal, nullptr},
    {"font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize},
    {"delta_time", GV_DeltaTime, nullptr},
};

} // namespace

// Passes the whole table on, so a new run variable needs its functions and a row there, with no
// change here.
void InitRunVariables() { Variable_BuiltIn_FillAll(kRunVariables); }
