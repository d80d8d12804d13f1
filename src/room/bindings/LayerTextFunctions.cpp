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

// REFCAT_ASSET goes into the top byte and the asset kind into the low bits. FontArg reads with
// this type and F_LayerTextGetFont writes with it, so a reference returned by the getter can be
// passed straight back to the setter or to create.
constexpr uint32_t kFontRefType = REFCAT_ASSET << 24 | 6;

using Text = CLayerTextElement;

// A font index from a font reference or a number; one outside the font
// table is reported and answered as -1, which the callers refuse.
int32_t FontArg(RValue* args, int index)
{
    // The reader gets the table size but no item array, so it has nothing but the index range to
    // judge by. The line after it tests the range again, so that callers see either an index
    // inside the table or -1: with 4 fonts, 3 passes while 4 and -7 both become -1.
    const int32_t font =
        QXGetRef(args, index, kFontRefType, Font_Number(), static_cast<void* const*>(nullptr), false, false);
    return font >= 0 && font < Font_Number() ? font : -1;
}

// The text element argument 0 names; the result is `missing` from the start.
Text* FindText(RValue& result, const char* name, int argc, int wanted, RValue* args, double missing)
{
    // ElementCall takes two defaults, one for a wrong argument count and one for an element that
    // is not found; text functions use the same value for both. Keeping this fixed signature is
    // what lets FindText be handed to SetField and GetField as a template argument further down.
    return ElementCall<Text>(result, name, argc, wanted, args, missing, missing);
}

// Takes layer, x, y, font and text, in that order. Fields with no argument, such as scale, blend
// and alignment, keep whatever GetNewTextElement gives them.
void F_LayerTextCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CRoom* room = nullptr;
    // CreationLayer answers the layer and fills `room` as well; AddCreatedElement needs both at
    // the end. On a null layer the function leaves at once, with whatever result the helper has
    // set.
    CLayer* layer = CreationLayer(result, argc, args, 5, "layer_textitem_create() - wrong number of arguments",
                                  "layer_textitem_create() - could not find specified layer in current room\n", room);
    if (!layer) return;
    // Every argument is read before an element is taken from the pool: a
    // refused one leaves the pool and the layer as they were, whether the
    // error unwinds or is only shown.
    const int32_t font = FontArg(args, 3);
    // These reads are not in argument order: the font comes first, then x, y and text. When
    // several arguments are bad, this order decides which one is reported first.
    const float x = QXGetFloat(args, 1);
    const float y = QXGetFloat(args, 2);
    const char* text = QXGetString(args, 4);
    // The font is tested only after the other arguments have been read, and still before the pool
    // is touched, so returning here has nothing to undo.
    if (font < 0) return;
    Text* element = CLayerManager::GetNewTextElement();
    element->m_fontIndex = font;
    element->m_x = x;
    element->m_y = y;
    // The element needs a string of its own. F_LayerTextText later frees this pointer when the
    // text is replaced, so storing the argument's pointer directly would end in freeing a string
    // the element does not own.
    element->m_text = QXStrDup(text);
    // The element joins the layer as the last step, once its fields are filled, so the layer does
    // not hold a text without its font or string.
    AddCreatedElement(result, room, layer, element);
}

// Nothing specific to text is tested here: the argument count, the lookup and the removal are all
// left to the shared call.
void F_LayerTextDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    DestroyElementCall(result, "layer_text_destroy", argc, args);
}

// Arguments are the layer and the element id. The kind is passed along so that the shared call can
// tell a text from some other element with that id.
void F_LayerTextExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ElementExistsCall(result, "layer_text_exists", argc, args, kElementText);
}

// Finds a text by layer and element name. The result starts as -1 and is replaced in one place, so
// a wrong count, an unknown layer, a null name and an unknown element all give the same answer.
void F_LayerTextGetID(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetReal(&result, -1);
    if (!LayerArgCount("layer_text_get_id", argc, 2)) return;
    CLayer* layer = LayerArg(LayerTargetRoom(), args, 0);
    if (!layer) return;
    const char* name = QXGetString(args, 1);
    // One candidate is looked at, the first element of that name. If a sprite called "title" comes
    // before a text called "title", the kind test below fails and the answer is -1; the search
    // does not go on to the text.
    CLayerElementBase* e = name ? FirstElementNamed(layer, name) : nullptr;
    if (e && e->m_type == kElementText) SetReal(&result, e->m_id);
}

// The result is 0 whether or not the new font was accepted, because nothing writes it after
// FindText.
void F_LayerTextFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* e = FindText(result, "layer_text_font", argc, 2, args, 0);
    if (!e) return;
    const int32_t font = FontArg(args, 1);
    // A refused font leaves the present one in place. Storing the -1 would give the element an
    // index outside the font table.
    if (font >= 0) e->m_fontIndex = font;
}

