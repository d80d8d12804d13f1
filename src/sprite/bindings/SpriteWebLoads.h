// Sprites added and replaced from web addresses ("http://", "https://"):
// the slot exists at once and the image comes through an HTTP GET with the
// connect time-out; the image-load event (60) reports how it went.
#pragma once

#include <cstdint>

struct SpriteFileLoad;

// The new slot's index (empty until the image arrives). When it does not
// come (any HTTP status but 200) the slot gets the placeholder when asked
// for one, and no event; otherwise the event carries "filename", "id",
// "http_status" and "status" (0 with response bytes, -1 without, and -1 for a
// transfer that failed).
int32_t Sprite_AddFromWeb(const char* url, const SpriteFileLoad& load, bool placeholder);
// Reloads an existing slot from the web the same way (no placeholder).
void Sprite_ReplaceFromWeb(int32_t index, const char* url, const SpriteFileLoad& load);
// The background form: the texture-load manager decodes the image and
// reports with the event (status -4 for a response other than 200, with
// its HTTP status).
int32_t Sprite_AddAsyncFromWeb(const char* url, int frames, int xOrigin, int yOrigin, bool prefetch);
