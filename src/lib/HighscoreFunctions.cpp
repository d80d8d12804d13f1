// The high-score table's script face: places count from 1 (the best); a
// place outside 1 to 10 lies outside the table and reads as 0 and "".
#include "core/RValue.h"
#include "lib/HighScores.h"
#include "lib/InteractionFunctions.h"
#include "sprite/Text.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

// The table index of a place argument; -1 outside the table.
int PlaceIndex(RValue* args)
{
    const int32_t place = QXGetInt32(args, 0);
    // Place 1 becomes index 0 and place 10 index 9. For 0 or 11 the -1 passes through
    // HighScore_Value and HighScore_Name, which answer 0 and null.
    return place >= 1 && place <= kHighScorePlaces ? place - 1 : -1;
}

void F_HighscoreClear(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Marked as loaded so that a later call doesn't read the file and bring the old scores back
    // over the cleared table.
    HighScore_MarkLoaded();
    HighScore_Clear();
}

void F_HighscoreAdd(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // The saved scores must be in place first: the new one is ranked against them, and a later
    // load would replace it.
    HighScore_EnsureLoaded();
    const char* name = QXGetString(args, 0);
    HighScore_Add(name, QXGetInt32(args, 1));
}

void F_HighscoreValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HighScore_EnsureLoaded();
    SetReal(&result, HighScore_Value(PlaceIndex(args)));
}

void F_HighscoreName(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    HighScore_EnsureLoaded();
    const char* name = HighScore_Name(PlaceIndex(args));
    // A missing name reaches the script as an empty string, never as null.
    QXCreateString(&result, name ? name : "");
}

void F_DrawHighscore(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    HighScore_EnsureLoaded();
    const int x1 = QXGetInt32(args, 0), y1 = QXGetInt32(args, 1);
    const int x2 = QXGetInt32(args, 2), y2 = QXGetInt32(args, 3);
    // Captures nothing, which lets it convert to the plain function pointer that HighScore_Layout
    // takes.
    const auto width = [](const char* text) { return float(GR_Text_Width(text, -1, -1, 0)); };
    for (const HighScoreText& t : HighScore_Layout(x1, y1, x2, y2, width)) GR_Text_Draw(t.x, t.y, t.text.c_str(), -1, -1);
}

} // namespace

void AddHighscoreFunctions()
{
    // The number after each handler matches the arguments it reads, such as 4 for the two corners
    // of draw_highscore.
    Function_Add("highscore_clear", F_HighscoreClear, 0, true);
    Function_Add("highscore_add", F_HighscoreAdd, 2, true);
    Function_Add("highscore_value", F_HighscoreValue, 1, true);
    Function_Add("highscore_name", F_HighscoreName, 1, true);
    Function_Add("draw_highscore", F_DrawHighscore, 4, true);
}