void F_LayerTextText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    auto* e = FindText(result, "layer_text_text", argc, 2, args, 0);
    if (!e) return;
    // Copied first: the new text may be the old one.
    char* copy = QXStrDup(QXGetString(args, 1));
    // A text inside the wad is part of that memory block and was not allocated by itself, so it
    // must not go to the string allocator. Texts made by create or by an earlier call here are
    // separate copies and are freed before the pointer is replaced.
    if (e->m_text && !MemoryInWad(e->m_text)) QXStrFree(const_cast<char*>(e->m_text));
    e->m_text = copy;
}

void F_LayerTextHalign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument is cut to its low byte, so 256 is stored as 0 and 257 as 1. Unlike the vertical
    // setter, this one writes its own byte and leaves the rest of the alignment word as it was.
    if (auto* e = FindText(result, "layer_text_halign", argc, 2, args, 0))
        e->m_halign = uint8_t(QXGetInt32(args, 1));
}

// The whole alignment word is written: the horizontal byte kept, the
// vertical one from the argument, the rest cleared.
void F_LayerTextValign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = FindText(result, "layer_text_valign", argc, 2, args, 0)) {
        // The same narrowing as for the horizontal byte: -1 is stored as 255, with no error.
        e->m_valign = uint8_t(QXGetInt32(args, 1));
        // Together with the horizontal and vertical bytes, these two make up the four bytes of the
        // alignment word. Clearing them keeps leftovers out of it for code that reads the word as
        // a whole.
        e->m_alignExtra[0] = e->m_alignExtra[1] = 0;
    }
}

void F_LayerTextGetFont(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A found element gives a typed font reference, not a plain number. When the lookup fails, the
    // plain 0 set by FindText stands.
    if (auto* e = FindText(result, "layer_text_get_font", argc, 1, args, 0))
        SetRef(&result, kFontRefType, e->m_fontIndex);
}

void F_LayerTextGetText(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An element may have no text at all; game code then gets an empty string, so the result is a
    // string for every element found.
    if (auto* e = FindText(result, "layer_text_get_text", argc, 1, args, 0))
        QXCreateString(&result, e->m_text ? e->m_text : "");
}

void F_LayerTextGetHalign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A failed lookup answers 0 here and in the vertical getter, where the getters built from
    // GetField below answer -1.
    if (auto* e = FindText(result, "layer_text_get_halign", argc, 1, args, 0))
        SetInt32(&result, e->m_halign);
}

void F_LayerTextGetValign(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (auto* e = FindText(result, "layer_text_get_valign", argc, 1, args, 0))
        SetInt32(&result, e->m_valign);
}

void F_LayerTextGetBlend(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Written out by hand because the colour goes through SetColourResult. The setter has no such
    // step and is built from SetField like the other plain fields.
    if (auto* e = FindText(result, "layer_text_get_blend", argc, 1, args, -1))
        SetColourResult(result, e->m_blend);
}

// The names are arrays because a string literal cannot be a template argument, while an array with
// static storage can. The same arrays are given to Function_Add below, so the name in an error and
// the name game code calls cannot drift apart.
constexpr char kTextX[] = "layer_text_x", kTextY[] = "layer_text_y", kTextXscale[] = "layer_text_xscale",
               kTextYscale[] = "layer_text_yscale", kTextGetX[] = "layer_text_get_x", kTextGetY[] = "layer_text_get_y";
constexpr char kTextAngle[] = "layer_text_angle", kTextAlpha[] = "layer_text_alpha", kTextXorigin[] = "layer_text_xorigin",
               kTextYorigin[] = "layer_text_yorigin", kTextOrigin[] = "layer_text_origin",
               kTextCharspacing[] = "layer_text_charspacing", kTextLinespacing[] = "layer_text_linespacing",
               kTextParagraphspacing[] = "layer_text_paragraphspacing", kTextFramew[] = "layer_text_framew",
               kTextFrameh[] = "layer_text_frameh", kTextWrap[] = "layer_text_wrap", kTextWrapmode[] = "layer_text_wrapmode",
               kTextBlend[] = "layer_text_blend";
// The getters need arrays of their own, since the name is part of each instantiation: sharing the
// setter's array would make a getter report errors under the setter's name.
constexpr char kTextGetXscale[] = "layer_text_get_xscale", kTextGetYscale[] = "layer_text_get_yscale",
               kTextGetAngle[] = "layer_text_get_angle", kTextGetAlpha[] = "layer_text_get_alpha",
               kTextGetXorigin[] = "layer_text_get_xorigin", kTextGetYorigin[] = "layer_text_get_yorigin",
               kTextGetOrigin[] = "layer_text_get_origin", kTextGetCharspacing[] = "layer_text_get_charspacing",
               kTextGetLinespacing[] = "layer_text_get_linespacing",
               kTextGetParagraphspacing[] = "layer_text_get_paragraphspacing", kTextGetFramew[] = "layer_text_get_framew",
               kTextGetFrameh[] = "layer_text_get_frameh", kTextGetWrap[] = "layer_text_get_wrap",
               kTextGetWrapmode[] = "layer_text_get_wrapmode";

