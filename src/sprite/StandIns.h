// Stand-ins for run-time sprite textures, not built yet: they accept their
// calls and do no work; and for fetching sprite images from the web, which
// needs an HTTP client.
#pragma once

#include <cstdint>

#include "core/StandInTable.h"

void Sprite_InitTextures();
void FINALIZE_Sprite_Class();
// A web image asked for by function (sprite_add, sprite_replace,
// sprite_add_ext): logs that it cannot be fetched and raises the image-load
// event (60) with "id" -1, "http_status" 0 and "status" -1.
void Sprite_FetchWebImage(const char* function, const char* url);

StandInTable SpriteStandIns();
