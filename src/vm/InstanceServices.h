// What the interpreter asks of objects and instances. Objects and instances
// sit above the interpreter: their side hands these over once at start-up
// (Object_ConnectInstanceServices). Until then there are no instances and
// no objects, and each call answers so.
#pragma once

#include <vector>

class QXObjectBase;

struct InstanceServiceHooks {
    // The first record the with-iterator yields for a target whose instance
    // flags have neither 0x1 nor 0x100000 set: -1 self, -2 other, -5 the
    // global object, an id that instance, -3 and object indices their
    // instances.
    QXObjectBase* (*firstLive)(int target, QXObjectBase* self, QXObjectBase* other) = nullptr;
    bool (*objectExists)(int index) = nullptr;
    // The object's name; "<undefined>" when there is no such object or it has no name.
    const char* (*objectName)(int index) = nullptr;
    // The live targets of a with-block (created, neither dead, deactivated
    // nor provisionally dead), each once, in discovery order, replacing
    // found's contents: every instance for -3, else an object's instances
    // and then the pending changes and activations of it or a descendant.
    void (*collectWithTargets)(int target, QXObjectBase* self, QXObjectBase* other,
                               std::vector<QXObjectBase*>& found) = nullptr;
    // The instance of an id when it is a live with-target, else null.
    QXObjectBase* (*withTargetInstance)(int id) = nullptr;
};
extern InstanceServiceHooks g_InstanceServices;
void InstanceServices_Connect(const InstanceServiceHooks& hooks);

inline QXObjectBase* Instances_FirstLive(int target, QXObjectBase* self, QXObjectBase* other)
{
    return g_InstanceServices.firstLive ? g_InstanceServices.firstLive(target, self, other) : nullptr;
}

inline bool Instances_ObjectExists(int index)
{
    return g_InstanceServices.objectExists && g_InstanceServices.objectExists(index);
}

inline const char* Instances_ObjectName(int index)
{
    return g_InstanceServices.objectName ? g_InstanceServices.objectName(index) : "<undefined>";
}

inline void Instances_CollectWithTargets(int target, QXObjectBase* self, QXObjectBase* other,
                                         std::vector<QXObjectBase*>& found)
{
    if (g_InstanceServices.collectWithTargets)
        g_InstanceServices.collectWithTargets(target, self, other, found);
    else
        found.clear();
}

inline QXObjectBase* Instances_WithTarget(int id)
{
    return g_InstanceServices.withTargetInstance ? g_InstanceServices.withTargetInstance(id) : nullptr;
}
