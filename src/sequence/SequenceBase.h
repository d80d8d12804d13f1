// The base of every sequence object (sequences, tracks, keyframe stores,
// keyframes, keys, curves and what playback adds): a collected script
// object with change tracking against one global change counter. A cache
// remembers the counter when it is filled and later asks IsDirty with that
// value; an object gathers its parts' changes at most once per counter
// value.
#pragma once

#include <cstdint>

#include "core/ObjectBase.h"

class CAnimCurve;
class CSequence;
struct GCContext;

// The global change counter of sequence objects, starting at 1.
int32_t GetCurrSeqObjChangeIndex();
// The counter's value, then the counter goes up by 1.
int32_t GetNextSeqObjChangeIndex();

class CSequenceBaseClass : public QXObjectBase {
public:
    // A collected object of the kind (OBJECT_KIND_SEQUENCE ...) with a table
    // slot; its change and update indices both take GetNextSeqObjChangeIndex().
    explicit CSequenceBaseClass(int32_t kind);
    ~CSequenceBaseClass() override;

    // PreFree, then frees the variables and destroys the object.
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // Raises the change index to the newest change found below the object;
    // nothing by default (sequences, tracks and keys gather nothing).
    virtual void UpdateDirtiness() {}
    // Whether the object, or what its UpdateDirtiness consults, changed
    // after the counter value since.
    virtual bool IsDirty(int32_t since);
    // The object changed now: its change index takes the next counter value.
    virtual void MarkDirty();

    int32_t m_changeIndex;
    int32_t m_updateIndex;
};

// The script classes of sequence objects, each with one shared prototype.
enum class SeqScriptClass : int32_t {
    Sequence,
    Track,
    ClipMaskTrack,
    RealTrack,
    ColourTrack,
    AudioEffectTrack,
    Keyframe,
    GraphicKey,
    InstanceKey,
    ParticleKey,
    SequenceKey,
    AudioKey,
    TextKey,
    SpriteFramesKey,
    BoolKey,
    StringKey,
    ColourKey,
    RealKey,
    AudioEffectKey,
    MessageEventKey,
    MomentEventKey,
    SequenceInstance,
    EvalNode,
    Count
};

// The class name objects of the class carry ("SequenceTrack") and the
// name of its prototype ("SequenceTrackPrototype").
const char* SeqScriptClass_Name(SeqScriptClass c);
const char* SeqScriptClass_PrototypeName(SeqScriptClass c);
// Gives the object the class's name and shared prototype; the prototype is
// made by the first object of the class (again after a restart freed the
// object world) and kept for the run.
void SeqScriptClass_Apply(QXObjectBase* object, SeqScriptClass c);
// Puts the class's script properties, in list order, on its new prototype
// (the lists live with the properties' accessors).
void SeqScriptClass_AddProperties(SeqScriptClass c, QXObjectBase* prototype);

// What sequence objects ask of the sequence table and the curve table,
// which their owners keep and connect when they start; unset, both tables
// are empty.
struct SequenceTableLinks {
    // The sequence in the table's slot; null outside the table or for an
    // empty slot.
    CSequence* (*sequenceAt)(int32_t index) = nullptr;
    // The curve in the global curve table's slot; null likewise.
    CAnimCurve* (*curveAt)(int32_t index) = nullptr;
    // A track lets go of a curve it owns: the curve's slot of the curve
    // table is emptied and the curve leaves the collector's global set.
    void (*releaseOwnedCurve)(CAnimCurve* curve) = nullptr;
};
extern SequenceTableLinks g_SequenceTableLinks;
CSequence* SequenceTable_At(int32_t index);
CAnimCurve* CurveTable_At(int32_t index);

// Curves are sequence objects: CAnimCurve derives from CSequenceBaseClass
// alone, so the object starts where the curve does. Lets this level mark
// and ask curves without their class's declaration.
inline CSequenceBaseClass* SeqObjectOf(CAnimCurve* curve) { return reinterpret_cast<CSequenceBaseClass*>(curve); }