// The last template argument goes with the axis, false for x and true for y. It has to agree with
// the member pointer beside it, and the compiler cannot check that.
constexpr TRoutine F_LayerTextX = SetPlacedPosition<Text, kTextX, &Text::m_x, false>;
constexpr TRoutine F_LayerTextY = SetPlacedPosition<Text, kTextY, &Text::m_y, true>;
// Position and scale go through the Placed helpers, which take the element type and not FindText.
// A change to FindText therefore does not reach these six functions.
constexpr TRoutine F_LayerTextXscale = SetPlaced<Text, kTextXscale, &Text::m_xscale>;
constexpr TRoutine F_LayerTextYscale = SetPlaced<Text, kTextYscale, &Text::m_yscale>;
constexpr TRoutine F_LayerTextGetX = GetPlaced<Text, kTextGetX, &Text::m_x>;
constexpr TRoutine F_LayerTextGetY = GetPlaced<Text, kTextGetY, &Text::m_y>;
// Each of these lines makes one complete function from the finder, the name and the member.
// Another plain field needs a name array, a line like this one and a Function_Add row; a field
// that owns memory or needs a check, such as the text or the font, needs a handwritten function.
constexpr TRoutine F_LayerTextAngle = SetField<FindText, kTextAngle, &Text::m_angle>;
constexpr TRoutine F_LayerTextAlpha = SetField<FindText, kTextAlpha, &Text::m_alpha>;
constexpr TRoutine F_LayerTextXorigin = SetField<FindText, kTextXorigin, &Text::m_xorigin>;
constexpr TRoutine F_LayerTextYorigin = SetField<FindText, kTextYorigin, &Text::m_yorigin>;
constexpr TRoutine F_LayerTextOrigin = SetField<FindText, kTextOrigin, &Text::m_origin>;
constexpr TRoutine F_LayerTextCharspacing = SetField<FindText, kTextCharspacing, &Text::m_charSpacing>;
constexpr TRoutine F_LayerTextLinespacing = SetField<FindText, kTextLinespacing, &Text::m_lineSpacing>;
constexpr TRoutine F_LayerTextParagraphspacing = SetField<FindText, kTextParagraphspacing, &Text::m_paragraphSpacing>;
constexpr TRoutine F_LayerTextFramew = SetField<FindText, kTextFramew, &Text::m_frameWidth>;
constexpr TRoutine F_LayerTextFrameh = SetField<FindText, kTextFrameh, &Text::m_frameHeight>;
constexpr TRoutine F_LayerTextWrap = SetField<FindText, kTextWrap, &Text::m_wrap>;
constexpr TRoutine F_LayerTextBlend = SetField<FindText, kTextBlend, &Text::m_blend>;
constexpr TRoutine F_LayerTextWrapMode = SetField<FindText, kTextWrapmode, &Text::m_wrapMode>;
// The closing -1 is the answer when the call finds no text element.
constexpr TRoutine F_LayerTextGetXscale = GetField<FindText, kTextGetXscale, &Text::m_xscale, -1>;
constexpr TRoutine F_LayerTextGetYscale = GetField<FindText, kTextGetYscale, &Text::m_yscale, -1>;
constexpr TRoutine F_LayerTextGetAngle = GetField<FindText, kTextGetAngle, &Text::m_angle, -1>;
constexpr TRoutine F_LayerTextGetAlpha = GetField<FindText, kTextGetAlpha, &Text::m_alpha, -1>;
constexpr TRoutine F_LayerTextGetXorigin = GetField<FindText, kTextGetXorigin, &Text::m_xorigin, -1>;
constexpr TRoutine F_LayerTextGetYorigin = GetField<FindText, kTextGetYorigin, &Text::m_yorigin, -1>;
constexpr TRoutine F_LayerTextGetorigin = GetField<FindText, kTextGetOrigin, &Text::m_origin, -1>;
constexpr TRoutine F_LayerTextGetCharspacing = GetField<FindText, kTextGetCharspacing, &Text::m_charSpacing, -1>;
constexpr TRoutine F_LayerTextGetLinespacing = GetField<FindText, kTextGetLinespacing, &Text::m_lineSpacing, -1>;
constexpr TRoutine F_LayerTextGetParagraphspacing = GetField<FindText, kTextGetParagraphspacing, &Text::m_paragraphSpacing, -1>;
constexpr TRoutine F_LayerTextGetFramew = GetField<FindText, kTextGetFramew, &Text::m_frameWidth, -1>;
constexpr TRoutine F_LayerTextGetFrameh = GetField<FindText, kTextGetFrameh, &Text::m_frameHeight, -1>;
constexpr TRoutine F_LayerTextGetWrap = GetField<FindText, kTextGetWrap, &Text::m_wrap, -1>;
constexpr TRoutine F_LayerTextGetWrapMode = GetField<FindText, kTextGetWrapmode, &Text::m_wrapMode, -1>;

} // namespace

