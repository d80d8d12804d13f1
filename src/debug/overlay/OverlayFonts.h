// Fonts game code adds to the overlay (dbg_add_font_glyphs): their glyphs
// are merged into the overlay's one font when it next builds its fonts.
#pragma once

struct ImFont;

// Merges every queued font into the font atlas, rebuilds it and remakes
// its texture. A file that is not a font the atlas can read is left out
// with a line in the log. Runs outside a Dear ImGui frame only.
void ActionFontInfo();
// The font the last merge went into (null before any).
extern ImFont* pFont;
