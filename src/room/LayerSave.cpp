// Layer blocks of a saved game.
#include <algorithm>
#include <string>

#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "data/Buffer.h"
#include "data/SaveReader.h"
#include "room/Layer.h"
#include "room/LayerManager.h"
#include "room/RoomSave.h"
#include "vm/StringResult.h"

namespace {

// Visits in list order the elements that ElementAs accepts as T and passes over the rest.
template <typename T, typename Visit>
void EachOfKind(const CLayer* layer, Visit visit)
{
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next)
        if (T* element = ElementAs<T>(e)) visit(*element);
}

// Uses the same walk as the writing that follows, so the count written ahead of a group agrees
// with its records.
template <typename T>
int32_t CountOfKind(const CLayer* layer)
{
    int32_t n = 0;
    EachOfKind<T>(layer, [&](const T&) { ++n; });
    return n;
}

} // namespace

int32_t SavedScriptNumber(const RValue& value)
{
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return int32_t(value.val);
    case VALUE_INT32:
        return value.v32;
    case VALUE_INT64:
    case VALUE_REF:
        return int32_t(value.v64);
    default:
        return -1;
    }
}

// The data carries no field tags, so order and width here must match ReadLayerRecord exactly; a
// change to one needs the same change in the other. Only background, tilemap, sprite and tile
// elements are written. The layer's type is not written either.
void Layer_Serialize(const CLayer* layer, IBuffer* buffer)
{
    buffer->WriteS32(layer->m_id);
    buffer->Write(layer->m_name);
    buffer->WriteS32(layer->m_depth);
    buffer->WriteF32(layer->m_xOffset);
    buffer->WriteF32(layer->m_yOffset);
    buffer->WriteF32(layer->m_hSpeed);
    buffer->WriteF32(layer->m_vSpeed);
    buffer->WriteS32(layer->m_visible ? 1 : 0);
    buffer->WriteS32(layer->m_dynamic ? 1 : 0);
    buffer->WriteS32(SavedScriptNumber(layer->m_beginScript));
    buffer->WriteS32(SavedScriptNumber(layer->m_endScript));
    buffer->WriteS32(SavedScriptNumber(layer->m_effect));
    buffer->WriteS32(layer->m_shaderID);

    buffer->WriteS32(CountOfKind<CLayerBackgroundElement>(layer));
    EachOfKind<CLayerBackgroundElement>(layer, [&](const CLayerBackgroundElement& e) {
        // An element without background data writes a default one. Skipping it would leave fewer
        // blocks than the count promises.
        CLayerBackgroundData none;
        const CLayerBackgroundData& b = e.m_pBackground ? *e.m_pBackground : none;
        buffer->WriteS32(b.m_visible ? 1 : 0);
        buffer->WriteS32(b.m_foreground ? 1 : 0);
        buffer->WriteS32(b.m_spriteIndex);
        buffer->WriteS32(b.m_htiled ? 1 : 0);
        buffer->WriteS32(b.m_vtiled ? 1 : 0);
        buffer->WriteF32(b.m_xscale);
        buffer->WriteF32(b.m_yscale);
        buffer->WriteS32(b.m_stretch ? 1 : 0);
        buffer->WriteS32(b.m_blend);
        buffer->WriteF32(b.m_alpha);
        buffer->WriteF32(b.m_imageIndex);
        buffer->WriteF32(b.m_imageSpeed);
        buffer->WriteS32(b.m_speedType);
    });

    buffer->WriteS32(CountOfKind<CLayerTilemapElement>(layer));
    EachOfKind<CLayerTilemapElement>(layer, [&](const CLayerTilemapElement& e) {
        buffer->WriteS32(e.m_tilesetIndex);
        buffer->Write(e.m_name);
        buffer->WriteF32(e.m_x);
        buffer->WriteF32(e.m_y);
        buffer->WriteS32(e.m_width);
        buffer->WriteS32(e.m_height);
        buffer->WriteF32(e.m_frame);
        // The reader makes the same test on width and height, so a tilemap with a side of 0 or
        // less has no cells on either side.
        if (e.m_width > 0 && e.m_height > 0) {
            // Widened before multiplying: 70000 x 70000 is 4,900,000,000 cells, more than 32 bits
            // hold.
            const uint64_t cells = uint64_t(e.m_width) * uint64_t(e.m_height);
            // Only a plain cell array can be written as it lies; cells still
            // packed inside the game data are written empty.
            const bool plain = e.m_pCells && !MemoryInWad(e.m_pCells);
            // One word is written for every cell even when the values are zero, because the reader
            // takes the number of cells from width and height alone.
            for (uint64_t i = 0; i < cells; ++i) buffer->WriteU32(plain ? e.m_pCells[i] : 0);
        }
        buffer->WriteU32(e.m_mask);
    });

    // Ten four-byte fields for each sprite. The image index and sequence position are not among
    // them, so a restored sprite starts with those of a new element.
    buffer->WriteS32(CountOfKind<CLayerSpriteElement>(layer));
    EachOfKind<CLayerSpriteElement>(layer, [&](const CLayerSpriteElement& e) {
        buffer->WriteS32(e.m_spriteIndex);
        buffer->WriteF32(e.m_imageSpeed);
        buffer->WriteS32(e.m_speedType);
        buffer->WriteF32(e.m_xscale);
        buffer->WriteF32(e.m_yscale);
        buffer->WriteF32(e.m_angle);
        buffer->WriteU32(uint32_t(e.m_blend));
        buffer->WriteF32(e.m_alpha);
        buffer->WriteF32(e.m_x);
        buffer->WriteF32(e.m_y);
    });

    buffer->WriteS32(CountOfKind<CLayerTileElement>(layer));
    EachOfKind<CLayerTileElement>(layer, [&](const CLayerTileElement& e) {
        buffer->WriteS32(e.m_visible ? 1 : 0);
        buffer->WriteS32(e.m_spriteIndex);
        buffer->WriteF32(e.m_x);
        buffer->WriteF32(e.m_y);
        buffer->WriteS32(e.m_width);
        buffer->WriteS32(e.m_height);
        buffer->WriteF32(e.m_xscale);
        buffer->WriteF32(e.m_yscale);
        buffer->WriteF32(e.m_aux);
        buffer->WriteU32(uint32_t(e.m_blend));
        buffer->WriteF32(e.m_alpha);
        buffer->WriteS32(e.m_left);
        buffer->WriteS32(e.m_top);
    });
}

