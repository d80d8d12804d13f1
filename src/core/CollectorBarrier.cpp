// The write barrier and greying. Both run on every store of a struct, array
// or method reference, so they allocate only when the grey list grows.
#include <cstring>

#include "core/Array.h"
#include "core/CollectorState.h"
#include "core/CollectorWarm.h"
#include "core/GCArrayThing.h"
#include "core/HashMap.h"
#include "core/MemoryManager.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"

namespace {

inline bool MarkedThisCycle(const QXObjectBase* object) { return object->m_markStamp >= QXObjectBase::ms_currentCounter; }

// An object the running cycle must still reach: not new, not marked, and
// young enough for the generation being collected.
inline bool NeedsGreying(const QXObjectBase* object)
{
    return !BornThisCycle(object) && object->m_markStamp < QXObjectBase::ms_currentCounter &&
           object->m_gen <= GCcollectinggen;
}

}  // namespace

void GC_AppendRef(void* pointer, bool isValue, bool force)
{
    // Entries already visited are dropped rather than the list grown while
    // they are at least half of it: the list stays near the size of what is
    // still to visit, and a cycle over millions of objects never copies a
    // list of millions.
    if (numGCRefs == maxGCRefs && consideringGCRef > 0 && consideringGCRef >= numGCRefs / 2) {
        const int32_t dropped = consideringGCRef;
        numGCRefs -= consideringGCRef;
        std::memmove(pGCRefs, pGCRefs + consideringGCRef, sizeof(GCRef) * size_t(numGCRefs));
        consideringGCRef = 0;
        GC_WarmGreyListMoved(dropped);
    }
    if (numGCRefs == maxGCRefs) {
        maxGCRefs = maxGCRefs ? maxGCRefs * 2 : 1;
        pGCRefs = static_cast<GCRef*>(
            MemoryManager::ReAlloc(pGCRefs, sizeof(GCRef) * uint64_t(maxGCRefs), __FILE__, __LINE__, false));
    }
    pGCRefs[numGCRefs++] = GCRef{pointer, uint8_t(isValue), uint8_t(force), 0};
}

int32_t GCrestRefs = 0;
int32_t GCchildrenThisPart = GC_CHILDREN_PER_PART;
int64_t GCpartDeadline = -1;

void GC_GreyRestLater(QXObjectBase* object)
{
    ++GCrestRefs;
    // Queued while parts remain, so that an object freed meanwhile leaves
    // the list (GC_ForgetObject).
    object->m_flags |= QXOBJ_QUEUED;
    GC_AppendRef(object, false, false);
    pGCRefs[numGCRefs - 1].rest = 1;
}

// Insertion pushes elements of its run one or more places on; only a run
// that wraps past the last place carries elements from places not yet
// greyed to places already greyed: the run that starts at place 0. A map
// that grew was laid out afresh: its greying starts over.
void GC_VarsMoved(QXObjectBase* object, int32_t placesBefore)
{
    const StructVarsMap* vars = object->m_pVars;
    if (!vars || GCstate != GCSTATE_MARKING) {
        object->m_varsGreyNext = -1;
        return;
    }
    if (vars->GetCapacity() != placesBefore) {
        object->m_varsGreyNext = 0;
        return;
    }
    const StructVarsMap::Element* elements = vars->GetElements();
    for (int32_t i = 0; i < placesBefore && elements[i].hash; ++i)
        if (elements[i].v) AddGCRefRValue(elements[i].v, object);
}

void DeterminePotentialRootWork(QXObjectBase* container, QXObjectBase* object)
{
    const bool marking = GCstate == GCSTATE_MARKING;
    bool greyed = false;
    if (marking && NeedsGreying(object) && (MarkedThisCycle(container) || BornThisCycle(container))) {
        AddGCRefObj(object, false, container, false);
        greyed = true;
    }
    const int containerGen = container->m_gen;
    const int objectGen = object->m_gen;
    if (containerGen < objectGen) return;
    // Between equals only while the packing moves the holder up and leaves
    // the object: a store between two objects that both move, or neither,
    // leaves no root behind (every store the program makes during a packing
    // of many steps would otherwise be one, and each young collection would
    // read them all until an older cycle ends).
    if (containerGen == objectGen &&
        (!GCpackingPromotes || !GC_PackingWillPromote(container) || GC_PackingWillPromote(object)))
        return;

    // An older container (or one the packing may still promote past the
    // object): the object is a root of its own generation.
    object->m_flags |= QXOBJ_ROOT;
    GCGens[objectGen].InsertRoot(object);
    if (marking && !greyed && NeedsGreying(object)) AddGCRefObj(object, false, container, false);
    // Collections of the generations in between reach the object through
    // the container.
    for (int g = objectGen + 1; g < containerGen; ++g) {
        container->m_flags |= QXOBJ_ROOT | QXOBJ_MULTIGEN_ROOT;
        GCGens[g].InsertRoot(container);
    }
}

void AddGCRefObj(QXObjectBase* object, bool force, QXObjectBase*, bool)
{
    if (GCyoungmarking) return GC_YoungAppend(object, force);
    if ((object->m_flags & QXOBJ_QUEUED) || MarkedThisCycle(object)) return;
    if (!force && object->m_gen > MaxGen) return;
    object->m_flags |= QXOBJ_QUEUED;
    GC_AppendRef(object, false, force);
}

void AddGCRefRValue(RValue* value, QXObjectBase*)
{
    QXObjectBase* object = nullptr;
    switch (value->Kind()) {
    case VALUE_ARRAY:
        if (value->pRefArray) object = value->pRefArray->m_pHolder;
        break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        object = value->pObj;
        break;
    default:
        return;
    }
    if (object) AddGCRefObj(object, false, nullptr, false);
}

void RVALUE_GC(RValue* value, uint32_t*, int)
{
    switch (value->Kind()) {
    case VALUE_ARRAY:
        if (value->pRefArray && value->pRefArray->m_pHolder) AddGCRefObj(value->pRefArray->m_pHolder, false, nullptr, false);
        break;
    case VALUE_OBJECT:
    case VALUE_ACCESSOR:
        if (value->pObj) AddGCRefObj(value->pObj, false, nullptr, false);
        break;
    default:
        break;
    }
}
