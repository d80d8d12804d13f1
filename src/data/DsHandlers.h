// Small pieces the handlers of the container families share.
#pragma once

#include "core/RValue.h"
#include "data/DsTable.h"
#include "data/DsText.h"

// result becomes a copy of entry, or undefined when there is none.
inline void DsCopyOrUndefined(RValue& result, const RValue* entry)
{
    RELEASE_RValue(&result);
    SetUndefined(&result);
    if (entry) ASSIGN_RValue(&result, entry);
}

// The destroy handlers of the families whose handle must name a live
// container: the slot is emptied, then the container deleted.
template <typename T>
void DsDestroyArgument(RValue* args, DsClass cls)
{
    DS_AutoMutex lock;
    if (!DsArg<T>(args, 0, cls)) return;
    const int32_t index = DsArgumentIndex(args, 0, cls);
    T* container = DsAt<T>(cls, index);
    DsTableOf(cls).Release(index);
    delete container;
}

// result becomes the container's text form.
template <typename T>
void DsWriteResult(RValue& result, T* container)
{
    char* text = nullptr;
    container->WriteToString(&text);
    DsSetTextResult(result, text);
}