// Fills a plain record and touches no room, so a failed read leaves the game's layers as they
// were. Single reads are not checked; the reader's state is asked once at the end, and on false
// the record is incomplete and must not be used.
bool ReadLayerRecord(SaveReader& r, LayerSaveRecord& out)
{
    out.id = r.S32("layer id");
    out.name = r.Text("layer name");
    out.depth = r.S32("layer depth");
    out.xOffset = r.F32("layer offset");
    out.yOffset = r.F32("layer offset");
    out.hSpeed = r.F32("layer speed");
    out.vSpeed = r.F32("layer speed");
    out.visible = r.Flag("layer visible");
    out.dynamic = r.Flag("layer dynamic");
    out.beginScript = r.S32("layer begin script");
    out.endScript = r.S32("layer end script");
    out.effect = r.S32("layer effect");
    out.shaderId = r.S32("layer shader");

    // Each count is checked against the smallest block of its kind.
    out.backgrounds.resize(size_t(r.Count("background count", 13 * 4)));
    // The 13 * 4 above is the thirteen four-byte fields read here, 52 bytes a background. A field
    // added to the block has to be added to that number too.
    for (CLayerBackgroundData& b : out.backgrounds) {
        b.m_visible = r.Flag("background");
        b.m_foreground = r.Flag("background");
        b.m_spriteIndex = r.S32("background");
        b.m_htiled = r.Flag("background");
        b.m_vtiled = r.Flag("background");
        b.m_xscale = r.F32("background");
        b.m_yscale = r.F32("background");
        b.m_stretch = r.Flag("background");
        b.m_blend = r.S32("background");
        b.m_alpha = r.F32("background");
        b.m_imageIndex = r.F32("background");
        b.m_imageSpeed = r.F32("background");
        b.m_speedType = r.S32("background");
    }

    // The smallest tilemap is 29 bytes: seven four-byte values, the mask included, and one byte
    // for an empty name. Cells are left out because a tilemap may have none.
    out.tilemaps.resize(size_t(r.Count("tilemap count", 7 * 4 + 1)));
    for (TilemapSaveRecord& t : out.tilemaps) {
        t.tilesetIndex = r.S32("tilemap");
        t.name = r.Text("tilemap name");
        t.x = r.F32("tilemap");
        t.y = r.F32("tilemap");
        t.width = r.S32("tilemap width");
        t.height = r.S32("tilemap height");
        t.frame = r.F32("tilemap");
        // The sizes count only while the reader is still good; after a failed read they do not
        // describe real data.
        if (t.width > 0 && t.height > 0 && r.Ok()) {
            const uint64_t cells = uint64_t(t.width) * uint64_t(t.height);
            // Tested before any memory is reserved. With 4,000 bytes left at most 1,000 cells can
            // follow, so a damaged size of 100000 x 100000 fails here and not in a huge
            // allocation.
            if (cells > r.BytesLeft() / 4)
                return r.Fail("tilemap of " + std::to_string(t.width) + " x " + std::to_string(t.height) +
                              " cells is more than the data holds");
            t.cells.reserve(size_t(cells));
            // Stops at the first failed read instead of filling up the rest.
            for (uint64_t i = 0; i < cells && r.Ok(); ++i) t.cells.push_back(r.U32("tilemap cells"));
        }
        t.mask = r.U32("tilemap mask");
    }

    // 40 bytes is the whole sprite block, ten fields of four bytes.
    out.sprites.resize(size_t(r.Count("sprite count", 10 * 4)));
    for (SpriteSaveRecord& s : out.sprites) {
        s.spriteIndex = r.S32("sprite");
        s.imageSpeed = r.F32("sprite");
        s.speedType = r.S32("sprite");
        s.xscale = r.F32("sprite");
        s.yscale = r.F32("sprite");
        s.angle = r.F32("sprite");
        // Written as unsigned and read as signed; the 32 bits are the same.
        s.blend = r.S32("sprite");
        s.alpha = r.F32("sprite");
        s.x = r.F32("sprite");
        s.y = r.F32("sprite");
    }

    // The element type itself serves as the record here. Only its tile fields are filled, and
    // Layer_DeSerialize ignores the base part.
    out.tiles.resize(size_t(r.Count("legacy tile count", 13 * 4)));
    for (CLayerTileElement& e : out.tiles) {
        e.m_visible = r.Flag("legacy tile");
        e.m_spriteIndex = r.S32("legacy tile");
        e.m_x = r.F32("legacy tile");
        e.m_y = r.F32("legacy tile");
        e.m_width = r.S32("legacy tile");
        e.m_height = r.S32("legacy tile");
        e.m_xscale = r.F32("legacy tile");
        e.m_yscale = r.F32("legacy tile");
        e.m_aux = r.F32("legacy tile");
        e.m_blend = int32_t(r.U32("legacy tile"));
        e.m_alpha = r.F32("legacy tile");
        e.m_left = r.S32("legacy tile");
        e.m_top = r.S32("legacy tile");
    }
    return r.Ok();
}

