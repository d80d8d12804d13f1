// Animated GIFs being recorded (gif_open until gif_save).
#pragma once

// Drops every GIF not saved yet, with its buffer: the game has ended.
void Gif_FreeAll();
