// The interaction registrar's families.
#pragma once

// highscore_clear, highscore_add, highscore_value, highscore_name and
// draw_highscore.
void AddHighscoreFunctions();
