// room_get_info: a room described as a nested struct: its settings, and on
// request its views, its stored instance records and its layers with their
// elements and tile data. The room described is the template of the room
// table, or with the last flag the running room or its kept copy.
#include <cmath>
#include <cstring>
#include <vector>

#include "core/Array.h"
#include "core/FrameState.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/RunGlobals.h"
#include "core/ScriptRef.h"
#include "lib/MethodIndex.h"
#include "object/ObjectTable.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/RoomData.h"
#include "room/RoomTable.h"
#include "room/RunningRooms.h"
#include "room/bindings/RoomResourceFunctions.h"
#include "vm/ArgumentReaders.h"
#include "vm/AssetArguments.h"
#include "vm/Code.h"
#include "vm/InstanceServices.h"
#include "vm/StringResult.h"
#include "vm/StructRuntime.h"

namespace {

// These types share one layout, the asset category in the top byte and the kind of asset in the
// low bits. Ref puts the whole value above the index.
constexpr uint32_t kSpriteRef = REFCAT_ASSET << 24 | 1;
constexpr uint32_t kFontRef = REFCAT_ASSET << 24 | 6;
constexpr uint32_t kShaderRef = REFCAT_ASSET << 24 | 8;
constexpr uint32_t kSequenceRef = REFCAT_ASSET << 24 | 9;
constexpr uint32_t kParticleSystemRef = REFCAT_ASSET << 24 | 11;
constexpr uint32_t kTilesetRef = REFCAT_ASSET << 24 | 13;

// The type fills the upper 32 bits and the index the lower 32. The index goes through uint32_t
// first: sign extension of -1 would otherwise set all the upper bits and wipe out the type. Type
// 0x01000001 with index 5 gives 0x0100000100000005.
long long Ref(uint32_t type, int32_t index) { return (long long)(uint64_t(type) << 32 | uint32_t(index)); }

// Truncated towards zero (NaN and the infinities as they are).
double Whole(float v) { return std::trunc(double(v)); }

// A flag argument: true (false for the last) when missing or undefined.
bool Flag(int argc, RValue* args, int i, bool fallback)
{
    // The bounds test comes first because args[i] does not exist for an argument that was not
    // passed. Accepting undefined lets a caller leave one flag at its default and still set a
    // later one.
    if (i >= argc || args[i].Kind() == VALUE_UNDEFINED) return fallback;
    return QXGetBool(args, i);
}

// An array built from the last element to the first, so that the first
// assignment sizes it.
template <typename Fill>
void AddArray(QXObjectBase* o, const char* key, int64_t count, Fill fill)
{
    // The array is assembled by hand and starts empty. With a count of 0 it is still added under
    // its key, so readers find an empty array and not a missing member.
    RValue array;
    array.pRefArray = ARRAY_RefAlloc();
    array.flags = 0;
    array.kind = VALUE_ARRAY;
    // For a count of 3 the slots are filled in the order 2, 1, 0. `fill` is therefore called with
    // falling indices and must not depend on earlier elements having been made.
    for (int64_t i = count - 1; i >= 0; --i) {
        RValue item;
        // `fill` receives a valid value to overwrite; one it leaves alone is stored as undefined.
        SetUndefined(&item);
        fill(i, item);
        SET_RValue_Array(&array, &item, nullptr, int(i));
        // The array holds its own reference after the assignment, so the local one is given up in
        // each round. Without this, strings and nested structs would stay alive after the result
        // is gone.
        RELEASE_RValue(&item);
    }
    o->Add(key, array, 0);
    // The same rule for the array itself: the struct keeps it, and the local reference ends here.
    RELEASE_RValue(&array);
}

// Code is answered as its index plus 100000, so index 12 reads as 100012. A null entry gives -1,
// which lets callers pass a lookup result without testing it.
double CodeNumber(const CCode* code) { return code ? 100000.0 + code->m_index : -1.0; }

void ViewStruct(const CRoomView& v, RValue& out)
{
    QXObjectBase* s = JS_NewPlainStruct(&out);
    s->Add("visible", v.m_visible, 0);
    s->Add("xview", double(v.m_xview), 0);
    s->Add("yview", double(v.m_yview), 0);
    s->Add("wview", double(v.m_wview), 0);
    s->Add("hview", double(v.m_hview), 0);
    s->Add("xport", double(v.m_xport), 0);
    s->Add("yport", double(v.m_yport), 0);
    s->Add("wport", double(v.m_wport), 0);
    s->Add("hport", double(v.m_hport), 0);
    s->Add("hborder", double(v.m_hborder), 0);
    s->Add("vborder", double(v.m_vborder), 0);
    s->Add("hspeed", double(v.m_hspeed), 0);
    s->Add("vspeed", double(v.m_vspeed), 0);
    // The view's object field may hold either of two kinds of id, and its size decides which upper
    // half it gets. 100001 gives 0x04000001000186A1; smaller values, -1 included, get 0x01000000.
    const uint64_t high = v.m_object >= 100000 ? 0x04000001u : 0x01000000u;
    // The index is narrowed to 32 bits as in Ref, so that -1 does not spill into the upper half.
    // This goes through Add as an integer, where other references in these structs use AddRef.
    s->Add("object", (long long)(high << 32 | uint32_t(v.m_object)), 0);
    s->Add("cameraID", double(v.m_cameraId), 0);
}

void InstanceStruct(const QXRoomInstance& r, RValue& out)
{
    QXObjectBase* s = JS_NewPlainStruct(&out);
    s->Add("x", double(r.x), 0);
    s->Add("y", double(r.y), 0);
    // A record whose object is gone has no object name to give.
    if (Object_Exists(r.object)) s->Add("object_index", Object_Name(r.object), 0);
    // These come from the stored record, so both codes are looked up by number; a number without a
    // code entry is answered as -1.
    s->Add("creation_code", CodeNumber(Code_GetEntry(r.creationCode)), 0);
    s->Add("pre_creation_code", CodeNumber(Code_GetEntry(r.preCreateCode)), 0);
    s->Add("xscale", double(r.xscale), 0);
    s->Add("yscale", double(r.yscale), 0);
    s->Add("image_speed", double(r.imageSpeed), 0);
    s->Add("image_index", double(r.imageIndex), 0);
    s->Add("colour", double(r.colour), 0);
    s->Add("angle", double(r.angle), 0);
    s->AddRef("id", Ref(REF_INSTANCE, r.id), 0);
}

// Layer scripts are held as values that may contain a method. One without a method answers -1, the
// same mark CodeNumber uses for missing code.
double MethodIndex(const RValue& value)
{
    const CScriptRef* method = MethodOf(&value);
    return method ? double(MethodGetIndex(method)) : -1.0;
}

void EffectParamValues(const CLayerEffectParam& p, RValue& out)
{
    QXObjectBase* s = JS_NewPlainStruct(&out);
    s->Add("name", p.m_name ? p.m_name : "", 0);
    // A parameter may have a count but no values; it then gets an empty array, so the null pointer
    // is not read. The callback works on p.m_values by index and so does not mind the falling
    // order.
    AddArray(s, "values", p.m_values ? p.m_count : 0, [&](int64_t i, RValue& item) {
        // The values are an untyped block, and the type decides how wide each entry is: four-byte
        // integers for 2, single bytes for 3, string pointers for 4 and floats for the rest. A
        // wrong case would read from the wrong offsets as well as show wrong values.
        switch (p.m_type) {
        case 2: SetInt32(&item, static_cast<const int32_t*>(p.m_values)[i]); break;
        case 3: SetBool(&item, static_cast<const uint8_t*>(p.m_values)[i] != 0); break;
        case 4: {
            // Single strings may be null and are answered as empty text, so the array keeps its
            // length.
            const char* text = static_cast<char* const*>(p.m_values)[i];
            QXCreateString(&item, text ? text : "");
            break;
        }
        default: SetReal(&item, static_cast<const float*>(p.m_values)[i]); break;
        }
    });
}

std::vector<uint32_t> TileCells(const CLayerTilemapElement& t)
{
    // One factor is widened before multiplying: 50000 by 50000 is 2500000000, which does not fit
    // in 32 bits. A zero or negative side counts as no cells, so the size given to the vector
    // cannot be negative.
    const int64_t total = t.m_width > 0 && t.m_height > 0 ? int64_t(t.m_width) * t.m_height : 0;
    std::vector<uint32_t> cells(size_t(total), 0);
    // A tilemap with a size but no cell data answers zeros for its full size, so the tile array
    // still matches width times height.
    if (!t.m_pCells || total == 0) return cells;
    // Cells inside the wad are packed and have to be unpacked; the others are plain 32-bit values
    // and are copied. Both ways write to the local vector, so describing a room leaves its tilemap
    // unchanged.
    if (MemoryInWad(t.m_pCells))
        UnpackTilemapCells(t.m_pCells, total, cells.data());
    else
        std::memcpy(cells.data(), t.m_pCells, size_t(total) * 4);
    return cells;
}

// Writes what all elements share, then goes through the kinds until one matches. An element of a
// kind not in the chain still gets a struct, with its id, its type and its name if it has one.
void ElementStruct(CLayerElementBase* e, bool tileData, RValue& out)
{
    QXObjectBase* s = JS_NewPlainStruct(&out);
    // An unnamed element has no "name" member at all, where an unnamed layer answers an empty
    // string.
    if (e->m_name) s->Add("name", e->m_name, 0);
    s->Add("id", double(e->m_id), 0);
    s->Add("type", double(e->m_type), 0);
    if (auto* b = ElementAs<CLayerBackgroundElement>(e)) {
        // Stands in when the element has no background data, so the struct has the same members
        // either way, filled with default values.
        const CLayerBackgroundData empty;
        const CLayerBackgroundData& d = b->m_pBackground ? *b->m_pBackground : empty;
        s->Add("visible", d.m_visible, 0);
        s->AddRef("sprite_index", Ref(kSpriteRef, d.m_spriteIndex), 0);
        s->Add("htiled", d.m_htiled, 0);
        s->Add("vtiled", d.m_vtiled, 0);
        s->Add("xscale", double(d.m_xscale), 0);
        s->Add("yscale", double(d.m_yscale), 0);
        s->Add("stretch", d.m_stretch, 0);
        s->Add("blendColour", double(d.m_blend), 0);
        s->Add("blendAlpha", double(d.m_alpha), 0);
        s->Add("image_index", double(d.m_imageIndex), 0);
        s->Add("image_speed", double(d.m_imageSpeed), 0);
        s->Add("speed_type", double(d.m_speedType), 0);
    } else if (auto* i = ElementAs<CLayerInstanceElement>(e)) {
        // Answers a reference alone; the position and scale of the instance are not repeated here.
        s->AddRef("inst_id", Ref(REF_INSTANCE, i->m_instanceID), 0);
    } else if (auto* p = ElementAs<CLayerSpriteElement>(e)) {
        s->AddRef("sprite_index", Ref(kSpriteRef, p->m_spriteIndex), 0);
        s->Add("image_index", double(p->m_imageIndex), 0);
        s->Add("image_speed", double(p->m_imageSpeed), 0);
        s->Add("speed_type", double(p->m_speedType), 0);
        s->Add("image_xscale", double(p->m_xscale), 0);
        s->Add("image_yscale", double(p->m_yscale), 0);
        s->Add("image_angle", double(p->m_angle), 0);
        s->Add("image_blend", double(p->m_blend), 0);
        s->Add("image_alpha", double(p->m_alpha), 0);
        s->Add("x", double(p->m_x), 0);
        s->Add("y", double(p->m_y), 0);
    } else if (auto* t = ElementAs<CLayerTilemapElement>(e)) {
        s->Add("x", double(t->m_x), 0);
        s->Add("y", double(t->m_y), 0);
        s->Add("width", double(t->m_width), 0);
        s->Add("height", double(t->m_height), 0);
        s->Add("data_mask", double(t->m_mask), 0);
        s->AddRef("tileset_index", Ref(kTilesetRef, t->m_tilesetIndex), 0);
        // Tile data is by far the largest part: a map of 200 by 100 cells adds 20000 entries.
        // Without the flag the "tiles" member is left out, not given as an empty array.
        if (tileData) {
            // The vector is a named local because the callback reads it by reference; it has to
            // outlive the AddArray call.
            const std::vector<uint32_t> cells = TileCells(*t);
            AddArray(s, "tiles", int64_t(cells.size()),
                     [&](int64_t c, RValue& item) { SetInt64(&item, int64_t(cells[size_t(c)])); });
        }
    } else if (auto* q = ElementAs<CLayerParticleElement>(e)) {
        s->Add("x", double(q->m_x), 0);
        s->Add("y", double(q->m_y), 0);
        s->AddRef("ps", Ref(kParticleSystemRef, q->m_systemIndex), 0);
        s->Add("xscale", double(q->m_xscale), 0);
        s->Add("yscale", double(q->m_yscale), 0);
        s->Add("angle", double(q->m_angle), 0);
        s->Add("blend", double(q->m_blend), 0);
        s->Add("alpha", double(q->m_alpha), 0);
    } else if (auto* l = ElementAs<CLayerTileElement>(e)) {
        s->Add("visible", l->m_visible, 0);
        s->AddRef("sprite_index", Ref(kSpriteRef, l->m_spriteIndex), 0);
        s->Add("x", double(l->m_x), 0);
        s->Add("y", double(l->m_y), 0);
        s->Add("width", double(l->m_width), 0);
        s->Add("height", double(l->m_height), 0);
        s->Add("image_xscale", double(l->m_xscale), 0);
        s->Add("image_yscale", double(l->m_yscale), 0);
        s->Add("image_angle", double(l->m_aux), 0);
        s->Add("image_blend", double(l->m_blend), 0);
        s->Add("image_alpha", Whole(l->m_alpha), 0);
        // The corner of the rectangle cut from the sprite; "x" and "y" above are where the tile is
        // placed in the room.
        s->Add("xo", double(l->m_left), 0);
        s->Add("yo", double(l->m_top), 0);
    } else if (auto* q2 = ElementAs<CLayerSequenceElement>(e)) {
        s->AddRef("seq_id", Ref(kSequenceRef, q2->m_sequenceIndex), 0);
        s->Add("image_speed", double(q2->m_playbackSpeed), 0);
        s->Add("speedType", double(q2->m_speedType), 0);
        s->Add("image_xscale", double(q2->m_xscale), 0);
        s->Add("image_yscale", double(q2->m_yscale), 0);
        s->Add("image_angle", double(q2->m_angle), 0);
        s->Add("image_blend", double(q2->m_blend), 0);
        // Alpha, position and head position pass through Whole, which drops the fraction towards
        // zero: x 10.75 is answered as 10, and -2.5 as -2.
        s->Add("image_alpha", Whole(q2->m_alpha), 0);
        s->Add("x", Whole(q2->m_x), 0);
        s->Add("y", Whole(q2->m_y), 0);
        s->Add("head_position", Whole(q2->m_headPosition), 0);
    } else if (auto* x = ElementAs<CLayerTextElement>(e)) {
        s->Add("x", double(x->m_x), 0);
        s->Add("y", double(x->m_y), 0);
        s->AddRef("font_index", Ref(kFontRef, x->m_fontIndex), 0);
        s->Add("xscale", double(x->m_xscale), 0);
        s->Add("yscale", double(x->m_yscale), 0);
        s->Add("angle", double(x->m_angle), 0);
        s->Add("blend", double(x->m_blend), 0);
        s->Add("alpha", double(x->m_alpha), 0);
        s->Add("xorigin", double(x->m_xorigin), 0);
        s->Add("yorigin", double(x->m_yorigin), 0);
        s->Add("origin", double(x->m_origin), 0);
        // Null text becomes an empty string, as in layer_text_get_text.
        s->Add("text", x->m_text ? x->m_text : "", 0);
        s->Add("h_align", double(x->m_halign), 0);
        s->Add("v_align", double(x->m_valign), 0);
        s->Add("char_spacing", double(x->m_charSpacing), 0);
        s->Add("line_spacing", double(x->m_lineSpacing), 0);
        s->Add("paragraph_spacing", double(x->m_paragraphSpacing), 0);
        s->Add("frame_width", double(x->m_frameWidth), 0);
        s->Add("frame_height", double(x->m_frameHeight), 0);
        s->Add("wrap", x->m_wrap, 0);
        s->Add("wrap_mode", double(x->m_wrapMode), 0);
    }
}

void LayerStruct(CLayer* layer, bool elements, bool tileData, RValue& out)
{
    QXObjectBase* s = JS_NewPlainStruct(&out);
    s->Add("id", double(layer->m_id), 0);
    s->Add("name", layer->m_name ? layer->m_name : "", 0);
    s->Add("depth", double(layer->m_depth), 0);
    s->Add("xoffset", double(layer->m_xOffset), 0);
    s->Add("yoffset", double(layer->m_yOffset), 0);
    s->Add("hspeed", double(layer->m_hSpeed), 0);
    s->Add("vspeed", double(layer->m_vSpeed), 0);
    s->Add("visible", layer->m_visible, 0);
    // The scripts and the effect are reduced to method indices, so the struct holds plain numbers
    // and no reference to the methods themselves.
    s->Add("beginScript", MethodIndex(layer->m_beginScript), 0);
    s->Add("endScript", MethodIndex(layer->m_endScript), 0);
    s->Add("effect", MethodIndex(layer->m_effect), 0);
    s->Add("effectEnabled", layer->m_effectEnabled, 0);
    s->Add("effectToBeEnabled", layer->m_effectToBeEnabled, 0);
    s->AddRef("shaderID", Ref(kShaderRef, layer->m_shaderID), 0);
    // The "effectInfo" member exists only for a layer with effect data, so readers must test for
    // it before going deeper.
    if (const CLayerEffectInfo* fx = layer->m_effectInfo) {
        RValue info;
        QXObjectBase* i = JS_NewPlainStruct(&info);
        i->Add("name", fx->m_effectType ? fx->m_effectType : "", 0);
        i->Add("singleLayerOnly", fx->m_affectsSingleLayer, 0);
        // The count is trusted only when the parameter block is there; without one the array is
        // empty.
        AddArray(i, "effectParams", fx->m_params ? fx->m_numParams : 0,
                 [&](int64_t p, RValue& item) { EffectParamValues(fx->m_params[p], item); });
        // As in AddArray, the layer struct keeps the nested one, so the local reference is
        // released after it has been added.
        s->Add("effectInfo", info, 0);
        RELEASE_RValue(&info);
    }
    // Without the flag the "elements" member is missing, and the tile data flag then has no
    // effect, since ElementStruct is not reached.
    if (!elements) return;
    // AddArray asks for elements by index and from the end, which a linked list cannot answer
    // cheaply. Collecting the pointers first also gives the count, and the array keeps the order
    // of the list.
    std::vector<CLayerElementBase*> list;
    for (CLayerElementBase* e = layer->m_elements.m_pFirst; e; e = e->m_next) list.push_back(e);
    AddArray(s, "elements", int64_t(list.size()),
             [&](int64_t i, RValue& item) { ElementStruct(list[size_t(i)], tileData, item); });
}

} // namespace

