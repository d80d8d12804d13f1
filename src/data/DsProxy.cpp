/*
 * Ties containers to the garbage collector through a proxy object that is created when first
 * needed. While attached, the proxy is in the global object set and its marker greys the owner's
 * values. Detaching cuts the link to the owner first, then leaves the proxy for the collector to
 * free.
 */
#include "data/DsProxy.h"

#include "core/CollectorHooks.h"
#include "core/RValue.h"

DS_GCProxy::DS_GCProxy(int32_t kind, void* owner, DsMarkOwner marker)
    : QXObjectBase(0, OBJECT_KIND_CONTAINER), m_dsKind(kind), m_owner(owner), m_marker(marker)
{
    TakeSlotAndGeneration();
    m_kind = OBJECT_KIND_CONTAINER;
}

bool DS_GCProxy::Mark4GC(uint32_t* bits, int bitCount)
{
    if (!QXObjectBase::Mark4GC(bits, bitCount)) return false;
    // A detached proxy can still be reached by the collector, so the marker must not run on an
    // owner that may be gone.
    if (m_dsKind != -1 && m_owner && m_marker) m_marker(m_owner, this);
    return true;
}

void DS_GCProxy::Free(bool keepMap)
{
    FreeVars(this, keepMap, nullptr);
    delete this;
}

void DS_GCProxy::ThreadFree(bool keepMap, GCContext* context)
{
    FreeVars(this, keepMap, context);
    delete this;
}

DS_GCProxy* DsEnsureProxy(DS_GCProxy*& proxy, int32_t kind, void* owner, DsMarkOwner marker)
{
    if (!proxy) {
        proxy = new DS_GCProxy(kind, owner, marker);
        AddGlobalObject(proxy);
    }
    return proxy;
}

void DsDetachProxy(DS_GCProxy*& proxy)
{
    if (!proxy) return;
    proxy->m_dsKind = -1;
    proxy->m_owner = nullptr;
    RemoveGlobalObject(proxy);
    proxy = nullptr;
}

void DsStoreOwnedValue(DS_GCProxy*& proxy, int32_t kind, void* owner, DsMarkOwner marker, RValue* slot,
                       const RValue* value)
{
    if (DsIsCollectable(value)) DsEnsureProxy(proxy, kind, owner, marker);
    DsProxyContext context(proxy);
    ASSIGN_RValue(slot, value);
}

// Remembering whether a push took place keeps push and pop paired, even if the collection flag
// changes within the scope.
DsProxyContext::DsProxyContext(DS_GCProxy* proxy) : m_pushed(proxy && fGarbageCollection)
{
    if (m_pushed) PushContextStack(proxy);
}

DsProxyContext::~DsProxyContext()
{
    if (m_pushed) PopContextStack(1);
}
