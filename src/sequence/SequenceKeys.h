// The keys of sequence tracks: the data of one channel of one keyframe
// (object kind 16). Assets are named by index; only nested sequences and
// curves are objects the collector must follow from a key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sequence/SequenceBase.h"

class CTrackKeyBase : public CSequenceBaseClass {
public:
    CTrackKeyBase();
    // Gives the key its class's name and prototype.
    virtual void SetupObject() = 0;

    // The channel the key stands under in its keyframe's channel map.
    int32_t m_channel = -1;
};

class CGraphicTrackKey : public CTrackKeyBase {
public:
    CGraphicTrackKey() { SetupObject(); }
    void SetupObject() override;
    int32_t m_spriteIndex = -1;
};

class CInstanceTrackKey : public CTrackKeyBase {
public:
    CInstanceTrackKey() { SetupObject(); }
    void SetupObject() override;
    int32_t m_objectIndex = -1;
};

class CParticleTrackKey : public CTrackKeyBase {
public:
    CParticleTrackKey() { SetupObject(); }
    void SetupObject() override;
    int32_t m_particleSystemIndex = -1;
};

class CSequenceTrackKey : public CTrackKeyBase {
public:
    CSequenceTrackKey() { SetupObject(); }
    void SetupObject() override;
    // Also the nested sequence, when the index names one.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // Index into the sequence table.
    int32_t m_sequence = -1;
};

class CAudioTrackKey : public CTrackKeyBase {
public:
    CAudioTrackKey() { SetupObject(); }
    void SetupObject() override;
    int32_t m_soundIndex = -1;
    int32_t m_emitterIndex = -1;
    int32_t m_playbackMode = 0;
};

class CTextTrackKey : public CTrackKeyBase {
public:
    CTextTrackKey() { SetupObject(); }
    ~CTextTrackKey() override;
    void SetupObject() override;
    std::string m_text;
    bool m_wrap = false;
    int32_t m_wrapMode = 0;
    // The low byte the horizontal alignment, the bits from 8 up the vertical.
    int32_t m_alignment = 0;
    int32_t m_origin = 0;
    int32_t m_fontIndex = -1;
};

class CSpriteFramesTrackKey : public CTrackKeyBase {
public:
    CSpriteFramesTrackKey() { SetupObject(); }
    void SetupObject() override;
    int32_t m_imageIndex = 0;
};

class CBoolTrackKey : public CTrackKeyBase {
public:
    CBoolTrackKey() { SetupObject(); }
    void SetupObject() override;
    bool m_value = false;
};

class CStringTrackKey : public CTrackKeyBase {
public:
    CStringTrackKey() { SetupObject(); }
    void SetupObject() override;
    std::string m_value;
};

// What colour, real and audio-effect keys share: a curve of their own or
// one of the curve table's.
class CCurvedTrackKey : public CTrackKeyBase {
public:
    // Also the table's curve at the curve index, when there is one, and the
    // key's own curve.
    bool Mark4GC(uint32_t* bits, int bitCount) override;
    // The key's own curve when it owns one and has it, else the curve
    // table's curve at the curve index, else null.
    CAnimCurve* GetCurve() const;

    // Non-zero when the key holds a curve of its own.
    int32_t m_curveOwned = 0;
    // Index into the global curve table.
    int32_t m_curveIndex = -1;
    CAnimCurve* m_curve = nullptr;
};

class CColorTrackKey : public CCurvedTrackKey {
public:
    CColorTrackKey() { SetupObject(); }
    void SetupObject() override;
    // ARGB: red in the low byte, then green, blue, alpha in the top byte.
    uint32_t m_colour = 0xFFFFFFFFu;
};

class CRealTrackKey : public CCurvedTrackKey {
public:
    CRealTrackKey() { SetupObject(); }
    void SetupObject() override;
    float m_value = 0.0f;
};

class CAudioEffectTrackKey : public CCurvedTrackKey {
public:
    CAudioEffectTrackKey() { SetupObject(); }
    void SetupObject() override;
    float m_value = 0.0f;
};

// A sequence's broadcast key: the messages sent when the play head meets it.
class CMessageEventKey : public CTrackKeyBase {
public:
    CMessageEventKey() { SetupObject(); }
    ~CMessageEventKey() override;
    void SetupObject() override;
    std::vector<std::string> m_events;
};

// A sequence's moment: the script function called when the play head meets
// it. The script variable "event" holds -1 or the method bound when the
// sequences are prepared; the name is kept only until then.
class CMomentEventKey : public CTrackKeyBase {
public:
    CMomentEventKey();
    ~CMomentEventKey() override;
    void SetupObject() override;
    std::string m_functionName;
};
