// Track evaluation: the values a track's parameter sub-tracks give at the
// play head, gathered in a TrackEval record with a bit per parameter set,
// and the evaluation nodes that hold one record per track position while a
// sequence plays. The track's EvaluateTrack (declared with the tracks)
// fills the record; the built-in name of each sub-track says which field.
#pragma once

#include <cstdint>
#include <cstring>

#include "gfx/Matrix.h"
#include "sequence/SequenceBase.h"

class CSequenceBaseTrack;
class IKeyframeStore;

// The parameters sub-tracks drive, by built-in name; the bit of a
// parameter in the set and eval masks is its number.
enum SeqBuiltinParam : int32_t {
    kSeqParamGain = 5,
    kSeqParamPitch = 6,
    kSeqParamFalloff = 7,
    kSeqParamRotation = 8,
    kSeqParamColourAdd = 9,
    kSeqParamColourMultiply = 10,
    kSeqParamPosition = 14,
    kSeqParamScale = 15,
    kSeqParamOrigin = 16,
    kSeqParamImageSpeed = 17,
    kSeqParamImageIndex = 18,
    kSeqParamFrameSize = 20,
    kSeqParamCharacterSpacing = 21,
    kSeqParamLineSpacing = 22,
    kSeqParamParagraphSpacing = 23,
    kSeqParamThickness = 24,
    kSeqParamCoreColour = 25,
    kSeqParamGlowStart = 26,
    kSeqParamGlowEnd = 27,
    kSeqParamGlowColour = 28,
    kSeqParamOutlineDistance = 29,
    kSeqParamOutlineColour = 30,
    kSeqParamShadowSoftness = 31,
    kSeqParamShadowOffset = 32,
    kSeqParamShadowColour = 33,
    kSeqParamBus = 34,
    kSeqParamEffectFirst = 35,
    kSeqParamEffectLast = 45,
};

// Bits of TrackEval::animFlags.
enum : uint8_t {
    kTrackEvalXOriginByScript = 1u << 0,
    kTrackEvalYOriginByScript = 1u << 1,
    kTrackEvalImageSpeedGiven = 1u << 2,
    kTrackEvalImageIndexGiven = 1u << 3,
};

// The text effects of a text track's node; colours are bytes red, green,
// blue, alpha, each with its alpha also as a fraction.
struct TrackEvalTextEffects {
    uint8_t effectsEnabled = 0;
    float thickness = 0.0f;
    uint8_t coreColour[4] = {255, 255, 255, 255};
    float coreAlpha = 1.0f;
    uint8_t glowEnabled = 0;
    float glowStart = 0.0f;
    float glowEnd = 32.0f;
    uint8_t glowColour[4] = {255, 255, 255, 255};
    float glowAlpha = 1.0f;
    uint8_t outlineEnabled = 0;
    float outlineDist = 1.0f;
    uint8_t outlineColour[4] = {0, 0, 0, 255};
    float outlineAlpha = 1.0f;
    uint8_t dropShadowEnabled = 0;
    float shadowSoftness = 0.0f;
    float shadowOffsetX = 0.0f;
    float shadowOffsetY = 0.0f;
    uint8_t shadowColour[4] = {0, 0, 0, 255};
    float shadowAlpha = 1.0f;
};

// Which word of TrackEval::results a track kind uses.
enum : int32_t {
    kTrackEvalFrameSizeX = 0,
    kTrackEvalFrameSizeY = 1,
    kTrackEvalCharacterSpacing = 2,
    kTrackEvalLineSpacing = 3,
    kTrackEvalParagraphSpacing = 4,
};

struct TrackEval {
    qxMatrix matrix{};  // the node's local transform
    float evaluatedAt = -1.0f;
    uint8_t animFlags = 0;
    uint64_t evalMask = 0;  // creation-track values already applied
    uint64_t setMask = 0;   // parameters this evaluation gave
    float posx = 0.0f;
    float posy = 0.0f;
    float rotation = 0.0f;  // degrees
    float scalex = 1.0f;
    float scaley = 1.0f;
    float colormultiply[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
    float coloradd[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float xorigin = 0.0f;
    float yorigin = 0.0f;
    float gain = 1.0f;
    float pitch = 1.0f;
    float falloffRef = 100.0f;
    float falloffMax = 10000.0f;
    float falloffFactor = 1.0f;
    float imageindex = 0.0f;
    float imagespeed = 1.0f;
    // Frames travelled at the animated image speed since the start of the
    // graphic or instance keyframe; -1 when not known.
    float animDistance = 0.0f;
    TrackEvalTextEffects text;
    // By track kind: word 0 the sprite, emitter, particle system or
    // instance, words 0 and 1 together a sequence track's nested sequence,
    // word 1 the sound, word 2 the sequence id; a text track keeps its
    // frame size and spacings here as floats.
    int32_t results[5] = {};

    float ResultFloat(int32_t word) const
    {
        float v;
        std::memcpy(&v, &results[word], sizeof v);
        return v;
    }
    void SetResultFloat(int32_t word, float v) { std::memcpy(&results[word], &v, sizeof v); }
    CSequenceBaseClass* NestedSequence() const
    {
        CSequenceBaseClass* p;
        std::memcpy(&p, results, sizeof p);
        return p;
    }
    void SetNestedSequence(CSequenceBaseClass* p) { std::memcpy(results, &p, sizeof p); }
};
static_assert(sizeof(void*) <= 2 * sizeof(int32_t), "a nested sequence fits two result words");

// The node of one track position (object kind 18).
class TrackEvalNode : public CSequenceBaseClass {
public:
    TrackEvalNode();
    // Also the track, a sequence track's nested sequence, the next node, the
    // parent and the first node below.
    bool Mark4GC(uint32_t* bits, int bitCount) override;

    CSequenceBaseTrack* m_track = nullptr;  // not owned
    TrackEval m_eval;
    TrackEvalNode* m_next = nullptr;
    TrackEvalNode* m_parent = nullptr;
    TrackEvalNode* m_activeTracks = nullptr;
};

// The index of the keyframe whose span holds t (a stretched keyframe runs to
// the next key, a stretched last one without end; the last keyframe also
// holds t = length when its span ends exactly there), or -1.
int32_t GetActiveKeyframeIndex(const IKeyframeStore* store, float t, float length);
