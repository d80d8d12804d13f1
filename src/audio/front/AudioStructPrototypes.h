// What the bus and effect structs share: their shared prototypes, made once
// per run, the clamp of a parameter value, and whether the library is there
// to take their calls.
#pragma once

#include "audio/front/AudioBusStructs.h"

class QXObjectBase;

// A class's shared prototype, made from its property list the first time an
// object of the class is made, and again after a restart freed the object
// world or renumbered the variables.
class AudioStructPrototype {
public:
    AudioStructPrototype(const char* className, const char* firstProperty, void (*fill)(QXObjectBase*))
        : m_className(className), m_firstProperty(firstProperty), m_fill(fill)
    {
    }
    QXObjectBase* Get();

private:
    const char* m_className;
    const char* m_firstProperty;
    void (*m_fill)(QXObjectBase*);
    QXObjectBase* m_prototype = nullptr;
    int m_slot = -1;
};

// min(maximum, value) raised to the minimum (a NaN becomes the minimum),
// floored for an integer parameter.
double AudioParam_Clamp(const AudioParamDescriptor& descriptor, double value);

// True while the front end is ready: the structs' own library calls are
// skipped silently otherwise (objects collected after the game ended).
bool AudioStructs_LibraryReady();
