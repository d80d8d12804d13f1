/*
 * Turns atlas text into pages and regions in one pass, then finishes them in a fixed order: region
 * sizes are corrected, the texture hook runs for each page, and UVs come last because they divide
 * by the page size. A line with a colon is a property, any other non-blank line is a name, and a
 * blank line makes the next name a page. The atlas owns its listed pages and regions, so pointers
 * from findRegion die with spAtlas_dispose.
 */
#include "sprite/skeleton/Atlas.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Lines are split at the newline alone, so the carriage return of a Windows line end is removed
// here.
std::string_view TrimAtlasText(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// "key: a, b, c" -> key and up to four trimmed items.
struct AtlasEntry {
    std::string_view key;
    std::string_view items[4];
    int count = 0;
};

// False for a line without a colon. Items are views into the caller's text, and those after the
// fourth are dropped. On success count is at least 1, even for an empty value, so items[0] can be
// read unchecked.
bool SplitAtlasLine(std::string_view line, AtlasEntry& out)
{
    size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    out.key = TrimAtlasText(line.substr(0, colon));
    std::string_view rest = line.substr(colon + 1);
    out.count = 0;
    while (out.count < 4) {
        size_t comma = rest.find(',');
        out.items[out.count++] = TrimAtlasText(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

// Whole-number item; anything unreadable or out of range reads as 0.
int AtlasInt(std::string_view s)
{
    char buffer[32];
    // strtod needs a terminated string, which a view does not promise, so up to 31 characters are
    // copied.
    size_t n = s.size() < sizeof buffer - 1 ? s.size() : sizeof buffer - 1;
    std::memcpy(buffer, s.data(), n);
    buffer[n] = 0;
    double value = std::strtod(buffer, nullptr);
    // The negated test also catches NaN, which fails both comparisons; the bounds keep the cast to
    // int defined. A fraction is cut off, so 12.7 gives 12.
    if (!(value > -1e7 && value < 1e7)) return 0;
    return static_cast<int>(value);
}

// Brings the angle into 0 to 359: -90 becomes 270 and 450 becomes 90.
int AtlasDegrees(std::string_view s)
{
    if (s == "true") return 90;
    if (s == "false") return 0;
    int degrees = AtlasInt(s) % 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

}  // namespace

void spAtlasRegion_updateUVs(spAtlasRegion* r)
{
    if (!r || !r->page) return;
    float pw = r->page->width > 0 ? static_cast<float>(r->page->width) : 1.0f;
    float ph = r->page->height > 0 ? static_cast<float>(r->page->height) : 1.0f;
    r->u = r->x / pw;
    r->v = r->y / ph;
    // Width and height are as displayed, so a quarter turn swaps them on the page. A 30 x 40
    // region at (10, 20), turned by 90 on a 100 x 200 page, gets u 0.1, v 0.1, u2 0.5 and v2 0.25.
    bool turned = r->degrees == 90 || r->degrees == 270;
    r->u2 = (r->x + (turned ? r->height : r->width)) / pw;
    r->v2 = (r->y + (turned ? r->width : r->height)) / ph;
}

// Sets the back pointer but does not add the page to atlas->pages; spAtlas_dispose frees only
// pages listed there.
spAtlasPage* spAtlasPage_create(spAtlas* atlas, const char* name)
{
    auto* page = new spAtlasPage;
    page->atlas = atlas;
    page->name = name ? name : "";
    return page;
}

spAtlasRegion* spAtlasRegion_create() { return new spAtlasRegion; }

spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject)
{
    if (!text || length <= 0) return nullptr;
    auto* atlas = new spAtlas;
    atlas->rendererObject = rendererObject;
    std::string_view all(text, static_cast<size_t>(length));
    std::string directory = dir ? dir : "";
    spAtlasPage* page = nullptr;
    spAtlasRegion* region = nullptr;
    bool blankSeen = true;  // the first name line is a page name
    bool bad = false;
    // Pages' textures are made once the whole text is read, so a page's
    // size line cannot come after the hook sized the page.
    size_t at = 0;
    while (at <= all.size() && !bad) {
        size_t end = all.find('\n', at);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = TrimAtlasText(all.substr(at, end - at));
        at = end + 1;
        if (line.empty()) {
            blankSeen = true;
            region = nullptr;
            continue;
        }
        AtlasEntry entry;
        bool isProperty = SplitAtlasLine(line, entry);
        if (!isProperty) {
            if (blankSeen) {
                page = spAtlasPage_create(atlas, std::string(line).c_str());
                atlas->pages.push_back(page);
                region = nullptr;
            } else {
                if (!page) {
                    bad = true;
                    break;
                }
                region = spAtlasRegion_create();
                region->name = std::string(line);
                region->page = page;
                atlas->regions.push_back(region);
            }
            blankSeen = false;
            continue;
        }
        if (!page) continue;  // header lines before the first page
        // Until a region is named, properties describe the page, so "size" is the page's here and
        // the region's further down.
        if (!region) {
            if (entry.key == "size" && entry.count >= 2) {
                page->width = AtlasInt(entry.items[0]);
                page->height = AtlasInt(entry.items[1]);
            } else if (entry.key == "pma") {
                page->pma = entry.items[0] == "true";
            }
            continue;
        }
        // Missing numbers read as 0, so a short "bounds" line never picks up items that were not
        // given.
        auto item = [&](int i) { return i < entry.count ? AtlasInt(entry.items[i]) : 0; };
        if (entry.key == "bounds") {
            region->x = item(0), region->y = item(1), region->width = item(2), region->height = item(3);
        } else if (entry.key == "xy") {
            region->x = item(0), region->y = item(1);
        } else if (entry.key == "size") {
            region->width = item(0), region->height = item(1);
        } else if (entry.key == "offsets") {
            region->offsetX = item(0), region->offsetY = item(1);
            region->originalWidth = item(2), region->originalHeight = item(3);
        } else if (entry.key == "offset") {
            region->offsetX = item(0), region->offsetY = item(1);
        } else if (entry.key == "orig") {
            region->originalWidth = item(0), region->originalHeight = item(1);
        } else if (entry.key == "rotate") {
            region->degrees = AtlasDegrees(entry.items[0]);
        } else if (entry.key == "index") {
            region->index = item(0);
        }
    }
    // No texture has been made yet, so plain deletes are enough, without the dispose hook.
    if (bad || atlas->pages.empty()) {
        for (spAtlasRegion* r : atlas->regions) delete r;
        for (spAtlasPage* p : atlas->pages) delete p;
        delete atlas;
        return nullptr;
    }
    for (spAtlasRegion* r : atlas->regions) {
        if (r->width < 0) r->width = 0;
        if (r->height < 0) r->height = 0;
        // With no original size given, the region counts as untrimmed and takes its packed size.
        if (r->originalWidth <= 0 && r->originalHeight <= 0) {
            r->originalWidth = r->width;
            r->originalHeight = r->height;
        }
    }
    // No separator is added, so dir must bring its own, as in "skins/" + "hero.png". The path is a
    // temporary: a hook that keeps it must copy it.
    for (spAtlasPage* p : atlas->pages) _spAtlasPage_createTexture(p, (directory + p->name).c_str());
    for (spAtlasRegion* r : atlas->regions) spAtlasRegion_updateUVs(r);
    return atlas;
}

void spAtlas_dispose(spAtlas* atlas)
{
    if (!atlas) return;
    for (spAtlasPage* p : atlas->pages) {
        // The hook receives the page itself, so it has to run before the delete.
        _spAtlasPage_disposeTexture(p);
        delete p;
    }
    for (spAtlasRegion* r : atlas->regions) delete r;
    delete atlas;
}

spAtlasRegion* spAtlas_findRegion(const spAtlas* atlas, const char* name)
{
    if (!atlas || !name) return nullptr;
    // Names may repeat in the list; the first in text order wins.
    for (spAtlasRegion* r : atlas->regions)
        if (r->name == name) return r;
    return nullptr;
}
