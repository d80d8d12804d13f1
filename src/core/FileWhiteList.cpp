/*
 * Keeps linked lists of paths that file names may reach beyond the usual areas; callers pass the
 * address of a list's head. Names are normalised when added, so a lookup needs only
 * SavePaths::IsInside on each entry. One mutex covers every list.
 */
#include "core/FileWhiteList.h"

#include <cstring>
#include <mutex>

#include "core/MemoryManager.h"
#include "core/SavePaths.h"

WhiteListEntry* g_pLoadWhiteList = nullptr;
WhiteListEntry* g_pSaveWhiteList = nullptr;

namespace {

// Entries are added on the main thread and looked up by file-loading workers.
std::mutex g_whiteListLock;

}  // namespace

void AddToWhiteList(WhiteListEntry** list, const char* name, bool flag)
{
    if (!list || !name || !name[0]) return;
    char full[SavePaths::kPathCapacity];
    // A name that cannot be normalised is dropped without a report. Duplicates are not looked for
    // and simply add another entry.
    if (!SavePaths::Normalise(nullptr, name, full, sizeof full)) return;
    size_t n = strlen(full) + 1;
    auto* entry = static_cast<WhiteListEntry*>(MemoryManager::Alloc(sizeof(WhiteListEntry), __FILE__, __LINE__, true));
    auto* copy = static_cast<char*>(MemoryManager::Alloc(n, __FILE__, __LINE__, false));
    if (!entry || !copy) {
        MemoryManager::Free(entry);
        MemoryManager::Free(copy);
        return;
    }
    memcpy(copy, full, n);
    entry->pName = copy;
    entry->flag = flag;
    // The entry is complete before the lock is taken, so only the linking needs it.
    std::lock_guard<std::mutex> hold(g_whiteListLock);
    entry->pNext = *list;
    *list = entry;
}

bool WhiteListAllows(WhiteListEntry* const* list, const char* path)
{
    if (!list || !path || path[0] != '/') return false;
    // Held for the whole walk, so FreeWhiteList cannot free an entry being read.
    std::lock_guard<std::mutex> hold(g_whiteListLock);
    for (const WhiteListEntry* e = *list; e; e = e->pNext)
        if (SavePaths::IsInside(path, e->pName)) return true;
    return false;
}

void FreeWhiteList(WhiteListEntry** list)
{
    if (!list) return;
    WhiteListEntry* e;
    {
        // Emptying the head under the lock cuts off new lookups, and earlier ones have finished by
        // then, so the entries can be freed outside it.
        std::lock_guard<std::mutex> hold(g_whiteListLock);
        e = *list;
        *list = nullptr;
    }
    while (e) {
        WhiteListEntry* next = e->pNext;
        MemoryManager::Free(e->pName);
        MemoryManager::Free(e);
        e = next;
    }
}
