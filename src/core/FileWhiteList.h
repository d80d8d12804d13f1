// Extra places outside the bundle and the save area that game file names may
// reach: the temporary and cache directories and files picked in the open
// and save dialogs. A name ending in "/" admits everything below it; any
// other name admits itself and everything below it.
#pragma once

struct WhiteListEntry {
    WhiteListEntry* pNext;
    char* pName;  // owned, normalised
    bool flag;
};

// Reads may reach the load list, writes the save list.
extern WhiteListEntry* g_pLoadWhiteList;
extern WhiteListEntry* g_pSaveWhiteList;

// Prepends a copy of the name (made absolute and normalised) to the list.
void AddToWhiteList(WhiteListEntry** list, const char* name, bool flag);

// True when the list admits the (absolute, normalised) path.
bool WhiteListAllows(WhiteListEntry* const* list, const char* path);

// Frees every entry of the list.
void FreeWhiteList(WhiteListEntry** list);