// Builds a live layer and its elements in the room from a record that ReadLayerRecord has
// accepted. The layer gets its own fields first, then joins the room, and then receives its
// elements kind by kind.
void Layer_DeSerialize(CRoom* room, const LayerSaveRecord& record)
{
    CLayer* layer = CLayerManager::GetNewLayer();
    layer->m_id = record.id;
    // A copy, since the record's text ends with the record. The background and tilemap elements
    // below point to this same text, so it must outlive them.
    layer->m_name = QXStrDup(record.name.c_str());
    layer->m_depth = record.depth;
    layer->m_xOffset = record.xOffset;
    layer->m_yOffset = record.yOffset;
    layer->m_hSpeed = record.hSpeed;
    layer->m_vSpeed = record.vSpeed;
    layer->m_visible = record.visible;
    layer->m_dynamic = record.dynamic;
    // The three values come back as plain numbers, -1 for what could not be saved. A number holds
    // nothing the collector must see, so the slots are set directly and not through
    // Layer_StoreScriptValue.
    SetReal(&layer->m_beginScript, record.beginScript);
    SetReal(&layer->m_endScript, record.endScript);
    SetReal(&layer->m_effect, record.effect);
    layer->m_shaderID = record.shaderId;
    // A layer of a UI type comes back as an ordinary layer.
    layer->m_type = kLayerTypeRoom;
    CLayerManager::InsertLayerIntoActiveList(room, layer);
    // Later run-time layers must not take a restored id.
    CLayerManager::m_CurrentLayerID = std::max(CLayerManager::m_CurrentLayerID, record.id);

    for (const CLayerBackgroundData& b : record.backgrounds) {
        CLayerBackgroundElement* e = CLayerManager::GetNewBackgroundElement();
        // Each element gets its own copy, because the record is only borrowed from the caller.
        e->m_pBackground = new CLayerBackgroundData(b);
        e->m_name = layer->m_name;
        CLayerManager::AddNewElement(room, layer, e, true);
    }
    for (const TilemapSaveRecord& t : record.tilemaps) {
        CLayerTilemapElement* e = CLayerManager::GetNewTilemapElement();
        e->m_tilesetIndex = t.tilesetIndex;
        // Elements name their layer: the name text has no owner of its own.
        e->m_name = layer->m_name;
        e->m_x = t.x;
        e->m_y = t.y;
        e->m_width = t.width;
        e->m_height = t.height;
        e->m_frame = t.frame;
        // The number of cells comes from what was read, not from width and height. A tilemap
        // without cells still gets a block of one cell, 4 bytes, and the copy below then copies
        // nothing.
        const size_t cells = t.cells.size();
        e->m_pCells = static_cast<uint32_t*>(MemoryManager::Alloc((cells ? cells : 1) * 4, __FILE__, __LINE__, true));
        std::copy(t.cells.begin(), t.cells.end(), e->m_pCells);
        e->m_mask = t.mask;
        CLayerManager::AddNewElement(room, layer, e, true);
    }
    for (const SpriteSaveRecord& s : record.sprites) {
        CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
        e->m_spriteIndex = s.spriteIndex;
        e->m_imageSpeed = s.imageSpeed;
        e->m_speedType = s.speedType;
        e->m_xscale = s.xscale;
        e->m_yscale = s.yscale;
        e->m_angle = s.angle;
        // The image fields not set here keep the values the new element came with.
        e->m_blend = s.blend;
        e->m_alpha = s.alpha;
        e->m_x = s.x;
        e->m_y = s.y;
        CLayerManager::AddNewElement(room, layer, e, true);
    }
    // The record is a whole element, base part included, and that base was never filled from the
    // save. The new element's own base is set aside, the record is copied over everything, and the
    // base is put back.
    for (const CLayerTileElement& t : record.tiles) {
        CLayerTileElement* e = CLayerManager::GetNewTileElement();
        const CLayerElementBase header = *e;
        *e = t;
        // Without this the base fields of the new element would be replaced by the record's
        // defaults.
        static_cast<CLayerElementBase&>(*e) = header;
        CLayerManager::AddNewElement(room, layer, e, true);
    }
}
