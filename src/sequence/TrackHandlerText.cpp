// The text-track handler: the pivot that the key's origin puts on the text's
// box, and which text effects the evaluated values switch on.
#include "sequence/SequenceManager.h"
#include "sequence/TrackEval.h"
#include "sequence/TrackHandlers.h"
#include "sprite/Text.h"

namespace {

// The mask is 64 bits wide because the name table numbers parameters past 31, such as 33 for the
// shadow colour; bit must stay from 0 to 63.
bool TextHandlerHasBit(uint64_t mask, int32_t bit) { return (mask >> bit) & 1u; }

// Effects are on only where the evaluation gave a value that differs from
// the plain text's.
void TextHandlerSetEffects(TrackEval& eval)
{
    TrackEvalTextEffects& t = eval.text;
    // Cleared before the early return below, which leaves the glow, outline and drop-shadow flags
    // as they were; effectsEnabled is therefore the flag to test first.
    t.effectsEnabled = 0;
    const uint64_t m = eval.setMask;
    // Ones from the thickness bit up to and including the shadow-colour bit: with 24 and 33, as
    // the name table numbers them, bits 24 to 33 remain.
    const uint64_t effectBits = ((uint64_t(1) << (kSeqParamShadowColour + 1)) - 1) &
                                ~((uint64_t(1) << kSeqParamThickness) - 1);
    if (!(m & effectBits)) return;
    if (TextHandlerHasBit(m, kSeqParamThickness) && t.thickness != 0.0f) t.effectsEnabled = 1;
    const bool coreWhite = t.coreColour[0] == 255 && t.coreColour[1] == 255 && t.coreColour[2] == 255;
    // White at full alpha counts as plain text, so 255, 255, 255 with alpha 0.5 still switches the
    // effects on.
    if (TextHandlerHasBit(m, kSeqParamCoreColour) && (!coreWhite || t.coreAlpha != 1.0f)) t.effectsEnabled = 1;
    // Only distances, softness and offsets are tested: a glow, outline or shadow colour set alone
    // passes the mask check but enables nothing.
    t.glowEnabled = (TextHandlerHasBit(m, kSeqParamGlowStart) && t.glowStart != 0.0f) ||
                    (TextHandlerHasBit(m, kSeqParamGlowEnd) && t.glowEnd != 0.0f);
    t.outlineEnabled = TextHandlerHasBit(m, kSeqParamOutlineDistance) && t.outlineDist != 0.0f;
    t.dropShadowEnabled =
        (TextHandlerHasBit(m, kSeqParamShadowSoftness) && t.shadowSoftness != 0.0f) ||
        (TextHandlerHasBit(m, kSeqParamShadowOffset) && (t.shadowOffsetX != 0.0f || t.shadowOffsetY != 0.0f));
    if (t.glowEnabled || t.outlineEnabled || t.dropShadowEnabled) t.effectsEnabled = 1;
}

} // namespace

void CSequenceManager::HandleTextTrackUpdate(TrackEval* eval, CSequenceTextTrack* track, float head, float length)
{
    if (!eval) return;
    KeyframeStore<CTextTrackKey>* store = TrackHandlerStore<CTextTrackKey>(track);
    const int32_t active = GetActiveKeyframeIndex(store, head, length);
    // Without an active keyframe neither the origin nor the effect flags are touched.
    if (active < 0) return;
    const CTextTrackKey* key = TrackHandlerFirstKey(store->At(active));
    if (key && key->m_origin != 0) {
        // Origin 0 is the box's top left, 4 its centre, 8 its bottom right.
        float width = 0.0f, height = 0.0f;
        // Wrapped text pivots on its frame; unwrapped text has to be measured with the evaluated
        // spacings.
        if (key->m_wrap) {
            width = eval->ResultFloat(kTrackEvalFrameSizeX);
            height = eval->ResultFloat(kTrackEvalFrameSizeY);
        } else {
            GR_Text_Measure_IDEStyle(key->m_text.c_str(), key->m_fontIndex,
                                     eval->ResultFloat(kTrackEvalCharacterSpacing),
                                     eval->ResultFloat(kTrackEvalLineSpacing),
                                     eval->ResultFloat(kTrackEvalParagraphSpacing), &width, &height);
        }
        // The column is origin % 3 and the row origin / 3, each worth half the box: origin 5 on a
        // 200 by 40 box adds 200 to xorigin and 20 to yorigin.
        if (!(eval->animFlags & kTrackEvalXOriginByScript)) eval->xorigin += width * float(key->m_origin % 3) * 0.5f;
        if (!(eval->animFlags & kTrackEvalYOriginByScript)) eval->yorigin += height * float(key->m_origin / 3) * 0.5f;
    }
    TextHandlerSetEffects(*eval);
}
