// Sprites added and replaced at run time from image files of the save
// area or the bundle (the save area first) and from "data:" URLs. Web
// URLs are fetched over HTTP by the script functions
// (sprite/bindings/SpriteWebLoads.h); here they are refused like a missing
// file.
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
// The background form: the sprite's slot is made at once, empty; the file
// is read and decoded in the background and the texture-load manager hands
// it to the sprite on a later frame, reporting with the image-load event
// (60): "filename", "id", "http_status" and "status" (0 loaded, -2 the
// sprite was deleted meanwhile, -4 the file could not be read, -5 it is not
// an image that decodes). A missing file reports -3 at once
// and gives -1 (nothing added). prefetch: the texture is uploaded from the
// decoded pixels when the sprite takes them.
int32_t Sprite_Add_Async(const char* name, int frames, int xOrigin, int yOrigin, bool prefetch);

// Whether the name is a web URL ("http://" or "https://").
bool Sprite_IsWebName(const char* name);
