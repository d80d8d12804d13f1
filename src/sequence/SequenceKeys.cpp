/*
 * Gives the keys of a sequence's tracks their script class and tells the collector what a key
 * refers to. The constructors call SetupObject, which hands the key to SeqScriptClass_Apply. The
 * Mark4GC overrides run the base class's marking first and then add the nested sequence or the
 * curves, and GetCurve picks the one curve a curved key plays from.
 */
#include "sequence/SequenceKeys.h"

#include "core/CollectorHooks.h"
#include "core/ObjectBase.h"
#include "sequence/SequenceObject.h"

CTrackKeyBase::CTrackKeyBase() : CSequenceBaseClass(OBJECT_KIND_TRACK_KEY) {}

void CGraphicTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::GraphicKey); }
void CInstanceTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::InstanceKey); }
void CParticleTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::ParticleKey); }
void CSequenceTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::SequenceKey); }
void CAudioTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::AudioKey); }
void CTextTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::TextKey); }
void CSpriteFramesTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::SpriteFramesKey); }
void CBoolTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::BoolKey); }
void CStringTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::StringKey); }
void CColorTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::ColourKey); }
void CRealTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::RealKey); }
void CAudioEffectTrackKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::AudioEffectKey); }
void CMessageEventKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::MessageEventKey); }
void CMomentEventKey::SetupObject() { SeqScriptClass_Apply(this, SeqScriptClass::MomentEventKey); }

CTextTrackKey::~CTextTrackKey() = default;
CMessageEventKey::~CMessageEventKey() = default;
CMomentEventKey::~CMomentEventKey() = default;

CMomentEventKey::CMomentEventKey()
{
    // Inside this constructor the virtual call reaches this class's own SetupObject; CTrackKeyBase
    // could not make it, as the function is pure there.
    SetupObject();
    Add("event", -1, 0);
}

bool CSequenceTrackKey::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    // An index past the table or at an empty slot names nothing to keep.
    if (CSequence* nested = SequenceTable_At(m_sequence))
        AddGCRefObj(nested, false, this, false);
    return true;
}

bool CCurvedTrackKey::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!CSequenceBaseClass::Mark4GC(bits, bitCount)) return false;
    // Both curves are added whatever m_curveOwned says, though GetCurve returns just one of them.
    if (CAnimCurve* shared = CurveTable_At(m_curveIndex)) AddGCRefObj(SeqObjectOf(shared), false, this, false);
    if (m_curve) AddGCRefObj(SeqObjectOf(m_curve), false, this, false);
    return true;
}

CAnimCurve* CCurvedTrackKey::GetCurve() const
{
    // With m_curveOwned 1 but m_curve null the table decides, and with m_curveOwned 0 a set
    // m_curve is passed over.
    if (m_curveOwned != 0 && m_curve) return m_curve;
    return CurveTable_At(m_curveIndex);
}
