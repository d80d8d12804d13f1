/*
 * Gives sequence objects their common creation and destruction, their change stamps and their
 * script class. One global counter drives the tracking: making or marking an object stamps it with
 * the counter's value and moves the counter on, so an object asked IsDirty afterwards gathers
 * again before it compares stamps. Script prototypes are made on first need, kept by class and
 * checked at each use, since a restart or new variable name tables can leave a kept one unusable.
 * Lookups of sequences and curves go through function pointers that their owners fill in.
 */
#include "sequence/SequenceBase.h"

#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/GCObjectContainer.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"
#include "vm/PropertyModel.h"
#include "vm/StringResult.h"

namespace {

// Moved by GetNextSeqObjChangeIndex alone, and upwards, so a larger stamp means a later change.
int32_t g_SeqObjChangeCounter = 1;

struct SeqScriptClassNames {
    const char* name;
    const char* prototype;
};

// Indexed by the SeqScriptClass value, so the rows must stand in the enum's order. Take a
// prototype's name from here rather than adding "Prototype" to the class name: the colour track's
// does not follow that pattern.
constexpr SeqScriptClassNames kSeqScriptClasses[] = {
    {"Sequence", "SequencePrototype"},
    {"SequenceTrack", "SequenceTrackPrototype"},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype"},
    {"SequenceRealTrack", "SequenceRealTrackPrototype"},
    {"SequenceColourTrack", "SequenceColourPrototype"},
    {"SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype"},
    {"SequenceKeyframe", "SequenceKeyframePrototype"},
    {"SequenceGraphicKeyframeData", "SequenceGraphicKeyframeDataPrototype"},
    {"SequenceInstanceKeyframeData", "SequenceInstanceKeyframeDataPrototype"},
    {"SequenceParticleKeyframeData", "SequenceParticleKeyframeDataPrototype"},
    {"SequenceSequenceKeyframeData", "SequenceSequenceKeyframeDataPrototype"},
    {"SequenceAudioKeyframeData", "SequenceAudioKeyframeDataPrototype"},
    {"SequenceTextKeyframeData", "SequenceTextKeyframeDataPrototype"},
    {"SequenceSpriteFramesKeyframeData", "SequenceSpriteFramesKeyframeDataPrototype"},
    {"SequenceBoolKeyframeData", "SequenceBoolKeyframeDataPrototype"},
    {"SequenceStringKeyframeData", "SequenceStringKeyframeDataPrototype"},
    {"SequenceColourKeyframeData", "SequenceColourKeyframeDataPrototype"},
    {"SequenceRealKeyframeData", "SequenceRealKeyframeDataPrototype"},
    {"SequenceAudioEffectKeyframeData", "SequenceAudioEffectKeyframeDataPrototype"},
    {"SequenceMessageEventKeyframeData", "SequenceMessageEventKeyframeDataPrototype"},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype"},
    {"SequenceInstance", "SequenceInstancePrototype"},
    {"SequenceEvalNode", "SequenceEvalNodePrototype"},
};
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(sizeof(kSeqScriptClasses) / sizeof(kSeqScriptClasses[0]) == size_t(SeqScriptClass::Count));

// A restart does not clear these pointers, so an entry may point to a freed object until
// SeqPrototypeIsCurrent has passed it.
QXObjectBase* g_SeqPrototypes[size_t(SeqScriptClass::Count)] = {};
// The variable name tables each prototype's properties were keyed under.
int32_t g_SeqPrototypeTables[size_t(SeqScriptClass::Count)] = {};

// Still one of the objects kept for the run: a restart frees the whole
// object world, and with it every prototype.
bool SeqPrototypeIsCurrent(const QXObjectBase* p, const char* name)
{
    // Contains has to come first: it looks for the address among the kept objects, and p may be
    // read only once it is found there. Kind and class name then rule out a different object that
    // now lives at the same address.
    return p && pGCObjectContainer && pGCObjectContainer->m_pObjects->Contains(const_cast<QXObjectBase*>(p)) &&
           p->m_kind == OBJECT_KIND_SHARED_PROTOTYPE && p->m_class == name;
}

} // namespace

