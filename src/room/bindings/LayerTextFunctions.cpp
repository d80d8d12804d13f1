// The text element functions: creating, removing and finding text elements
// and setting and reading each of their fields.
#include <cstdint>

#include "core/RValue.h"
#include "room/Layer.h"
#include "room/LayerElements.h"
#include "room/LayerManager.h"
#include "room/Room.h"
#include "room/bindings/LayerElementCalls.h"
#include "room/bindings/LayerFunctionFamilies.h"
#include "sprite/FontTable.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"
#include "vm/StringResult.h"

namespace {

constexpr uint32_t kFontRefType = REFCAT_ASSET << 24 | 6;

using Text = CLayerTextElement;

// A font index from a font reference or a number; one outside the font
// table is reported and answered as -1, which the callers refuse.
int32_t FontArg(RValue* args, int index)
{
    const int32_t font =
        QXGetRef(args, index, kFontRefType, Font_Number(), static_cast<void* const*>(nullptr), false, false);
    return font >= 0 && font < Font_Number() ? font : -1;
}

// The text element argument 0 names; the result is `missing` from the start.
Text* Find(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    return ElementCall<Text>(result, name, argc, wanted, args, missing, missing);
}

void F_LayerTextCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoom* room = nullptr;
    CLayer* layer = CreationLayer(result, argc, args, 5, "layer_textitem_create() - wrong number of arguments",
                                  "layer_textitem_create() - could not find specified layer in current room\n", room);
    if (!layer) return;
    // Every argument is read before an element is taken from the pool: a
    // refused one leaves the pool and the layer as they were, whether the
    // error unwinds or is only shown.
    const int32_t font = FontArg(args, 3);
    const float x = QXGetFloat(args, 1);
    const float y = QXGetFloat(args, 2);
    const char* text = QXGetString(args, 4);
    if (font < 0) return;
    Text* element = CLayerManager::GetNewTextElement();
    element->m_fontIndex = font;
    element->m_x = x;
    element->m_y = y;
    element->m_text = QXStrDup(text);
    AddCreatedElement(result, room, layer, element);
}

void F_LayerTextDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElementCall(result, "layer_text_destroy", argc, args);
}

void F_LayerTextExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExistsCall(result, "layer_text_exists", argc, args, kElementText);
}

void F_LayerTextGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_text_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    const char* name = QXGetString(args, 1);
    CLayerElementBase* e = name ? FirstElementNamed(layer, name) : nullptr;
    if (e && e->m_type == kElementText) SetReal(&result, e->m_id);
}

void F_LayerTextFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* e = Find(result, "layer_text_font", argc, 2, args, 0);
    if (!e) return;
    const int32_t font = FontArg(args, 1);
    if (font >= 0) e->m_fontIndex = font;
}

void F_LayerTextText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* e = Find(result, "layer_text_text", argc, 2, args, 0);
    if (!e) return;
    // Copied first: the new text may be the old one.
    char* copy = QXStrDup(QXGetString(args, 1));
    if (e->m_text && !MemoryInWad(e->m_text)) QXStrFree(const_cast<char*>(e->m_text));
    e->m_text = copy;
}

void F_LayerTextHalign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_halign", argc, 2, args, 0))
        e->m_halign = uint8_t(QXGetInt32(args, 1));
}

// The whole alignment word is written: the horizontal byte kept, the
// vertical one from the argument, the rest cleared.
void F_LayerTextValign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_valign", argc, 2, args, 0)) {
        e->m_valign = uint8_t(QXGetInt32(args, 1));
        e->m_alignExtra[0] = e->m_alignExtra[1] = 0;
    }
}

void F_LayerTextGetFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_get_font", argc, 1, args, 0))
        SetRef(&result, kFontRefType, e->m_fontIndex);
}

void F_LayerTextGetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_get_text", argc, 1, args, 0))
        QXCreateString(&result, e->m_text ? e->m_text : "");
}

void F_LayerTextGetHalign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_get_halign", argc, 1, args, 0))
        SetInt32(&result, e->m_halign);
}

void F_LayerTextGetValign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_get_valign", argc, 1, args, 0))
        SetInt32(&result, e->m_valign);
}

void F_LayerTextGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = Find(result, "layer_text_get_blend", argc, 1, args, -1))
        SetColourResult(result, e->m_blend);
}

constexpr char kX[] = "layer_text_x", kY[] = "layer_text_y", kXscale[] = "layer_text_xscale",
               kYscale[] = "layer_text_yscale", kGetX[] = "layer_text_get_x", kGetY[] = "layer_text_get_y";
