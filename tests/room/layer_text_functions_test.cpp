// The text element functions called on a running packed game: their
// answers, what they answer when nothing is found, their refusals, and the
// text elements of the room after every call; a create refused on an
// argument leaves the pool and the layer as they were.
#include <gtest/gtest.h>

#include "room/ElementCallTable.h"
#include "room/LayerManager.h"

namespace {

using elementcalls::Fmt;
using elementcalls::Row;

// One font; room "main" holds a text element "t" loaded from the game data
// and a sprite element "spr".
constexpr const char* kGame = R"(
header { version 17; room_order 0 }
sprites { sprite "one" { size 4 4; frames 1 } }
fonts { font "f" { glyph "H" 0 0 4 4 5 0 0 } }
rooms {
  room "main" {
    layer "Assets" { id 2; depth 200
      text { name "t"; font 0; text "HI"; at 2 34 }
      sprite { name "spr"; sprite 0; image_speed 0 }
    }
  }
}
)";

// Describes text elements to the shared call table: which element kind to watch, how to turn one
// into named strings, and what a newly created one holds. The rows below name changes by these
// same keys, so a renamed key has to change here, in the defaults and in the rows together.
elementcalls::Family Texts()
{
    elementcalls::Family f;
    f.kind = kElementText;
    // The cast is unchecked, so the function may be handed text elements alone; f.kind has to stay
    // in step with the type named in the cast. Text is printed in single quotes and a null pointer
    // as a bare dash, which keeps a null text apart from an empty one ('') and from a text that is
    // itself a dash. The four alignment bytes share one number, lowest byte first: halign 2 with
    // valign 1 gives 2 + 1 * 256 = 258. Blend is cast to unsigned, so -1 prints as 4294967295.
    f.fields = [](CLayerElementBase* base) {
        const auto* e = static_cast<CLayerTextElement*>(base);
        return elementcalls::Fields{
            {"x", Fmt(e->m_x)},
            {"y", Fmt(e->m_y)},
            {"font", Fmt(e->m_fontIndex)},
            {"xscale", Fmt(e->m_xscale)},
            {"yscale", Fmt(e->m_yscale)},
            {"angle", Fmt(e->m_angle)},
            {"blend", Fmt(uint32_t(e->m_blend))},
            {"alpha", Fmt(e->m_alpha)},
            {"xorigin", Fmt(e->m_xorigin)},
            {"yorigin", Fmt(e->m_yorigin)},
            {"origin", Fmt(e->m_origin)},
            {"text", e->m_text ? "'" + std::string(e->m_text) + "'" : "-"},
            {"align", Fmt(e->m_halign | e->m_valign << 8 | e->m_alignExtra[0] << 16 | e->m_alignExtra[1] << 24)},
            {"charsp", Fmt(e->m_charSpacing)},
            {"linesp", Fmt(e->m_lineSpacing)},
            {"parasp", Fmt(e->m_paragraphSpacing)},
            {"framew", Fmt(e->m_frameWidth)},
            {"frameh", Fmt(e->m_frameHeight)},
            {"wrap", Fmt(e->m_wrap)},
            {"wrapmode", Fmt(e->m_wrapMode)},
        };
    };
    // The baseline for a created element: a row beginning with "+" lists the fields that differ
    // from it. The create of $n passes 0 for x and y, which equal the defaults, so its row names
    // the layer, font and text and leaves x and y out.
    f.defaults = {{"x", "0"},       {"y", "0"},        {"font", "-1"},  {"xscale", "1"},  {"yscale", "1"},
                  {"angle", "0"},   {"blend", "16777215"}, {"alpha", "1"}, {"xorigin", "0"}, {"yorigin", "0"},
                  {"origin", "0"},  {"text", "-"},     {"align", "0"},  {"charsp", "0"},  {"linesp", "0"},
                  {"parasp", "0"},  {"framew", "-1"},  {"frameh", "-1"}, {"wrap", "0"},   {"wrapmode", "0"}};
    return f;
}

// Puts the function name in front of the shared wording, so "layer_text_x" becomes "layer_text_x()
// - wrong number of arguments". The short layer_text_create call spells its message out instead,
// because the name reported there is layer_textitem_create.
std::string CountError(const char* name) { return std::string(name) + "() - wrong number of arguments"; }

