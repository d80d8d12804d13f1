// The colour script functions and their forms for compiled code.
#pragma once

#include <cstdint>

void AddColourFunctions();
int32_t QXQBL_make_color_rgb(int32_t red, int32_t green, int32_t blue);
int32_t QXQBL_color_get_red(int64_t colour);
int32_t QXQBL_color_get_green(int64_t colour);
int32_t QXQBL_color_get_blue(int64_t colour);
