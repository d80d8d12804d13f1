/*
 * Gathers the collector's figures by reading its shared state and counting the live objects of
 * each generation, without changing any of it.
 */
#include "core/CollectorFigures.h"

#include "core/CollectorState.h"
#include "core/ObjectBase.h"
#include "core/SlotObjects.h"

CollectorFigures GC_ReadFigures()
{
    CollectorFigures figures;
    int32_t seen = 0;
    // Ends once m_used objects were met, so the empty tail of the table is not scanned.
    for (int32_t slot = 0; slot < slotObjects.m_capacity && seen < slotObjects.m_used; ++slot) {
        const QXObjectBase* object = slotObjects.m_pEntries[slot];
        if (!object) continue;
        ++seen;
        if (object->m_gen >= 0 && object->m_gen < GC_GENERATION_COUNT) ++figures.perGeneration[object->m_gen];
    }
    // The last step's collection, when one finished in it.
    const CGCGeneration* last =
        fDidGC && LastGenCollected >= 0 && LastGenCollected < GC_GENERATION_COUNT ? &GCGens[LastGenCollected] : nullptr;
    // Without a finished collection, touched, freed and traversalTime keep their zero defaults.
    figures.collected = last != nullptr;
    if (last) {
        figures.touched = last->m_marked;
        figures.freed = last->m_freed;
        figures.traversalTime = last->m_cycleTime;
    }
    // The relaxed load is atomic but sets no order against the other figures.
    figures.threadTime = uint32_t(GCThreadExecutionTime.load(std::memory_order_relaxed));
    figures.frame = GCframe;
    figures.generationCollected = LastGenCollected;
    return figures;
}
