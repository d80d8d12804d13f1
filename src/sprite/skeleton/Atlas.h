// Texture atlases in the skeleton tools' text format: pages (one image
// each) holding named regions. The page texture is made by the two hooks
// the sprite code defines (_spAtlasPage_createTexture and
// _spAtlasPage_disposeTexture).
#pragma once

#include <string>
#include <vector>

struct spAtlas;

struct spAtlasPage {
    spAtlas* atlas = nullptr;
    std::string name;
    int width = 0, height = 0;
    bool pma = false;
    // Set by the texture hook.
    void* rendererObject = nullptr;
};

struct spAtlasRegion {
    std::string name;
    spAtlasPage* page = nullptr;
    int x = 0, y = 0, width = 0, height = 0;  // as displayed (before packing rotation)
    int offsetX = 0, offsetY = 0, originalWidth = 0, originalHeight = 0;
    int degrees = 0;
    int index = -1;
    float u = 0, v = 0, u2 = 0, v2 = 0;
};

struct spAtlas {
    std::vector<spAtlasPage*> pages;
    std::vector<spAtlasRegion*> regions;
    void* rendererObject = nullptr;
};

// Parses atlas text of the given length. Pages get their textures through
// the create hook, in page order, with path = dir + page name. Null when the
// text is not an atlas (no page, or a region before any page).
spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject);
void spAtlas_dispose(spAtlas* atlas);
spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name);

// A page and a region made by hand (custom attachments).
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name);
spAtlasRegion* spAtlasRegion_create();
// Recomputes u, v, u2, v2 from the region's place on its page.
void spAtlasRegion_updateUVs(spAtlasRegion* region);

// Defined by the code that owns the textures.
void _spAtlasPage_createTexture(spAtlasPage* page, const char* path);
void _spAtlasPage_disposeTexture(spAtlasPage* page);
