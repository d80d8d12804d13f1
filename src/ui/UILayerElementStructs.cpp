// The struct form of UI-layer elements: the reader of one "layerElements"
// entry (every key it does not take is an error) and each element's
// writer, whose struct the reader takes back unchanged.
#include <cmath>
#include <cstring>
#include <string>

#include "core/Error.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "object/ObjectTable.h"
#include "sequence/SequenceManager.h"
#include "sprite/FontTable.h"
#include "sprite/SpriteTable.h"
#include "ui/FlexPanelKeys.h"
#include "ui/UILayerContainer.h"
#include "ui/UILayerElement.h"
#include "vm/ArgumentReaders.h"
#include "vm/Code.h"
#include "vm/StructRuntime.h"

namespace qb::uilayer {

namespace {

// The category sits in the top byte of the word and the asset kind in the bits below it, so kind 6
// gives the category byte followed by 0x000006. The reader passes these words to QXGetRef and the
// writers pass the same ones to SetRef, which keeps both directions in step.
constexpr uint32_t AssetRef(uint32_t kind) { return uint32_t(REFCAT_ASSET) << 24 | kind; }
constexpr uint32_t kObjectRef = AssetRef(0);
constexpr uint32_t kSpriteRef = AssetRef(1);
constexpr uint32_t kFontRef = AssetRef(6);
constexpr uint32_t kSequenceRef = AssetRef(9);
constexpr uint32_t kInstanceRef = 0x4000001;

// These wrappers share one signature, so each can be handed to EntryReader::Asset as its
// RefValidator.
bool ObjectValid(int32_t i) { return Object_Exists(i); }
bool SpriteValid(int32_t i) { return Sprite_Exists(i); }
bool FontValid(int32_t i) { return Font_Exists(i); }
bool SequenceValid(int32_t i) { return Sequence_Exists(i); }

// An instance is an object value too, so the kind has to be looked at as well as the value's type.
// Null stands for anything that is not a plain struct, and both callers turn it into an error of
// their own.
QXObjectBase* StructOfValue(RValue* value)
{
    if (value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
    return value->pObj->m_kind == OBJECT_KIND_INSTANCE ? nullptr : value->pObj;
}

// Reads the keys of one entry, recording each it takes. The first error
// raised ends the reading (ok() turns false).
class EntryReader {
public:
    // The entry is borrowed, not owned, so it must outlive the reader.
    explicit EntryReader(QXObjectBase* entry) : m_entry(entry) {}

    bool ok() const { return m_ok; }
    // Marks a key as known without reading it, whether or not the entry has it. The writers emit
    // "elementId" and "instanceId", which the readers make no use of; without the mark, Unconsumed
    // would refuse a struct that serialise had written.
    void Consume(const char* key) { m_consumed.insert(key); }
    // An unset value counts as an absent key: it is not recorded here, and Unconsumed passes over
    // it too. The method does not look at m_ok, so callers that must stop after an error test it
    // first.
    RValue* Get(const char* key)
    {
        RValue* v = m_entry->FindValue(key);
        if (!v || v->Kind() == VALUE_UNSET) return nullptr;
        m_consumed.insert(key);
        return v;
    }
    // A missing key raises the error and still returns null, so callers have to test the pointer
    // before using it.
    RValue* Required(const char* key)
    {
        RValue* v = Get(key);
        if (!v) Fail("Required key '%s' missing in flexpanel struct", key);
        return v;
    }
    // Once an error has been raised this gives the fallback without touching the entry. Number,
    // Bool and Colour do the same, which lets a Read function run through its whole list of keys
    // and test ok() near its end.
    int32_t Int(const char* key, int32_t fallback)
    {
        RValue* v = m_ok ? Get(key) : nullptr;
        return v ? QXGetInt32(v, 0) : fallback;
    }
    float Number(const char* key, float fallback)
    {
        RValue* v = m_ok ? Get(key) : nullptr;
        return v ? float(QXGetReal(v, 0)) : fallback;
    }
    bool Bool(const char* key, bool fallback)
    {
        RValue* v = m_ok ? Get(key) : nullptr;
        return v ? QXGetBool(v, 0) : fallback;
    }
    // Colours travel as the whole 32-bit word, which may lie past the int32 range.
    uint32_t Colour(const char* key, uint32_t fallback)
    {
        RValue* v = m_ok ? Get(key) : nullptr;
        if (!v) return fallback;
        const double d = QXGetReal(v, 0);
        // The cast goes through int64_t because converting a negative double straight to uint32_t
        // is undefined. Thus -1 and 4294967295 both give 0xFFFFFFFF, while NaN, an infinity or
        // 4294967296 gives the fallback. A fraction is cut off.
        return std::isfinite(d) && d >= -2147483648.0 && d < 4294967296.0 ? uint32_t(int64_t(d)) : fallback;
    }
    // The key has no fallback: a missing one is an error, and -1 comes back both then and when an
    // earlier error has stopped the reading.
    int32_t Asset(const char* key, uint32_t refType, RefValidator valid)
    {
        RValue* v = m_ok ? Required(key) : nullptr;
        if (!v) return -1;
        const int32_t index = QXGetRef(v, 0, refType, valid, false, false);
        // The validator has the last word on the index. Turning m_ok off here directly, not
        // through Fail, ends the reading without adding a message from this class.
        if (!valid(index)) m_ok = false;
        return index;
    }
    // Reads the keys shared by the four element types. An absent "flexAnchor" leaves the struct's
    // own default, the top left corner.
    InstanceFlexProperties Flex()
    {
        InstanceFlexProperties f;
        f.visible = Bool("flexVisible", true);
        if (RValue* v = m_ok ? Get("flexAnchor") : nullptr) {
            const char* name = QXGetString(v, 0);
            // The value -1 marks "no name matched" and must be set before the search, since the
            // default anchor is itself a valid index. "MiddleCentre", for example, ends as 4; an
            // unknown or null name stays at -1 and fails.
            f.anchor = -1;
            for (int32_t i = 0; i < 10 && name; ++i)
                if (std::strcmp(name, kAnchorNames[i]) == 0) f.anchor = i;
            if (f.anchor < 0) Fail("Invalid enum constant '%s' in flexpanel struct", name ? name : "");
        }
        f.stretchWidth = Bool("flexStretchWidth", false);
        f.stretchHeight = Bool("flexStretchHeight", false);
        f.tileHorizontal = Bool("flexTileHorizontal", false);
        f.tileVertical = Bool("flexTileVertical", false);
        f.keepAspect = Bool("flexStretchKeepAspect", false);
        return f;
    }
    // The first key of the entry that nothing took; null when none.
    const char* Unconsumed() const
    {
        // An entry without a variable map has no members, so nothing can be left over.
        if (!m_entry->m_pVars) return nullptr;
        for (auto& member : *m_entry->m_pVars) {
            if (!member.v || member.v->Kind() == VALUE_UNSET) continue;
            const char* name = FLEXPANEL_SlotName(member.k);
            // A slot with no name is skipped, as there would be nothing to report. The answer
            // means something only after the reader for the entry's type has asked for its keys,
            // because a key is recorded only when it is asked for.
            if (name && !m_consumed.count(name)) return name;
        }
        return nullptr;
    }
    template <typename... A>
    void Fail(const char* format, A... args)
    {
        // Only the first error is raised; later ones would mostly be consequences of it.
        if (!m_ok) return;
        m_ok = false;
        QXError(format, args...);
    }

private:
    QXObjectBase* m_entry;
    ConsumedKeys m_consumed;
    bool m_ok = true;
};

// Keys are read in a fixed order, and with several bad ones the earliest in that order is the one
// reported. A null result means that an error has ended the reading.
std::unique_ptr<UILayerElement> ReadInstance(EntryReader& r)
{
    UILayerInstance::CreationParameters p;
    p.flex = r.Flex();
    p.creationOrder = r.Int("elementOrder", 0);
    p.objectIndex = r.Asset("instanceObjectIndex", kObjectRef, ObjectValid);
    r.Consume("instanceId");
    // Get does not test for an earlier error, so ok() is tested here. The key is optional: without
    // it p.instanceVariables is left as CreationParameters sets it up.
    if (RValue* v = r.ok() ? r.Get("instanceVariables") : nullptr) {
        QXObjectBase* given = StructOfValue(v);
        if (!given) {
            r.Fail("%s", "'instanceVariables' in flexpanel element data must be a struct");
        } else {
            // The members go into a new struct, so that a member later added to or replaced in the
            // caller's struct does not reach the element.
            RValue copy;
            p.instanceVariables = JS_NewPlainStruct(&copy);
            p.instanceVariables->AssignVars(given, false);
        }
    }
    r.Consume("elementId");
    p.offsetX = r.Number("instanceOffsetX", 0);
    p.offsetY = r.Number("instanceOffsetY", 0);
    p.scaleX = r.Number("instanceScaleX", 1);
    p.scaleY = r.Number("instanceScaleY", 1);
    p.imageSpeed = r.Number("instanceImageSpeed", 1);
    p.imageIndex = r.Number("instanceImageIndex", 1);
    p.colour = r.Colour("instanceColour", 0);
    p.angle = r.Number("instanceAngle", 0);
    if (!r.ok()) return nullptr;
    return std::make_unique<UILayerInstance>(p);
}

// Serves sprites and sequences, whose keys differ mainly by prefix: "sprite" with "OffsetX" makes
// "spriteOffsetX". The asset and head keys come in whole because they do not follow one pattern.
// The parameters are returned even after an error, so the caller must test ok() before using them.
GraphicParameters ReadGraphic(EntryReader& r, const char* prefix, const char* assetKey, const char* headKey,
                              uint32_t refType, RefValidator valid, int32_t defaultColour)
{
    auto key = [prefix](const char* suffix) { return std::string(prefix) + suffix; };
    GraphicParameters p;
    p.flex = r.Flex();
    p.creationOrder = r.Int("elementOrder", 0);
    p.assetIndex = r.Asset(assetKey, refType, valid);
    p.offsetX = r.Number(key("OffsetX").c_str(), 0);
    p.offsetY = r.Number(key("OffsetY").c_str(), 0);
    p.scaleX = r.Number(key("ScaleX").c_str(), 1);
    p.scaleY = r.Number(key("ScaleY").c_str(), 1);
    // A default of -1, as sprites pass, becomes 0xFFFFFFFF here: white blend at full alpha once
    // the element splits the word.
    p.colour = r.Colour(key("Colour").c_str(), uint32_t(defaultColour));
    p.imageSpeed = r.Number(key("ImageSpeed").c_str(), 1);
    p.speedType = r.Int(key("SpeedType").c_str(), 0);
    p.headOrImage = r.Number(headKey, 0);
    p.angle = r.Number(key("Angle").c_str(), 0);
    r.Consume("elementId");
    return p;
}

std::unique_ptr<UILayerElement> ReadText(EntryReader& r)
{
    UILayerTextItem::CreationParameters p;
    p.flex = r.Flex();
    p.creationOrder = r.Int("elementOrder", 0);
    p.fontIndex = r.Asset("textFontIndex", kFontRef, FontValid);
    p.offsetX = r.Number("textOffsetX", 0);
    p.offsetY = r.Number("textOffsetY", 0);
    p.scaleX = r.Number("textScaleX", 1);
    p.scaleY = r.Number("textScaleY", 1);
    p.angle = r.Number("textAngle", 0);
    p.colour = r.Colour("textColour", 0);
    p.originX = r.Number("textOriginX", 0);
    p.originY = r.Number("textOriginY", 0);
    p.origin = r.Int("textOrigin", 0);
    // The text is required, though it may be empty; a null string leaves p.text as it was.
    // Required would look the key up even after an error, hence the test of ok().
    if (RValue* v = r.ok() ? r.Required("textText") : nullptr)
        if (const char* text = QXGetString(v, 0)) p.text = text;
    p.alignment = r.Int("textAlignment", 0);
    p.charSpacing = r.Number("textCharacterSpacing", 0);
    p.lineSpacing = r.Number("textLineSpacing", 0);
    p.paragraphSpacing = r.Number("textParagraphSpacing", 0);
    p.frameWidth = r.Number("textFrameWidth", 0);
    p.frameHeight = r.Number("textFrameHeight", 0);
    p.wrap = r.Bool("textWrap", false);
    p.wrapMode = r.Int("textWrapMode", 0) != 0;
    r.Consume("elementId");
    if (!r.ok()) return nullptr;
    return std::make_unique<UILayerTextItem>(std::move(p));
}

} // namespace

// Picks the reader by "type", builds the element, then looks for keys that nobody took. The caller
// owns the result; null means the entry was refused.
std::unique_ptr<UILayerElement> UILayerElement_FromStruct(RValue* value)
{
    QXObjectBase* entry = StructOfValue(value);
    if (!entry) {
        QXError("%s", "An entry of 'layerElements' in flexpanel data must be a struct");
        return nullptr;
    }
    EntryReader r(entry);
    RValue* typeValue = r.Required("type");
    if (!typeValue) return nullptr;
    const char* typeText = QXGetString(typeValue, 0);
    const std::string type = typeText ? typeText : "";
    std::unique_ptr<UILayerElement> element;
    if (type == "Instance") {
        element = ReadInstance(r);
    } else if (type == "Sequence") {
        GraphicParameters p = ReadGraphic(r, "sequence", "sequenceIndex", "sequenceHeadPosition", kSequenceRef,
                                          SequenceValid, 0);
        // ReadGraphic has no way to return a failure, so ok() decides here; otherwise an element
        // with asset index -1 could be built.
        if (r.ok()) element = std::make_unique<UILayerSequenceGraphic>(p);
    } else if (type == "Sprite") {
        GraphicParameters p =
            ReadGraphic(r, "sprite", "spriteIndex", "spriteImageIndex", kSpriteRef, SpriteValid, -1);
        if (r.ok()) element = std::make_unique<UILayerSpriteGraphic>(p);
    } else if (type == "Text") {
        element = ReadText(r);
    } else {
        QXError("Unknown layer element type '%s' in flexpanel element data", type.c_str());
        return nullptr;
    }
    if (!element) return nullptr;
    // This has to come after the reading, when the taken keys are known. A leftover key discards
    // the finished element, so a misspelt optional key is reported and not silently replaced by
    // its default.
    if (const char* extra = r.Unconsumed()) {
        QXError("Unknown property '%s' in flexpanel element data", extra);
        return nullptr;
    }
    return element;
}

namespace {

// Writes the keys that EntryReader::Flex takes, with the anchor by name where it has one.
void AddFlex(QXObjectBase* o, const InstanceFlexProperties& f)
{
    o->Add("flexVisible", f.visible, 0);
    // The range test guards the array access: an anchor read from a chunk record is kept as it
    // stands and may lie outside the ten names.
    if (f.anchor >= 0 && f.anchor <= kAnchorCustom)
        o->Add("flexAnchor", kAnchorNames[f.anchor], 0);
    else
        o->Add("flexAnchor", double(f.anchor), 0);  // no name: the number itself
    o->Add("flexStretchWidth", f.stretchWidth, 0);
    o->Add("flexStretchHeight", f.stretchHeight, 0);
    o->Add("flexTileHorizontal", f.tileHorizontal, 0);
    o->Add("flexTileVertical", f.tileVertical, 0);
    o->Add("flexStretchKeepAspect", f.keepAspect, 0);
}

// Builds the typed reference that EntryReader::Asset expects, not a bare number.
void AddAssetRef(QXObjectBase* o, const char* key, uint32_t refType, int32_t index)
{
    RValue ref;
    SetRef(&ref, refType, index);
    o->Add(key, ref, 0);
}

// The counterpart of ReadGraphic for the prefixed keys and the head key. Flex, order, asset and
// ids are left to the two callers, so a key added to one side here must be added to the other as
// well.
void AddGraphic(QXObjectBase* o, const char* prefix, const GraphicParameters& p, const char* headKey)
{
    auto key = [prefix](const char* suffix) { return std::string(prefix) + suffix; };
    o->Add(key("OffsetX").c_str(), double(p.offsetX), 0);
    o->Add(key("OffsetY").c_str(), double(p.offsetY), 0);
    o->Add(key("ScaleX").c_str(), double(p.scaleX), 0);
    o->Add(key("ScaleY").c_str(), double(p.scaleY), 0);
    o->Add(key("Colour").c_str(), double(p.colour), 0);
    o->Add(key("ImageSpeed").c_str(), double(p.imageSpeed), 0);
    o->Add(key("SpeedType").c_str(), double(p.speedType), 0);
    o->Add(headKey, double(p.headOrImage), 0);
    o->Add(key("Angle").c_str(), double(p.angle), 0);
}

} // namespace

// Writes the creation parameters, not the live instance's present state; only the two ids come
// from the element itself. Scale or position changed since creation therefore does not show.
void UILayerInstance::serialise(RValue* out) const
{
    QXObjectBase* o = JS_NewPlainStruct(out);
    const CreationParameters& p = m_params;
    o->Add("type", "Instance", 0);
    AddFlex(o, p.flex);
    o->Add("elementOrder", double(p.creationOrder), 0);
    AddAssetRef(o, "instanceObjectIndex", kObjectRef, p.objectIndex);
    RValue vars;
    QXObjectBase* copy = JS_NewPlainStruct(&vars);
    // The struct is attached while still empty and filled afterwards through copy, which points to
    // the same object, so the members show up in the result.
    o->Add("instanceVariables", vars, 0);
    // Variables given as a struct win; the pre-create code is run only when there are none, and if
    // there is no such code either the member stays an empty struct.
    if (p.instanceVariables) {
        copy->AssignVars(p.instanceVariables, false);
    } else if (CCode* preCreate = Code_GetEntry(p.preCreateCode)) {
        // A chunk instance's variable definitions live in its pre-create
        // code: run on the new struct, they appear as its members.
        CInstance* self = reinterpret_cast<CInstance*>(copy);
        // Code_Execute needs a place for its result; the value is not used, but it is released in
        // case the code returned something that holds memory.
        RValue ignored;
        SetUndefined(&ignored);
        Code_Execute(self, self, preCreate, &ignored, 0);
        RELEASE_RValue(&ignored);
    }
    o->Add("instanceOffsetX", double(p.offsetX), 0);
    o->Add("instanceOffsetY", double(p.offsetY), 0);
    o->Add("instanceScaleX", double(p.scaleX), 0);
    o->Add("instanceScaleY", double(p.scaleY), 0);
    o->Add("instanceImageSpeed", double(p.imageSpeed), 0);
    o->Add("instanceImageIndex", double(p.imageIndex), 0);
    // The unsigned word is written as a positive number, up to 4294967295, which
    // EntryReader::Colour accepts in full.
    o->Add("instanceColour", double(p.colour), 0);
    o->Add("instanceAngle", double(p.angle), 0);
    AddAssetRef(o, "instanceId", kInstanceRef, m_instanceId);
    o->Add("elementId", double(m_elementId), 0);
}

void UILayerSequenceGraphic::serialise(RValue* out) const
{
    QXObjectBase* o = JS_NewPlainStruct(out);
    o->Add("type", "Sequence", 0);
    o->Add("elementId", double(m_elementId), 0);
    AddFlex(o, m_params.flex);
    o->Add("elementOrder", double(m_params.creationOrder), 0);
    AddAssetRef(o, "sequenceIndex", kSequenceRef, m_params.assetIndex);
    AddGraphic(o, "sequence", m_params, "sequenceHeadPosition");
}

// The keys match what ReadGraphic takes under the "sprite" prefix, plus "type" and "elementId". An
// element not yet created writes its id as -1.
void UILayerSpriteGraphic::serialise(RValue* out) const
{
    QXObjectBase* o = JS_NewPlainStruct(out);
    o->Add("type", "Sprite", 0);
    AddFlex(o, m_params.flex);
    o->Add("elementOrder", double(m_params.creationOrder), 0);
    AddAssetRef(o, "spriteIndex", kSpriteRef, m_params.assetIndex);
    AddGraphic(o, "sprite", m_params, "spriteImageIndex");
    o->Add("elementId", double(m_elementId), 0);
}

// Each key here must also be read or consumed in ReadText, or a written struct would be refused as
// having an unknown property.
void UILayerTextItem::serialise(RValue* out) const
{
    QXObjectBase* o = JS_NewPlainStruct(out);
    const CreationParameters& p = m_params;
    o->Add("type", "Text", 0);
    o->Add("elementId", double(m_elementId), 0);
    o->Add("elementOrder", double(p.creationOrder), 0);
    AddFlex(o, p.flex);
    AddAssetRef(o, "textFontIndex", kFontRef, p.fontIndex);
    o->Add("textOffsetX", double(p.offsetX), 0);
    o->Add("textOffsetY", double(p.offsetY), 0);
    o->Add("textScaleX", double(p.scaleX), 0);
    o->Add("textScaleY", double(p.scaleY), 0);
    o->Add("textAngle", double(p.angle), 0);
    o->Add("textColour", double(p.colour), 0);
    o->Add("textOriginX", double(p.originX), 0);
    o->Add("textOriginY", double(p.originY), 0);
    o->Add("textOrigin", double(p.origin), 0);
    o->Add("textText", p.text.c_str(), 0);
    o->Add("textAlignment", double(p.alignment), 0);
    o->Add("textCharacterSpacing", double(p.charSpacing), 0);
    o->Add("textLineSpacing", double(p.lineSpacing), 0);
    o->Add("textParagraphSpacing", double(p.paragraphSpacing), 0);
    o->Add("textFrameWidth", double(p.frameWidth), 0);
    o->Add("textFrameHeight", double(p.frameHeight), 0);
    o->Add("textWrap", p.wrap, 0);
    o->Add("textWrapMode", p.wrapMode, 0);
}

} // namespace qb::uilayer

// Reads and adds in one pass, in array order. A null array counts as no elements and succeeds.
bool UILayerElements_Create(qb::uilayer::UILayerContainer* container, RefDynamicArrayOfRValue* descriptions)
{
    if (!descriptions) return true;
    // Entries are read one by one and may run no code, but keep a hold all the same.
    for (int32_t i = 0; i < descriptions->m_length; ++i) {
        auto element = qb::uilayer::UILayerElement_FromStruct(&descriptions->m_pItems[i]);
        // The first refused entry stops the loop, and the elements added before it stay in the
        // container: if the third of five fails, two have been added.
        if (!element) return false;
        container->add_element(std::move(element));
    }
    return true;
}
