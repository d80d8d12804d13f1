// Building a template room's layers and elements from the layer records of
// the ROOM chunk, and unpacking tilemap cells.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/ByteOrder.h"
#include "core/ChunkWalker.h"
#include "core/Console.h"
#include "core/MemoryManager.h"
#include "core/RValue.h"
#include "core/WadView.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "vm/ArgumentReaders.h"
#include "vm/StringResult.h"

namespace {

// Sizes in bytes of the fixed records. The range checks use them before a record's fields are
// read, so a reader that takes a field past the end of its record needs a larger size here.
constexpr uint32_t kLayerRecordSize = 48;
constexpr uint32_t kEffectPropertySize = 12;
constexpr uint32_t kBackgroundDataSize = 40;
constexpr uint32_t kAssetListsSize = 20;
constexpr uint32_t kTilemapHeaderSize = 12;

// Selects in ReadLayer how the data behind a layer record is read. A kind not listed, such as 5,
// gives a layer without elements and is no error.
enum LayerRecordKind : int32_t {
    kRecordBackground = 1,
    kRecordInstances = 2,
    kRecordAssets = 3,
    kRecordTiles = 4,
    kRecordEffect = 6,
};

// Copies the bytes instead of casting the pointer, since nothing here checks the alignment of a
// record. The caller must already have checked that the four bytes lie in the file.
float F32(const WadView& wad, uint32_t offset)
{
    float f;
    memcpy(&f, wad.At(offset), 4);
    return f;
}

// The signed view of a word: 0xFFFFFFFF becomes -1. The tests of counts, sizes and the tileset
// rely on it to catch negative values before they are used.
int32_t S32(const WadView& wad, uint32_t offset) { return static_cast<int32_t>(wad.U32(offset)); }

// The low 24 bits are the blend colour and the top byte is the alpha, scaled to 0..1: 0x80FF0000
// gives blend 0xFF0000 and alpha 128 / 255, about 0.502.
void SplitColour(uint32_t colour, int32_t& blend, float& alpha)
{
    blend = static_cast<int32_t>(colour & 0xFFFFFF);
    alpha = float(colour >> 24) / 255.0f;
}

// A text field of a record: null for offset 0; false when the text does not
// end inside the file.
bool ReadText(const WadView& wad, uint32_t offset, const char*& text)
{
    text = nullptr;
    if (offset == 0) return true;
    text = wad.Text(offset);
    return text != nullptr;
}

// One property record with its texts looked up. The name's offset is kept beside the text because
// ReadEffectInfo groups neighbouring properties by comparing offsets, not characters.
struct EffectProperty {
    int32_t kind;
    uint32_t nameOffset;
    const char* name;
    const char* value;
};

// Properties whose value is an image file name are not parameters.
bool PropertyCounts(const EffectProperty& p)
{
    // The search is case-sensitive and looks anywhere in the text: grain.png is left out,
    // grain.PNG counts. A property without a value text does not count either.
    return p.value && !strstr(p.value, ".png") && !strstr(p.value, ".jpg");
}

// A text value read as a number raises a script error when it is none: the
// value is released on the way out too.
struct EffectTextValue {
    explicit EffectTextValue(const char* text)
    {
        value.kind = VALUE_UNDEFINED;
        QXCreateString(&value, text);
    }
    ~EffectTextValue() { RELEASE_RValue(&value); }
    EffectTextValue(const EffectTextValue&) = delete;
    EffectTextValue& operator=(const EffectTextValue&) = delete;
    RValue value;
};

// Wraps the text in a script string so that the runner's own conversion reads the number; the 0
// picks the first and only value.
float NumberFromText(const char* text)
{
    EffectTextValue value(text);
    return QXGetFloat(&value.value, 0);
}

// "#" followed by hexadecimal digits: four floats, the lowest byte first.
void ColourFromText(const char* text, float* out)
{
    // A text without the leading # leaves the four floats as they are.
    if (text[0] != '#') return;
    char buffer[64];
    snprintf(buffer, sizeof buffer, "0x%s", text + 1);
    EffectTextValue value(buffer);
    const uint32_t word = QXGetUint32(&value.value, 0);
    // For #FF804020 the word is 0xFF804020 and the floats are 32, 64, 128 and 255 divided by 255,
    // about 0.125, 0.251, 0.502 and 1.0.
    for (int i = 0; i < 4; ++i) out[i] = float((word >> (8 * i)) & 0xFF) / 255.0f;
}

// Works in two passes: the first reads the properties and counts the parameters, the second builds
// them, joining a run of properties with the same name into one parameter. Both must split the
// runs by the same test, because the count of the first pass is the size of the array the second
// one fills.
bool ReadEffectInfo(const WadView& wad, CLayer* layer, const char* type, uint32_t propertiesAt, int32_t count)
{
    // Owned here until the description is complete: a property text that is
    // no number raises a script error out of the reading below.
    std::unique_ptr<EffectProperty[]> properties(count > 0 ? new EffectProperty[size_t(count)] : nullptr);
    int32_t numParams = 0;
    uint32_t previousName = 0;
    bool any = false;
    bool ok = true;
    for (int32_t i = 0; i < count && ok; ++i) {
        const uint32_t at = propertiesAt + uint32_t(i) * kEffectPropertySize;
        EffectProperty& p = properties[i];
        p.kind = S32(wad, at);
        p.nameOffset = wad.U32(at + 4);
        ok = ReadText(wad, p.nameOffset, p.name) && ReadText(wad, wad.U32(at + 8), p.value);
        // A property that does not count leaves previousName alone and so does not break a run: A,
        // an image property B, A make one parameter, while A, B, A with all three counted make
        // three.
        if (!ok || !PropertyCounts(p)) continue;
        // One parameter per run of counted properties of the same name, so
        // the parameters always hold every property that is filled in.
        if (!any || p.nameOffset != previousName) ++numParams;
        any = true;
        previousName = p.nameOffset;
    }
    if (!ok) {
        return ChunkLoadRefused("Layer %d: an effect property names a text outside the game file", layer->m_id);
    }

    auto info = std::make_unique<CLayerEffectInfo>();
    info->m_effectType = QXStrDup(type);
    info->m_numParams = numParams;
    info->m_params = numParams > 0 ? new CLayerEffectParam[size_t(numParams)] : nullptr;
    int32_t current = -1;
    int32_t valuesPerProperty = 1;
    int32_t valueSize = 4;
    int32_t kind = 0;
    for (int32_t i = 0; i < count; ++i) {
        const EffectProperty& p = properties[i];
        if (!PropertyCounts(p)) continue;
        // The test for current below 0 forces the first parameter, since previousName still holds
        // the last name of the first pass and could equal the first name here.
        if (current < 0 || p.nameOffset != previousName) {
            CLayerEffectParam& param = info->m_params[++current];
            param.m_name = p.name ? QXStrDup(p.name) : nullptr;
            kind = p.kind;
            // Kind 0 is one float, kind 1 a colour of four floats, kind 2 one owned text. Two
            // colour properties in a run give a count of 8, written from index 0 and from index 4.
            valuesPerProperty = kind == 1 ? 4 : 1;
            valueSize = kind == 2 ? int32_t(sizeof(char*)) : 4;
            param.m_type = kind == 2 ? 4 : 1;
        }
        previousName = p.nameOffset;
        CLayerEffectParam& param = info->m_params[current];
        // Taken before the count grows, so it is the index of the first new value.
        const int32_t first = param.m_count;
        param.m_count += valuesPerProperty;
        param.m_values = MemoryManager::ReAlloc(param.m_values, uint64_t(param.m_count) * uint64_t(valueSize),
                                                __FILE__, __LINE__, true);
        // Values follow the parameter's kind, whatever later properties say.
        if (kind == 0) {
            static_cast<float*>(param.m_values)[first] = NumberFromText(p.value);
        } else if (kind == 1) {
            ColourFromText(p.value, static_cast<float*>(param.m_values) + first);
        } else if (kind == 2) {
            static_cast<char**>(param.m_values)[first] = QXStrDup(p.value);
        }
    }
    info->m_affectsSingleLayer = true;
    // From here on the layer owns the description, and Layer_Destroy deletes it.
    layer->m_effectInfo = info.release();
    return true;
}

// Checks that the packets for `cells` cells lie inside the file.
bool TileRunsFit(const WadView& wad, uint32_t offset, int64_t cells)
{
    uint64_t at = offset;
    while (cells > 0) {
        if (!wad.Has(at, 1)) return false;
        const uint8_t header = *wad.At(uint32_t(at));
        // With the top bit set, one word stands for (header & 0x7F) + 1 equal cells; otherwise the
        // header is the number of words that follow, one a cell. So 0x83 is 4 cells in 5 bytes and
        // 0x03 is 3 cells in 13 bytes.
        const uint64_t words = (header & 0x80) ? 1 : header;
        const int64_t produced = (header & 0x80) ? (header & 0x7F) + 1 : header;
        if (!wad.Has(at + 1, words * 4)) return false;
        // A header of 0 gives no cells but still moves on by one byte, so the loop ends at the
        // latest at the end of the file.
        at += 1 + words * 4;
        cells -= produced;
    }
    return true;
}

// Takes the next id from the manager's counter and puts the element into the layer. The readers
// call it last, when the element's fields are filled in.
template <typename T>
void AddRead(CRoom* room, CLayer* layer, T* element)
{
    element->m_id = CLayerManager::m_CurrentElementID++;
    CLayerManager::AddElementToLayer(room, layer, element, false);
}

// The ten words of the record are checked as a whole before anything is allocated. The record has
// no name of its own, so the element shares the layer's.
bool ReadBackground(const WadView& wad, CRoom* room, CLayer* layer, uint32_t at)
{
    if (!wad.Has(at, kBackgroundDataSize))
        return ChunkLoadRefused("Layer %d: its background data lies outside the game file", layer->m_id);
    auto* data = new CLayerBackgroundData();
    data->m_visible = wad.U32(at) != 0;
    data->m_foreground = wad.U32(at + 4) != 0;
    data->m_spriteIndex = S32(wad, at + 8);
    data->m_htiled = wad.U32(at + 12) != 0;
    data->m_vtiled = wad.U32(at + 16) != 0;
    data->m_stretch = wad.U32(at + 20) != 0;
    SplitColour(wad.U32(at + 24), data->m_blend, data->m_alpha);
    data->m_imageIndex = F32(wad, at + 28);
    data->m_imageSpeed = F32(wad, at + 32);
    data->m_speedType = S32(wad, at + 36);
    CLayerBackgroundElement* element = CLayerManager::GetNewBackgroundElement();
    element->m_pBackground = data;
    element->m_name = layer->m_name;
    AddRead(room, layer, element);
    return true;
}

// The list is a count followed by that many ids. Only the id is stored in the element; no instance
// is made or looked up here. A count below 1 is an empty list, not an error.
bool ReadInstances(const WadView& wad, CRoom* room, CLayer* layer, uint32_t at)
{
    if (!wad.Has(at, 4)) return ChunkLoadRefused("Layer %d: its instance list lies outside the game file", layer->m_id);
    const int32_t count = S32(wad, at);
    if (count < 1) return true;
    // Calculated in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits and pass the
    // check.
    if (!wad.Has(uint64_t(at) + 4, uint64_t(count) * 4))
        return ChunkLoadRefused("Layer %d: its instance list claims %d ids beyond the end of the game file",
                               layer->m_id, count);
    for (int32_t i = 0; i < count; ++i) {
        CLayerInstanceElement* element = CLayerManager::GetNewInstanceElement();
        element->m_instanceID = S32(wad, at + 4 + 4 * uint32_t(i));
        AddRead(room, layer, element);
    }
    return true;
}

// Has no text that could be refused, so the result is true in every case; the bool is there to fit
// ElementReader. The words at 28 and 32 are passed over.
bool ReadLegacyTile(const WadView& wad, CRoom* room, CLayer* layer, uint32_t r)
{
    CLayerTileElement* e = CLayerManager::GetNewTileElement();
    e->m_x = float(S32(wad, r));
    e->m_y = float(S32(wad, r + 4));
    e->m_spriteIndex = S32(wad, r + 8);
    e->m_left = S32(wad, r + 12);
    e->m_top = S32(wad, r + 16);
    e->m_width = S32(wad, r + 20);
    e->m_height = S32(wad, r + 24);
    e->m_xscale = F32(wad, r + 36);
    e->m_yscale = F32(wad, r + 40);
    SplitColour(wad.U32(r + 44), e->m_blend, e->m_alpha);
    e->m_aux = 0;
    e->m_visible = true;
    AddRead(room, layer, e);
    return true;
}

// The name is checked before an element is taken from the manager, so a refusal leaves no element
// without a layer. The other readers with texts keep the same order.
bool ReadSprite(const WadView& wad, CRoom* room, CLayer* layer, uint32_t r)
{
    const char* name;
    if (!ReadText(wad, wad.U32(r), name)) return false;
    CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_name = name;
    e->m_spriteIndex = S32(wad, r + 4);
    e->m_x = float(S32(wad, r + 8));
    e->m_y = float(S32(wad, r + 12));
    e->m_xscale = F32(wad, r + 16);
    e->m_yscale = F32(wad, r + 20);
    SplitColour(wad.U32(r + 24), e->m_blend, e->m_alpha);
    e->m_imageSpeed = F32(wad, r + 28);
    e->m_speedType = S32(wad, r + 32);
    e->m_imageIndex = F32(wad, r + 36);
    // The sequence position starts at the same frame as the image index.
    e->m_sequencePos = e->m_imageIndex;
    e->m_angle = F32(wad, r + 40);
    AddRead(room, layer, e);
    return true;
}

// Follows the sprite record's layout, but the word at 4 is a sequence index, and those at 28 and
// 36 are the playback speed and head position.
bool ReadSequence(const WadView& wad, CRoom* room, CLayer* layer, uint32_t r)
{
    const char* name;
    if (!ReadText(wad, wad.U32(r), name)) return false;
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_name = name;
    e->m_sequenceIndex = S32(wad, r + 4);
    e->m_x = float(S32(wad, r + 8));
    e->m_y = float(S32(wad, r + 12));
    e->m_xscale = F32(wad, r + 16);
    e->m_yscale = F32(wad, r + 20);
    SplitColour(wad.U32(r + 24), e->m_blend, e->m_alpha);
    e->m_playbackSpeed = F32(wad, r + 28);
    e->m_speedType = S32(wad, r + 32);
    e->m_headPosition = F32(wad, r + 36);
    e->m_angle = F32(wad, r + 40);
    AddRead(room, layer, e);
    return true;
}

// Two numbers come before the position, a system id and a system index, so the fields from x to
// the colour lie four bytes later than in a sprite record.
bool ReadParticleSystem(const WadView& wad, CRoom* room, CLayer* layer, uint32_t r)
{
    const char* name;
    if (!ReadText(wad, wad.U32(r), name)) return false;
    CLayerParticleElement* e = CLayerManager::GetNewParticleElement();
    e->m_name = name;
    e->m_systemID = S32(wad, r + 4);
    e->m_systemIndex = S32(wad, r + 8);
    e->m_x = float(S32(wad, r + 12));
    e->m_y = float(S32(wad, r + 16));
    e->m_xscale = F32(wad, r + 20);
    e->m_yscale = F32(wad, r + 24);
    SplitColour(wad.U32(r + 28), e->m_blend, e->m_alpha);
    e->m_angle = F32(wad, r + 32);
    AddRead(room, layer, e);
    return true;
}

// Has two texts, the name at 0 and the text itself at 40. Both must be readable before the element
// is made.
bool ReadTextElement(const WadView& wad, CRoom* room, CLayer* layer, uint32_t r)
{
    const char* name;
    const char* text;
    if (!ReadText(wad, wad.U32(r), name) || !ReadText(wad, wad.U32(r + 40), text)) return false;
    CLayerTextElement* e = CLayerManager::GetNewTextElement();
    e->m_name = name;
    e->m_x = float(S32(wad, r + 4));
    e->m_y = float(S32(wad, r + 8));
    e->m_fontIndex = S32(wad, r + 12);
    e->m_xscale = F32(wad, r + 16);
    e->m_yscale = F32(wad, r + 20);
    e->m_angle = F32(wad, r + 24);
    SplitColour(wad.U32(r + 28), e->m_blend, e->m_alpha);
    e->m_xorigin = F32(wad, r + 32);
    e->m_yorigin = F32(wad, r + 36);
    e->m_text = text;
    // Four separate bytes share the word at 44. Reading them one by one keeps the result
    // independent of byte order.
    const uint8_t* alignment = wad.At(r + 44);
    e->m_halign = alignment[0];
    e->m_valign = alignment[1];
    e->m_alignExtra[0] = alignment[2];
    e->m_alignExtra[1] = alignment[3];
    e->m_charSpacing = F32(wad, r + 48);
    e->m_lineSpacing = F32(wad, r + 52);
    e->m_paragraphSpacing = F32(wad, r + 56);
    e->m_frameWidth = F32(wad, r + 60);
    e->m_frameHeight = F32(wad, r + 64);
    e->m_wrap = wad.U32(r + 68) != 0;
    e->m_wrapMode = S32(wad, r + 72);
    e->m_origin = S32(wad, r + 76);
    AddRead(room, layer, e);
    return true;
}

using ElementReader = bool (*)(const WadView&, CRoom*, CLayer*, uint32_t);

// ReadAssets checks recordSize bytes before it calls read, so the size must cover the reader's
// last field: the text reader ends with the word at 76, hence 80, and the particle reader with the
// word at 32, hence 36.
struct AssetList {
    const char* what;
    uint32_t recordSize;
    ElementReader read;
};

// In reading order: legacy tiles, sprites, sequences, particle systems, texts.
const AssetList kAssetLists[5] = {
    {"legacy tile", 48, ReadLegacyTile}, {"sprite", 44, ReadSprite},   {"sequence", 44, ReadSequence},
    {"particle system", 36, ReadParticleSystem}, {"text", 80, ReadTextElement},
};

// The data starts with five offsets, matched by position to kAssetLists, so the order of that
// table must not change. An offset of 0 means there is no such list. Elements added before a
// refusal stay in the layer.
bool ReadAssets(const WadView& wad, CRoom* room, CLayer* layer, uint32_t at)
{
    if (!wad.Has(at, kAssetListsSize))
        return ChunkLoadRefused("Layer %d: its asset lists lie outside the game file", layer->m_id);
    for (int list = 0; list < 5; ++list) {
        const AssetList& kind = kAssetLists[list];
        const uint32_t listAt = wad.U32(at + 4 * uint32_t(list));
        if (listAt == 0) continue;
        if (!wad.Has(listAt, 4))
            return ChunkLoadRefused("Layer %d: its %s list lies outside the game file", layer->m_id, kind.what);
        const int32_t count = S32(wad, listAt);
        if (count < 1) continue;
        if (!wad.Has(uint64_t(listAt) + 4, uint64_t(count) * 4))
            return ChunkLoadRefused("Layer %d: its %s list claims %d entries beyond the end of the game file",
                                   layer->m_id, kind.what, count);
        for (int32_t i = 0; i < count; ++i) {
            const uint32_t record = wad.U32(listAt + 4 + 4 * uint32_t(i));
            if (record == 0) continue;   // no record in this entry
            // The range test must come first, as the readers do not check the record themselves. A
            // false from a reader means a text that does not end inside the file, and it gets the
            // same message.
            if (!wad.Has(record, kind.recordSize) || !kind.read(wad, room, layer, record))
                return ChunkLoadRefused("Layer %d: %s %d lies outside the game file", layer->m_id, kind.what, i);
        }
    }
    return true;
}

bool ReadTilemap(const WadView& wad, CRoom* room, CLayer* layer, uint32_t at)
{
    if (!wad.Has(at, kTilemapHeaderSize))
        return ChunkLoadRefused("Layer %d: its tilemap lies outside the game file", layer->m_id);
    const int32_t tileset = S32(wad, at);
    // A layer without a tileset is accepted and gets no element; its size and cells are not looked
    // at.
    if (tileset < 0) return true;
    const int32_t width = S32(wad, at + 4);
    const int32_t height = S32(wad, at + 8);
    // Multiplied in 64 bits, since 70000 x 70000 is 4900000000 and does not fit in 32. Negative
    // sides are refused by themselves below, because two of them would give a positive product.
    const int64_t cells = int64_t(width) * height;
    if (width < 0 || height < 0 || cells > INT32_MAX)
        return ChunkLoadRefused("Layer %d: its tilemap has an impossible size %d x %d", layer->m_id, width, height);
    if (!TileRunsFit(wad, at + kTilemapHeaderSize, cells))
        return ChunkLoadRefused("Layer %d: the cells of its %d x %d tilemap run past the end of the game file",
                               layer->m_id, width, height);
    CLayerTilemapElement* e = CLayerManager::GetNewTilemapElement();
    e->m_tilesetIndex = tileset;
    e->m_width = width;
    e->m_height = height;
    // Still the packed form inside the game file. DecodeTilemapCells has to replace the pointer
    // before cells can be found by their position.
    e->m_pCells = reinterpret_cast<uint32_t*>(wad.At(at + kTilemapHeaderSize));
    e->m_name = layer->m_name;
    e->m_x = e->m_y = 0;
    e->m_frame = 0;
    e->m_mask = 0x7FFFFFFF;
    AddRead(room, layer, e);
    return true;
}

// Checks the record, its name, its property list and its effect type before taking a layer from
// the manager, so these refusals leave nothing in the room. Their messages take the id straight
// from the record, as there is no layer yet.
bool ReadLayer(const WadView& wad, CRoom* room, uint32_t at)
{
    if (!wad.Has(at, kLayerRecordSize)) return ChunkLoadRefused("A layer record at offset %u lies outside the game file", at);
    const char* name;
    if (!ReadText(wad, wad.U32(at), name))
        return ChunkLoadRefused("A layer record at offset %u names a text outside the game file", at);
    const int32_t propertyCount = S32(wad, at + 44);
    if (propertyCount < 0 || !wad.Has(uint64_t(at) + kLayerRecordSize, uint64_t(propertyCount) * kEffectPropertySize))
        return ChunkLoadRefused("Layer %d: its %d effect properties run past the end of the game file",
                               S32(wad, at + 4), propertyCount);
    const char* effectType = nullptr;
    if (!ReadText(wad, wad.U32(at + 40), effectType))
        return ChunkLoadRefused("Layer %d: its effect type lies outside the game file", S32(wad, at + 4));

    CLayer* layer = CLayerManager::GetNewLayer();
    // The name is not copied. Layer_Destroy recognises a name inside the game file and does not
    // free it.
    layer->m_name = name;
    layer->m_id = S32(wad, at + 4);
    const int32_t kind = S32(wad, at + 8);
    layer->m_depth = S32(wad, at + 12);
    layer->m_xOffset = F32(wad, at + 16);
    layer->m_yOffset = F32(wad, at + 20);
    layer->m_hSpeed = F32(wad, at + 24);
    layer->m_vSpeed = F32(wad, at + 28);
    layer->m_visible = wad.U32(at + 32) != 0;
    layer->m_effectEnabled = layer->m_effectToBeEnabled = wad.U32(at + 36) != 0;
    // In the room before its elements, so a refused element leaves nothing
    // that the room's clearing would miss.
    CLayerManager::InsertLayerIntoActiveList(room, layer);
    // Only ever raised here: after layers with ids 7 and 3 the watermark is at least 7.
    if (layer->m_id > CLayerManager::m_LayerIDWatermark) CLayerManager::m_LayerIDWatermark = layer->m_id;

    if (effectType && !ReadEffectInfo(wad, layer, effectType, at + kLayerRecordSize, propertyCount)) return false;
    // The layer's data follows its properties, which are stepped over even when there is no effect
    // type. With two properties it starts at + 48 + 24, that is at + 72.
    const uint32_t data = at + kLayerRecordSize + uint32_t(propertyCount) * kEffectPropertySize;
    switch (kind) {
    case kRecordBackground: return ReadBackground(wad, room, layer, data);
    case kRecordInstances: return ReadInstances(wad, room, layer, data);
    case kRecordAssets: return ReadAssets(wad, room, layer, data);
    case kRecordTiles: return ReadTilemap(wad, room, layer, data);
    case kRecordEffect:
        // Turns round the value ReadEffectInfo has set. A record without an effect type has no
        // description, and its layer is kept as it is.
        if (layer->m_effectInfo) layer->m_effectInfo->m_affectsSingleLayer = false;
        return true;
    default: return true;
    }
}

} // namespace

