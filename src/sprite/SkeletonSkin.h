// A skin game code builds from a skeleton's named skins: a collected script
// struct (object kind 23) holding its own skin. Poses that show it keep it
// alive through their count of users (it sits on the global object list
// while any pose shows it).
#pragma once

#include <cstdint>

#include "core/ObjectBase.h"

struct spSkin;
struct spSkeletonData;

class CSkeletonSkin : public QXObjectBase {
public:
    // Takes the skin (owned) made for the skeleton data.
    CSkeletonSkin(spSkin* skin, const spSkeletonData* data);
    ~CSkeletonSkin() override;

    void PreFree() override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    // The skin shown; null once freed.
    spSkin* m_skin;
    // The skeleton data the skin's slot numbers belong to: a pose of other
    // data must not show it.
    const spSkeletonData* m_data;
    uint64_t m_dataSerial;
    bool m_owned = true;
    // Poses showing the skin.
    int32_t m_refCount = 0;

    // A pose starts or stops showing the skin.
    void Hold();
    void Release();
};

// The skin a value holds: a struct of object kind 23, else null.
CSkeletonSkin* SkeletonSkin_FromValue(const RValue* value);
