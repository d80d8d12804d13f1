/*
 * Ties a skin's life to a collected script object, which disposes the skin it owns on teardown. A
 * count of users keeps the object on the global list while it is above zero.
 */
#include "sprite/SkeletonSkin.h"

#include "core/CollectorHooks.h"
#include "core/RValue.h"
#include "sprite/skeleton/SkeletonTypes.h"

CSkeletonSkin::CSkeletonSkin(spSkin* skin, const spSkeletonData* data)
    : QXObjectBase(0, VALUE_UNSET), m_skin(skin), m_data(data), m_dataSerial(data ? data->serial : 0)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_SKELETON_SKIN;
    m_class = "SkeletonSkin";
}

CSkeletonSkin::~CSkeletonSkin()
{
    if (m_owned) spSkin_dispose(m_skin);
    m_skin = nullptr;
}

void CSkeletonSkin::PreFree()
{
    QXObjectBase::PreFree();
    if (m_owned) spSkin_dispose(m_skin);
    // Cleared so that the destructor, run later by delete, cannot dispose the same skin twice.
    m_skin = nullptr;
}

void CSkeletonSkin::Free(bool keepMap)
{
    QXObjectBase::Free(keepMap);
    delete this;
}

void CSkeletonSkin::ThreadFree(bool keepMap, GCContext* context)
{
    QXObjectBase::ThreadFree(keepMap, context);
    delete this;
}

void CSkeletonSkin::Hold()
{
    // Only the first hold adds the object; two holds need two releases before it leaves the list.
    if (m_refCount++ == 0) AddGlobalObject(this);
}

void CSkeletonSkin::Release()
{
    if (m_refCount <= 0) return;
    if (--m_refCount == 0) RemoveGlobalObject(this);
}

CSkeletonSkin* SkeletonSkin_FromValue(const RValue* value)
{
    if (!value || value->Kind() != VALUE_OBJECT || !value->pObj) return nullptr;
    // The kind must match before the static_cast below is valid.
    if (value->pObj->m_kind != OBJECT_KIND_SKELETON_SKIN) return nullptr;
    return static_cast<CSkeletonSkin*>(value->pObj);
}