constexpr char kAngle[] = "layer_text_angle", kAlpha[] = "layer_text_alpha", kXorigin[] = "layer_text_xorigin",
               kYorigin[] = "layer_text_yorigin", kOrigin[] = "layer_text_origin",
               kCharspacing[] = "layer_text_charspacing", kLinespacing[] = "layer_text_linespacing",
               kParagraphspacing[] = "layer_text_paragraphspacing", kFramew[] = "layer_text_framew",
               kFrameh[] = "layer_text_frameh", kWrap[] = "layer_text_wrap", kWrapmode[] = "layer_text_wrapmode",
               kBlend[] = "layer_text_blend";
constexpr char kGetXscale[] = "layer_text_get_xscale", kGetYscale[] = "layer_text_get_yscale",
               kGetAngle[] = "layer_text_get_angle", kGetAlpha[] = "layer_text_get_alpha",
               kGetXorigin[] = "layer_text_get_xorigin", kGetYorigin[] = "layer_text_get_yorigin",
               kGetOrigin[] = "layer_text_get_origin", kGetCharspacing[] = "layer_text_get_charspacing",
               kGetLinespacing[] = "layer_text_get_linespacing",
               kGetParagraphspacing[] = "layer_text_get_paragraphspacing", kGetFramew[] = "layer_text_get_framew",
               kGetFrameh[] = "layer_text_get_frameh", kGetWrap[] = "layer_text_get_wrap",
               kGetWrapmode[] = "layer_text_get_wrapmode";

constexpr TRoutine F_LayerTextX = SetPlaced<Text, kX, &Text::m_x>;
constexpr TRoutine F_LayerTextY = SetPlaced<Text, kY, &Text::m_y>;
constexpr TRoutine F_LayerTextXscale = SetPlaced<Text, kXscale, &Text::m_xscale>;
constexpr TRoutine F_LayerTextYscale = SetPlaced<Text, kYscale, &Text::m_yscale>;
constexpr TRoutine F_LayerTextGetX = GetPlaced<Text, kGetX, &Text::m_x>;
constexpr TRoutine F_LayerTextGetY = GetPlaced<Text, kGetY, &Text::m_y>;
constexpr TRoutine F_LayerTextAngle = SetField<Find, kAngle, &Text::m_angle>;
constexpr TRoutine F_LayerTextAlpha = SetField<Find, kAlpha, &Text::m_alpha>;
constexpr TRoutine F_LayerTextXorigin = SetField<Find, kXorigin, &Text::m_xorigin>;
constexpr TRoutine F_LayerTextYorigin = SetField<Find, kYorigin, &Text::m_yorigin>;
constexpr TRoutine F_LayerTextOrigin = SetField<Find, kOrigin, &Text::m_origin>;
constexpr TRoutine F_LayerTextCharspacing = SetField<Find, kCharspacing, &Text::m_charSpacing>;
constexpr TRoutine F_LayerTextLinespacing = SetField<Find, kLinespacing, &Text::m_lineSpacing>;
constexpr TRoutine F_LayerTextParagraphspacing = SetField<Find, kParagraphspacing, &Text::m_paragraphSpacing>;
constexpr TRoutine F_LayerTextFramew = SetField<Find, kFramew, &Text::m_frameWidth>;
constexpr TRoutine F_LayerTextFrameh = SetField<Find, kFrameh, &Text::m_frameHeight>;
constexpr TRoutine F_LayerTextWrap = SetField<Find, kWrap, &Text::m_wrap>;
constexpr TRoutine F_LayerTextBlend = SetField<Find, kBlend, &Text::m_blend>;
constexpr TRoutine F_LayerTextWrapMode = SetField<Find, kWrapmode, &Text::m_wrapMode>;
constexpr TRoutine F_LayerTextGetXscale = GetField<Find, kGetXscale, &Text::m_xscale, -1.0>;
constexpr TRoutine F_LayerTextGetYscale = GetField<Find, kGetYscale, &Text::m_yscale, -1.0>;
constexpr TRoutine F_LayerTextGetAngle = GetField<Find, kGetAngle, &Text::m_angle, -1.0>;
constexpr TRoutine F_LayerTextGetAlpha = GetField<Find, kGetAlpha, &Text::m_alpha, -1.0>;
constexpr TRoutine F_LayerTextGetXorigin = GetField<Find, kGetXorigin, &Text::m_xorigin, -1.0>;
constexpr TRoutine F_LayerTextGetYorigin = GetField<Find, kGetYorigin, &Text::m_yorigin, -1.0>;
constexpr TRoutine F_LayerTextGetorigin = GetField<Find, kGetOrigin, &Text::m_origin, -1.0>;
constexpr TRoutine F_LayerTextGetCharspacing = GetField<Find, kGetCharspacing, &Text::m_charSpacing, -1.0>;
constexpr TRoutine F_LayerTextGetLinespacing = GetField<Find, kGetLinespacing, &Text::m_lineSpacing, -1.0>;
constexpr TRoutine F_LayerTextGetParagraphspacing = GetField<Find, kGetParagraphspacing, &Text::m_paragraphSpacing, -1.0>;
constexpr TRoutine F_LayerTextGetFramew = GetField<Find, kGetFramew, &Text::m_frameWidth, -1.0>;
constexpr TRoutine F_LayerTextGetFrameh = GetField<Find, kGetFrameh, &Text::m_frameHeight, -1.0>;
constexpr TRoutine F_LayerTextGetWrap = GetField<Find, kGetWrap, &Text::m_wrap, -1.0>;
constexpr TRoutine F_LayerTextGetWrapMode = GetField<Find, kGetWrapmode, &Text::m_wrapMode, -1.0>;

} // namespace