int32_t GetCurrSeqObjChangeIndex() { return g_SeqObjChangeCounter; }
int32_t GetNextSeqObjChangeIndex() { return g_SeqObjChangeCounter++; }

CSequenceBaseClass::CSequenceBaseClass(int32_t kind) : QXObjectBase(0, VALUE_UNSET)
{
    TakeSlotAndGeneration();
    m_kind = kind;
    // Creation moves the counter too: with the counter at 5, both indices become 5 and the counter
    // 6, so the first IsDirty on the new object already gathers.
    m_changeIndex = m_updateIndex = GetNextSeqObjChangeIndex();
}

CSequenceBaseClass::~CSequenceBaseClass() = default;

void CSequenceBaseClass::Free(bool keepMap)
{
    // What PreFree lets go of (weak references to the object, a track's
    // registry entry) goes first, as when the collector frees it.
    PreFree();
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void CSequenceBaseClass::ThreadFree(bool keepMap, GCContext* context)
{
    // Unlike Free, this does not call PreFree itself; it hands the collector's context on to
    // FreeVars. The object is gone on return.
    FreeVars(this, keepMap, context);
    delete this;
}

bool CSequenceBaseClass::IsDirty(int32_t since)
{
    // Gathering runs at most once per counter value, however often asked.
    if (m_updateIndex < GetCurrSeqObjChangeIndex()) {
        // Must run before the comparison below, because an override may raise m_changeIndex.
        UpdateDirtiness();
        m_updateIndex = GetCurrSeqObjChangeIndex();
    }
    return m_changeIndex > since;
}

// Moving the counter also puts the m_updateIndex of other objects behind it. With the counter at
// 7, this object is stamped 7 and the counter becomes 8, so a parent that last gathered at 7
// gathers again when next asked.
void CSequenceBaseClass::MarkDirty() { m_changeIndex = GetNextSeqObjChangeIndex(); }

const char* SeqScriptClass_Name(SeqScriptClass c) { return kSeqScriptClasses[size_t(c)].name; }
const char* SeqScriptClass_PrototypeName(SeqScriptClass c) { return kSeqScriptClasses[size_t(c)].prototype; }

void SeqScriptClass_Apply(QXObjectBase* object, SeqScriptClass c)
{
    // c is used as an index unchecked, so it must be a real class, below Count.
    const SeqScriptClassNames& names = kSeqScriptClasses[size_t(c)];
    QXObjectBase*& prototype = g_SeqPrototypes[size_t(c)];
    // A prototype made under other name tables (before this game's, or
    // outside any game) holds its properties under slots that now name
    // other variables.
    int32_t& tables = g_SeqPrototypeTables[size_t(c)];
    if (!SeqPrototypeIsCurrent(prototype, names.prototype) || tables != Code_Variable_TablesMade()) {
        // prototype refers to the kept table entry, so this replaces it for later objects too.
        // Objects that were given the earlier prototype are not changed here.
        prototype = JS_NewSharedPrototype(names.prototype);
        SeqScriptClass_AddProperties(c, prototype);
        tables = Code_Variable_TablesMade();
    }
    object->m_class = names.name;
    object->m_prototype = prototype;
    DeterminePotentialRoot(object, prototype);
}

SequenceTableLinks g_SequenceTableLinks;

CSequence* SequenceTable_At(int32_t index)
{
    // The index is passed on as it is; the function behind the link has to deal with one outside
    // the table.
    return g_SequenceTableLinks.sequenceAt ? g_SequenceTableLinks.sequenceAt(index) : nullptr;
}

CAnimCurve* CurveTable_At(int32_t index)
{
    return g_SequenceTableLinks.curveAt ? g_SequenceTableLinks.curveAt(index) : nullptr;
}
