// font_get_info: a new struct describing a font asset.
#pragma once

void AddFontInfoFunctions();