void AddTextLayerFunctions()
{
    // The number is the argument count and matches the count each function tests for itself: here
    // 2 for setters, 1 for getters and 5 for create. Changing a function's arguments means
    // changing both places.
    Function_Add("layer_text_get_id", F_LayerTextGetID, 2, true);
    Function_Add("layer_text_exists", F_LayerTextExists, 2, true);
    Function_Add("layer_text_create", F_LayerTextCreate, 5, true);
    Function_Add("layer_text_destroy", F_LayerTextDestroy, 1, true);
    Function_Add(kTextX, F_LayerTextX, 2, true);
    Function_Add(kTextY, F_LayerTextY, 2, true);
    Function_Add(kTextAngle, F_LayerTextAngle, 2, true);
    Function_Add(kTextXscale, F_LayerTextXscale, 2, true);
    Function_Add(kTextYscale, F_LayerTextYscale, 2, true);
    Function_Add(kTextBlend, F_LayerTextBlend, 2, true);
    Function_Add(kTextAlpha, F_LayerTextAlpha, 2, true);
    Function_Add("layer_text_font", F_LayerTextFont, 2, true);
    Function_Add(kTextXorigin, F_LayerTextXorigin, 2, true);
    Function_Add(kTextYorigin, F_LayerTextYorigin, 2, true);
    Function_Add(kTextOrigin, F_LayerTextOrigin, 2, true);
    Function_Add("layer_text_text", F_LayerTextText, 2, true);
    Function_Add("layer_text_halign", F_LayerTextHalign, 2, true);
    Function_Add("layer_text_valign", F_LayerTextValign, 2, true);
    Function_Add(kTextCharspacing, F_LayerTextCharspacing, 2, true);
    Function_Add(kTextLinespacing, F_LayerTextLinespacing, 2, true);
    Function_Add(kTextParagraphspacing, F_LayerTextParagraphspacing, 2, true);
    Function_Add(kTextFramew, F_LayerTextFramew, 2, true);
    Function_Add(kTextFrameh, F_LayerTextFrameh, 2, true);
    Function_Add(kTextWrap, F_LayerTextWrap, 2, true);
    Function_Add(kTextWrapmode, F_LayerTextWrapMode, 2, true);
    Function_Add(kTextGetX, F_LayerTextGetX, 1, true);
    Function_Add(kTextGetY, F_LayerTextGetY, 1, true);
    Function_Add(kTextGetXscale, F_LayerTextGetXscale, 1, true);
    Function_Add(kTextGetYscale, F_LayerTextGetYscale, 1, true);
    Function_Add(kTextGetAngle, F_LayerTextGetAngle, 1, true);
    Function_Add("layer_text_get_blend", F_LayerTextGetBlend, 1, true);
    Function_Add(kTextGetAlpha, F_LayerTextGetAlpha, 1, true);
    Function_Add("layer_text_get_font", F_LayerTextGetFont, 1, true);
    Function_Add(kTextGetXorigin, F_LayerTextGetXorigin, 1, true);
    Function_Add(kTextGetYorigin, F_LayerTextGetYorigin, 1, true);
    Function_Add(kTextGetOrigin, F_LayerTextGetorigin, 1, true);
    Function_Add("layer_text_get_text", F_LayerTextGetText, 1, true);
    Function_Add("layer_text_get_halign", F_LayerTextGetHalign, 1, true);
    Function_Add("layer_text_get_valign", F_LayerTextGetValign, 1, true);
    Function_Add(kTextGetCharspacing, F_LayerTextGetCharspacing, 1, true);
    Function_Add(kTextGetLinespacing, F_LayerTextGetLinespacing, 1, true);
    Function_Add(kTextGetParagraphspacing, F_LayerTextGetParagraphspacing, 1, true);
    Function_Add(kTextGetFramew, F_LayerTextGetFramew, 1, true);
    Function_Add(kTextGetFrameh, F_LayerTextGetFrameh, 1, true);
    Function_Add(kTextGetWrap, F_LayerTextGetWrap, 1, true);
    Function_Add(kTextGetWrapmode, F_LayerTextGetWrapMode, 1, true);
}
