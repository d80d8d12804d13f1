// The interaction registrar's families.
#pragma once

// highscore_clear, highscore_add, highscore_value, highscore_name and
// draw_highscore.
void AddHighscoreFunctions();

// The keyboard and mouse queries, key mapping, simulated keys, io_clear and
// the on-screen keyboard's functions.
void AddKeyboardMouseFunctions();