void F_RoomGetInfo(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The room is checked against the room table even when the running room is wanted, since the
    // live choice below goes by this index too.
    const int32_t index = QXGetAssetRef(args, 0, REF_ROOM, Room_Number(), AssetArgMode::Checked);
    const bool views = Flag(argc, args, 1, true);
    const bool instances = Flag(argc, args, 2, true);
    const bool layers = Flag(argc, args, 3, true);
    const bool elements = Flag(argc, args, 4, true);
    const bool tileData = Flag(argc, args, 5, true);
    // The one flag that defaults to false: a call with just a room describes the room table's
    // template in full.
    const bool live = Flag(argc, args, 6, false);

    CRoom* room = nullptr;
    // With the live flag the running room is taken if the index is its own, then a kept copy if
    // there is one, and otherwise the template. A live request for a room that was not kept thus
    // still gets an answer, describing the room as stored.
    if (live && index == g_CurrentRoomIndex && g_RunningRoom) room = g_RunningRoom;
    else if (live && Room_Exists(index) && RunningRoomCopy(index)) room = RunningRoomCopy(index);
    else room = Room_Data(index);
    // Without a room no struct is made, and the result is left as it was on entry.
    if (!room) return;

    QXObjectBase* s = JS_NewPlainStruct(&result);
    s->Add("width", double(room->m_width), 0);
    s->Add("height", double(room->m_height), 0);
    s->Add("persistent", room->m_persistent, 0);
    s->Add("creationCode", CodeNumber(room->m_creationCode), 0);
    s->Add("physicsWorld", room->m_physicsWorld, 0);
    s->Add("physicsGravityX", double(room->m_physicsGravityX), 0);
    s->Add("physicsGravityY", double(room->m_physicsGravityY), 0);
    s->Add("physicsPixToMeters", double(room->m_physicsPixToMeters), 0);
    s->Add("enableViews", room->m_enableViews, 0);
    s->Add("clearViewportBackground", room->m_clearViewportBackground, 0);
    if (views) {
        // The array has kRoomViewCount entries for every room. A view the room does not have is
        // described from a default CRoomView, so an index in the array is the index of the view.
        AddArray(s, "views", kRoomViewCount, [&](int64_t v, RValue& item) {
            const CRoomView defaults;
            ViewStruct(room->m_views[v] ? *room->m_views[v] : defaults, item);
        });
    }
    // The two flags for elements and tile data work only inside this part; with layers turned off
    // they change nothing.
    if (layers) {
        std::vector<CLayer*> list;
        for (CLayer* layer = room->m_layers.m_pFirst; layer; layer = layer->m_next) list.push_back(layer);
        AddArray(s, "layers", int64_t(list.size()),
                 [&](int64_t i, RValue& item) { LayerStruct(list[size_t(i)], elements, tileData, item); });
    }
    if (instances) {
        std::vector<const QXRoomInstance*> records;
        // A room without a record list gets an empty array. Null records are skipped, so positions
        // can shift: if the middle one of three is null, the third record is answered at index 1.
        if (const QXRoomInstanceList* list = room->m_instanceRecords)
            for (int64_t i = 0; i < list->m_count; ++i)
                if (list->m_records[i]) records.push_back(list->m_records[i]);
        AddArray(s, "instances", int64_t(records.size()),
                 [&](int64_t i, RValue& item) { InstanceStruct(*records[size_t(i)], item); });
    }
}
