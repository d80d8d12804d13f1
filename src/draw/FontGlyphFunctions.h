// The script functions that reach into a font's glyphs and texture, its
// distance-field rendering and its text effects.
#pragma once

void AddFontGlyphFunctions();
