// The rooms of a saved game: a room's block (settings, eight views, layers
// with their backgrounds, tilemaps, sprites and legacy tiles, active and
// deactivated instances) and the records a block is read into. A block is
// read whole and checked before any room is built from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object/InstanceSave.h"
#include "room/LayerElements.h"
#include "room/Room.h"

class IBuffer;
class SaveReader;

struct TilemapSaveRecord {
    int32_t tilesetIndex = 0;
    std::string name;
    float x = 0, y = 0;
    int32_t width = 0, height = 0;
    float frame = 0;
    std::vector<uint32_t> cells;
    uint32_t mask = 0;
};

struct SpriteSaveRecord {
    int32_t spriteIndex = 0;
    float imageSpeed = 0;
    int32_t speedType = 0;
    float xscale = 0, yscale = 0, angle = 0;
    int32_t blend = 0;
    float alpha = 0, x = 0, y = 0;
};

struct LayerSaveRecord {
    int32_t id = 0;
    std::string name;
    int32_t depth = 0;
    float xOffset = 0, yOffset = 0, hSpeed = 0, vSpeed = 0;
    bool visible = false;
    bool dynamic = false;
    int32_t beginScript = -1, endScript = -1, effect = -1;
    int32_t shaderId = -1;
    std::vector<CLayerBackgroundData> backgrounds;
    std::vector<TilemapSaveRecord> tilemaps;
    std::vector<SpriteSaveRecord> sprites;
    // Legacy tiles as their element records (header fields unused).
    std::vector<CLayerTileElement> tiles;
};

struct RoomSaveRecord {
    std::string caption;
    int32_t width = 0, height = 0, speed = 0;
    bool persistent = false;
    std::string creationCodeText;
    bool enableViews = false;
    CRoomView views[kRoomViewCount];
    std::vector<LayerSaveRecord> layers;
    std::vector<InstanceSaveRecord> active;
    std::vector<InstanceSaveRecord> deactive;
};

// A script index as a saved game holds it: methods, effect objects and
// anything else that is not a number cannot be written and become -1.
int32_t SavedScriptNumber(const RValue& value);

// Layer blocks: the writer (the layer's fields, then its elements by group)
// and the reader, which refuses counts the data cannot hold.
void Layer_Serialize(const CLayer* layer, IBuffer* buffer);
bool ReadLayerRecord(SaveReader& reader, LayerSaveRecord& out);
// Rebuilds a layer read from a block in the room under its saved id.
void Layer_DeSerialize(CRoom* room, const LayerSaveRecord& record);

// Reads one room block; refuses duplicate layer ids and anything an
// instance record refuses.
bool ReadRoomRecord(SaveReader& reader, RoomSaveRecord& out);
