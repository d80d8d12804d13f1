/*
 * Caches a prototype object for a struct class, clamps parameter values and tells whether the
 * library can take calls. Get reuses its cached object while the checks hold and otherwise makes
 * and fills a new one. The clamp depends on its descriptor alone.
 */
#include "audio/front/AudioStructPrototypes.h"

#include <cmath>

#include "audio/front/AudioFront.h"
#include "core/CollectorHooks.h"
#include "core/CollectorState.h"
#include "core/GCObjectContainer.h"
#include "core/HashMap.h"
#include "core/ObjectBase.h"
#include "core/RValue.h"
#include "core/VariableSlots.h"
#include "vm/PropertyModel.h"

QXObjectBase* AudioStructPrototype::Get()
{
    // The container is asked before the object's fields are read, since the pointer may refer to a
    // freed object.
    QXObjectBase* p = m_prototype;
    if (p && pGCObjectContainer && pGCObjectContainer->m_pObjects->Contains(p) &&
        p->m_kind == OBJECT_KIND_SHARED_PROTOTYPE && p->m_class == m_className &&
        Code_Variable_Find_Slot_From_Name(nullptr, m_firstProperty) == m_slot)
        return p;
    p = JS_NewSharedPrototype(m_className);
    m_fill(p);
    m_prototype = p;
    // Looked up after the fill, so a slot first assigned there is the one remembered.
    m_slot = Code_Variable_Find_Slot_From_Name(nullptr, m_firstProperty);
    return p;
}

double AudioParam_Clamp(const AudioParamDescriptor& descriptor, double value)
{
    // Ordered so that a NaN fails both tests and ends at the minimum.
    double v = descriptor.maximum < value ? descriptor.maximum : value;
    v = v > descriptor.minimum ? v : descriptor.minimum;
    // Flooring comes last: 150.5 with a maximum of 100 gives 100, and 20.9 gives 20.
    return descriptor.integer ? std::floor(v) : v;
}

bool AudioStructs_LibraryReady() { return !Audio_NoAudio() && Audio_GetFrontState() == kAudioReady; }
