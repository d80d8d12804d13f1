// The interaction registrar's families.
#pragma once

// The dialogs: show_message_async, show_question_async, get_string_async,
// get_integer_async, get_login_async, their blocking forms' notices,
// show_error, show_info and load_info (DialogFunctions.cpp).
void AddDialogFunctions();
// get_open_filename, get_save_filename and their _ext forms: no file
// dialogs here, so always an empty name.
void AddFileDialogFunctions();

// highscore_clear, highscore_add, highscore_value, highscore_name and
// draw_highscore.
void AddHighscoreFunctions();

// The keyboard and mouse queries, key mapping, simulated keys, io_clear and
// the on-screen keyboard's functions.
void AddKeyboardMouseFunctions();

// The gesture settings (platform/bindings/GestureFunctions.cpp), registered
// last; handed over by the runner's module hooks.
extern void (*g_pAddGestureFunctions)();
