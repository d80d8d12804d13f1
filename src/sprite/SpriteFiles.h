// Sprites added and replaced at run time from image files of the save
// area or the bundle (the save area first) and from "data:" URLs. Web
// URLs need an HTTP client, which this runtime does not have yet: they
// fail at once with the image-load event (60) and a console line.
#pragma once

#include <cstdint>

// The load settings the adding functions share.
struct SpriteFileLoad {
    int frames = 1;
    bool precise = false;
    bool removeBackground = false;
    bool smooth = false;
    int xOrigin = 0;
    int yOrigin = 0;
};

// The new sprite's index, or -1 (nothing added) when the file is missing,
// refused or not a usable image.
int32_t Sprite_Add(const char* name, const SpriteFileLoad& load);
// Loads the file into the sprite; false, with the sprite as it was, for an
// index naming no sprite or a file that cannot be loaded.
bool Sprite_Replace(int32_t index, const char* name, const SpriteFileLoad& load);
// The background form: the sprite is made at once and the image-load event
// (60) reports it with "filename", "id", "http_status" and "status" (0
// loaded, -3 not found, -4 not loadable); -1 when nothing was added.
int32_t Sprite_Add_Async(const char* name, int frames, int xOrigin, int yOrigin);

// Whether the name is a web URL ("http://" or "https://").
bool Sprite_IsWebName(const char* name);