// The list is a count followed by that many record offsets. A null room, a null list or a count
// below 1 means there is nothing to build and gives true. The first refused layer ends the
// building with false, and the layers built before it stay in the room.
bool CLayerManager::BuildRoomLayers(CRoom* room, const uint8_t* layerList)
{
    if (!room || !layerList) return true;
    // The manager must be set up before ReadLayer asks it for layers and elements.
    if (!m_bInitialised) Init();
    const WadView wad;
    const uint32_t at = wad.OffsetOf(layerList);
    if (!wad.Has(at, 4)) return ChunkLoadRefused("The layer list at offset %u lies outside the game file", at);
    const int32_t count = static_cast<int32_t>(wad.U32(at));
    if (count < 1) return true;
    if (!wad.Has(uint64_t(at) + 4, uint64_t(count) * 4))
        return ChunkLoadRefused("The layer list at offset %u claims %d layers beyond the end of the game file", at,
                               count);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t record = wad.U32(at + 4 + 4 * uint32_t(i));
        if (record == 0) continue;   // an empty entry
        if (!ReadLayer(wad, room, record)) return false;
    }
    return true;
}

// Writes at most total cells and returns how many are still open: 0 when the packets match the
// map, above 0 when the file ended too early, below 0 when the last packet held more cells than
// were left. The packets have the form that TileRunsFit checks.
int64_t UnpackTilemapCells(const uint32_t* packed, int64_t total, uint32_t* out)
{
    const WadView wad;
    uint64_t at = wad.OffsetOf(packed);
    int64_t remaining = total;
    int64_t written = 0;
    while (remaining > 0 && wad.Has(at, 1)) {
        const uint8_t header = *wad.At(uint32_t(at));
        const bool run = (header & 0x80) != 0;
        const int64_t n = run ? (header & 0x7F) + 1 : header;
        const uint64_t words = run ? 1 : uint64_t(n);
        if (!wad.Has(at + 1, words * 4)) break;   // the rest of the map stays empty
        const uint8_t* source = wad.At(uint32_t(at + 1));
        // Cuts the last packet to the space left in out, while remaining drops by the packet's
        // full count: with 3 cells left and a run of 5, three are written and -2 is returned.
        const int64_t take = n < remaining ? n : remaining;
        // A run reads the same word for each cell; otherwise the source moves on four bytes a
        // cell.
        for (int64_t i = 0; i < take; ++i) out[written + i] = ReadU32(source + (run ? 0 : 4 * i));
        written += take;
        remaining -= n;
        at += 1 + words * 4;
    }
    return remaining;
}

// Replaces the packed cells in the game file by an allocated array. Unpacked cells no longer lie
// in the file, so a second call returns without doing anything.
void DecodeTilemapCells(CLayerTilemapElement* element)
{
    if (!element || !element->m_pCells || !MemoryInWad(element->m_pCells)) return;
    const int64_t total = int64_t(element->m_width) * element->m_height;
    // Room for at least one cell is requested, so an empty map does not ask for 0 bytes.
    uint32_t* cells = static_cast<uint32_t*>(
        MemoryManager::Alloc(uint64_t(total > 0 ? total : 1) * 4, __FILE__, __LINE__, true));
    const int64_t remaining = UnpackTilemapCells(element->m_pCells, total, cells);
    if (remaining < 0) {
        // With 10 cells expected and -3 remaining, the packets described 13, and the last number
        // printed is -3. The surplus was not written, so the cells are still used.
        const int64_t described = total - remaining;
        DebugConsoleOutput("size mismatch got %d expected %d - sz=%d\n", int(described), int(total),
                           int(total - described));
    }
    element->m_pCells = cells;
}