TEST(LayerTextFunctions, CallsOnARunningRoom)
{
    // Each row gives a call, its answer, then the message and the field changes, both empty when
    // left out. These rows come first because they bind $a, which the later rows set, read and
    // destroy. A number passed as the text is stored as a string: 12 becomes '12'.
    const std::vector<Row> create = {
        {"layer_text_get_id('Assets', 'T')", "number $t"},
        {"layer_text_get_id('Assets', 'spr')", "number -1"},
        {"layer_text_get_id('nothing', 't')", "number -1"},
        {"layer_text_exists('Assets', $t)", "number 1"},
        {"layer_text_exists('Assets', $spr)", "number 0"},
        {"layer_text_exists('Assets')", "number 0", CountError("layer_text_exists")},

        {"$a = layer_text_create('Assets', 5, 6.5, ref:font:0, 'Hello')", "number $a", "",
         "+$a $a.layer=Assets $a.x=5 $a.y=6.5 $a.font=0 $a.text='Hello'"},
        {"$n = layer_text_create(2, 0, 0, 0, 12)", "number $n", "",
         "+$n $n.layer=Assets $n.font=0 $n.text='12'"},
        {"layer_text_create('Assets', 5, 6, 0)", "number -1", "layer_textitem_create() - wrong number of arguments"},
        {"layer_text_create('nothing', 5, 6, 0, 'x')", "number -1",
         "layer_textitem_create() - could not find specified layer in current room"},
    };
    // Each refused on one argument: nothing is made.
    const std::vector<Row> refused = {
        {"layer_text_create('Assets', 5, 6, 1, 'x')", "number -1",
         "layer_text_create argument 4 invalid reference to (font) - requested 1 max is 1"},
        {"layer_text_create('Assets', 5, 6, undefined, 'x')", "number -1", "layer_text_create argument 4 incorrect type (undefined) expecting a font"},
    };
    // Row order matters: the getters read back what the setters above them left, and the destroy
    // rows come last. For example, halign 258 keeps its low byte, 2; valign 1 then fills the next
    // byte, so align reads 258, and the getters later answer 2 and 1. The refused font -1 changes
    // nothing, so the font getter still answers font f.
    const std::vector<Row> fields = {
        // The setters of the first group answer 0, the rest -1.
        {"layer_text_font($a, -1)", "number 0", "layer_text_font argument 2 invalid reference to (font) - requested -1 max is 1"},
        {"layer_text_text($a, 'Bye')", "number 0", "", "$a.text='Bye'"},
        {"layer_text_text($t, 'Mine')", "number 0", "", "$t.text='Mine'"},
        {"layer_text_halign($a, 258)", "number 0", "", "$a.align=2"},
        {"layer_text_valign($a, 1)", "number 0", "", "$a.align=258"},
        {"layer_text_x($a, 100)", "number 0", "", "$a.x=100"},
        {"layer_text_y($a, -7, 'ignored')", "number 0", "", "$a.y=-7"},
        {"layer_text_xscale($a, 2)", "number 0", "", "$a.xscale=2"},
        {"layer_text_yscale($a, 3)", "number 0", "", "$a.yscale=3"},
        {"layer_text_x($a)", "number 0", CountError("layer_text_x")},
        {"layer_text_yscale()", "number 0", CountError("layer_text_yscale")},
        {"layer_text_angle($a, 90)", "number -1", "", "$a.angle=90"},
        {"layer_text_blend($a, -1)", "number -1", "", "$a.blend=4294967295"},
        {"layer_text_alpha($a, 2)", "number -1", "", "$a.alpha=2"},
        {"layer_text_xorigin($a, 1.5)", "number -1", "", "$a.xorigin=1.5"},
        {"layer_text_yorigin($a, 2.5)", "number -1", "", "$a.yorigin=2.5"},
        {"layer_text_origin($a, 4)", "number -1", "", "$a.origin=4"},
        {"layer_text_charspacing($a, 1)", "number -1", "", "$a.charsp=1"},
        {"layer_text_linespacing($a, 2)", "number -1", "", "$a.linesp=2"},
        {"layer_text_paragraphspacing($a, 3)", "number -1", "", "$a.parasp=3"},
        {"layer_text_framew($a, 40)", "number -1", "", "$a.framew=40"},
        {"layer_text_frameh($a, 30)", "number -1", "", "$a.frameh=30"},
        {"layer_text_wrap($a, true)", "number -1", "", "$a.wrap=1"},
        {"layer_text_wrapmode($a, 2)", "number -1", "", "$a.wrapmode=2"},
        {"layer_text_angle($a)", "number -1", CountError("layer_text_angle")},
        {"layer_text_halign($a)", "number 0", CountError("layer_text_halign")},
        {"layer_text_angle($spr, 5)", "number -1"},
        {"layer_text_text(999, 'x')", "number 0"},

        {"layer_text_get_x($a)", "number 100"},
        {"layer_text_get_y($a, 'ignored')", "number -7"},
        {"layer_text_get_xscale($a)", "number 2"},
        {"layer_text_get_yscale($a)", "number 3"},
        {"layer_text_get_angle($a)", "number 90"},
        {"layer_text_get_blend($a)", "number 4294967295"},
        {"layer_text_get_alpha($a)", "number 2"},
        {"layer_text_get_font($a)", "ref ref font f"},
        {"layer_text_get_xorigin($a)", "number 1.50"},
        {"layer_text_get_yorigin($a)", "number 2.50"},
        {"layer_text_get_origin($a)", "number 4"},
        {"layer_text_get_text($a)", "string Bye"},
        {"layer_text_get_halign($a)", "int32 2"},
        {"layer_text_get_valign($a)", "int32 1"},
        {"layer_text_get_charspacing($a)", "number 1"},
        {"layer_text_get_linespacing($a)", "number 2"},
        {"layer_text_get_paragraphspacing($a)", "number 3"},
        {"layer_text_get_framew($a)", "number 40"},
        {"layer_text_get_frameh($a)", "number 30"},
        {"layer_text_get_wrap($a)", "number 1"},
        {"layer_text_get_wrapmode($a)", "number 2"},
        // Missing elements: the getters' defaults (0 for the first group).
        {"layer_text_get_x()", "number 0", CountError("layer_text_get_x")},
        {"layer_text_get_x(999)", "number 0"},
        {"layer_text_get_text(999)", "number 0"},
        {"layer_text_get_font($spr)", "number 0"},
        {"layer_text_get_halign(999)", "number 0"},
        {"layer_text_get_xscale(999)", "number -1"},
        {"layer_text_get_wrap(999)", "number -1"},
        {"layer_text_get_blend(999)", "number -1"},
        {"layer_text_get_text()", "number 0", CountError("layer_text_get_text")},

        // Removing: any kind, marked now and gone after the frame stage.
        {"layer_text_destroy($a)", "number -1", "", "$a.pending=1"},
        {"layer_text_get_x($a)", "number 0"},
        {"layer_text_exists('Assets', $a)", "number 0"},
        {"layer_text_destroy($spr)", "number -1"},
        {"layer_text_destroy()", "number -1", CountError("layer_text_destroy")},
    };
    elementcalls::TableRun table(Texts());
    int frames = 0;
    // Starts at 0 so that a run which never reaches the second frame fails the final check.
    int32_t spriteGone = 0;
    const auto run = elementcalls::RunGame(kGame, 2, [&](int64_t) {
        // All calls are made in the first frame. The removals can't be checked there, since a
        // destroyed element is just marked until the frame stage ends, so this branch returns and
        // the second frame looks at the result.
        if (++frames == 1) {
            table.Start();
            table.Run(create);
            // Read after the successful creates, so that the refused rows alone lie between the
            // two counts. The count catches an element taken from the pool but never put on a
            // layer, which a look at the room's elements would miss.
            const int32_t freeBefore = CLayerManager::m_TextElementPool.FreeCount();
            table.Run(refused);
            EXPECT_EQ(CLayerManager::m_TextElementPool.FreeCount(), freeBefore) << "a refused create kept an element";
            table.Run(fields);
            return;
        }
        table.Expect("-$a", "removed once the frame stage ended");
        // The table is set up for text elements, so the sprite's removal needs its own lookup by
        // id; its destroy row lists no change for the same reason.
        spriteGone = CLayerManager::GetElementFromID(g_RunningRoom, table.Id("$spr")) == nullptr;
    });
    EXPECT_EQ(run.exitStatus, 0) << run.log;
    // Without two frames the removal checks in the second one would be skipped silently.
    EXPECT_EQ(frames, 2);
    EXPECT_TRUE(spriteGone) << "layer_text_destroy removes an element of any kind";
}

} // namespace
