// The nine-slice settings as game code holds them: a collected struct of
// class "NineSlice" whose six properties ("left", "top", "right", "bottom",
// "enabled", "tilemode") live on the shared prototype "NineSlicePrototype"
// and read and write the settings themselves, so that a sprite using the
// same settings changes with every write.
#pragma once

#include "core/ObjectBase.h"

class CNineSliceData;
struct RValue;

class CNineSliceObject : public QXObjectBase {
public:
    // Shows settings, taking one reference of them (the object's own).
    explicit CNineSliceObject(CNineSliceData* settings);
    // Lets go of the settings however the object goes.
    ~CNineSliceObject() override;

    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    CNineSliceData* m_settings;  // one reference held; null once freed
};

// The struct value of the settings: the object already showing them while
// it lives, else a new one.
void NineSlice_ToValue(CNineSliceData* settings, RValue* out);
// The settings a value shows: a struct of object kind 20, else null.
CNineSliceData* NineSlice_FromValue(const RValue* value);