void AddTextLayerFunctions()
{
    Function_Add("layer_text_get_id", F_LayerTextGetID, 2, true);
    Function_Add("layer_text_exists", F_LayerTextExists, 2, true);
    Function_Add("layer_text_create", F_LayerTextCreate, 5, true);
    Function_Add("layer_text_destroy", F_LayerTextDestroy, 1, true);
    Function_Add(kX, F_LayerTextX, 2, true);
    Function_Add(kY, F_LayerTextY, 2, true);
    Function_Add(kAngle, F_LayerTextAngle, 2, true);
    Function_Add(kXscale, F_LayerTextXscale, 2, true);
    Function_Add(kYscale, F_LayerTextYscale, 2, true);
    Function_Add(kBlend, F_LayerTextBlend, 2, true);
    Function_Add(kAlpha, F_LayerTextAlpha, 2, true);
    Function_Add("layer_text_font", F_LayerTextFont, 2, true);
    Function_Add(kXorigin, F_LayerTextXorigin, 2, true);
    Function_Add(kYorigin, F_LayerTextYorigin, 2, true);
    Function_Add(kOrigin, F_LayerTextOrigin, 2, true);
    Function_Add("layer_text_text", F_LayerTextText, 2, true);
    Function_Add("layer_text_halign", F_LayerTextHalign, 2, true);
    Function_Add("layer_text_valign", F_LayerTextValign, 2, true);
    Function_Add(kCharspacing, F_LayerTextCharspacing, 2, true);
    Function_Add(kLinespacing, F_LayerTextLinespacing, 2, true);
    Function_Add(kParagraphspacing, F_LayerTextParagraphspacing, 2, true);
    Function_Add(kFramew, F_LayerTextFramew, 2, true);
    Function_Add(kFrameh, F_LayerTextFrameh, 2, true);
    Function_Add(kWrap, F_LayerTextWrap, 2, true);
    Function_Add(kWrapmode, F_LayerTextWrapMode, 2, true);
    Function_Add(kGetX, F_LayerTextGetX, 1, true);
    Function_Add(kGetY, F_LayerTextGetY, 1, true);
    Function_Add(kGetXscale, F_LayerTextGetXscale, 1, true);
    Function_Add(kGetYscale, F_LayerTextGetYscale, 1, true);
    Function_Add(kGetAngle, F_LayerTextGetAngle, 1, true);
    Function_Add("layer_text_get_blend", F_LayerTextGetBlend, 1, true);
    Function_Add(kGetAlpha, F_LayerTextGetAlpha, 1, true);
    Function_Add("layer_text_get_font", F_LayerTextGetFont, 1, true);
    Function_Add(kGetXorigin, F_LayerTextGetXorigin, 1, true);
    Function_Add(kGetYorigin, F_LayerTextGetYorigin, 1, true);
    Function_Add(kGetOrigin, F_LayerTextGetorigin, 1, true);
    Function_Add("layer_text_get_text", F_LayerTextGetText, 1, true);
    Function_Add("layer_text_get_halign", F_LayerTextGetHalign, 1, true);
    Function_Add("layer_text_get_valign", F_LayerTextGetValign, 1, true);
    Function_Add(kGetCharspacing, F_LayerTextGetCharspacing, 1, true);
    Function_Add(kGetLinespacing, F_LayerTextGetLinespacing, 1, true);
    Function_Add(kGetParagraphspacing, F_LayerTextGetParagraphspacing, 1, true);
    Function_Add(kGetFramew, F_LayerTextGetFramew, 1, true);
    Function_Add(kGetFrameh, F_LayerTextGetFrameh, 1, true);
    Function_Add(kGetWrap, F_LayerTextGetWrap, 1, true);
    Function_Add(kGetWrapmode, F_LayerTextGetWrapMode, 1, true);
}
