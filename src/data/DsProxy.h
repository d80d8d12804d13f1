// DS_GCProxy: the collected object that keeps the arrays and structs stored
// in a container alive. It sits in the global object set (a root) while its
// container lives and greys every value the container holds.
#pragma once

#include "core/ObjectBase.h"
#include "core/RValue.h"

// Greys every value the owner holds (AddGCRefRValue with the proxy as referrer).
using DsMarkOwner = void (*)(void* owner, QXObjectBase* proxy);

class DS_GCProxy : public QXObjectBase {
public:
    // kind: 1 map, 2 list, 3 stack, 4 queue, 5 grid, 6 priority queue, 7 a
    // room layer's scripts, 8 a camera's scripts.
    DS_GCProxy(int32_t kind, void* owner, DsMarkOwner marker);

    bool Mark4GC(uint32_t* bits, int bitCount) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* context) override;

    int32_t m_dsKind;   // -1 once detached
    void* m_owner;
    DsMarkOwner m_marker;
};

// The owner's proxy, made (and rooted) when missing.
DS_GCProxy* DsEnsureProxy(DS_GCProxy*& proxy, int32_t kind, void* owner, DsMarkOwner marker);
// Detaches the proxy and hands it to the collector; proxy becomes null.
void DsDetachProxy(DS_GCProxy*& proxy);
// Whether storing the value needs a proxy: arrays, structs and accessors.
inline bool DsIsCollectable(const RValue* value)
{
    const uint32_t k = value->Kind();
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

// Stores value in slot, a value cell of the owner: a collectable value makes
// the owner's proxy first, and the store is recorded as the proxy's reference.
void DsStoreOwnedValue(DS_GCProxy*& proxy, int32_t kind, void* owner, DsMarkOwner marker, RValue* slot,
                       const RValue* value);

// Pushes the proxy (when there is one) as the collector's context for a scope.
class DsProxyContext {
public:
    explicit DsProxyContext(DS_GCProxy* proxy);
    ~DsProxyContext();
    DsProxyContext(const DsProxyContext&) = delete;
    DsProxyContext& operator=(const DsProxyContext&) = delete;

private:
    bool m_pushed;
};
