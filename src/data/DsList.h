// CDS_List: the growable array of script values behind the ds_list
// functions; native code fills lists too. Entries may own nested lists and
// maps through the marks on their kind words (DsTable.h).
#pragma once

#include <cstdint>

struct RValue;
class DS_GCProxy;

class CDS_List {
public:
    CDS_List() = default;
    virtual ~CDS_List();
    CDS_List(const CDS_List&) = delete;
    CDS_List& operator=(const CDS_List&) = delete;

    void Add(RValue* value);
    // Before pos; nothing when pos < 0 or pos > count.
    void Insert(int32_t pos, RValue* value);
    // Stores at pos, extending the list; old (when given) first receives a
    // copy of what was there. A negative pos is a script error.
    void Set(int32_t pos, RValue* value, RValue* old);
    // Overwrites an existing entry; outside the list a script error.
    void Replace(int32_t pos, RValue* value);
    void Delete(int32_t pos);
    int32_t Find(RValue* value) const;
    // The entry at pos, null outside the list.
    RValue* GetValue(int32_t pos) const;
    void Sort(bool ascending);
    void Shuffle();
    // Destroys nested containers, empties the entries; keeps the storage.
    void Clear();
    int32_t Size() const { return m_count; }
    bool Empty() const { return m_count == 0; }
    // A copy of source (marks included: both then claim the same nested
    // containers); null clears.
    void Assign(CDS_List* source);

    // The text form (MemoryManager allocation).
    void WriteToString(char** out);
    // False, with the list unchanged, for text that is not a list's (another
    // version or class) or is damaged (cut short, or claiming more than it
    // holds).
    bool ReadFromString(const char* text, bool legacy);

    int32_t m_count = 0;
    int32_t m_capacity = 0;
    RValue* m_items = nullptr;
    uint32_t m_stamp = 0;
    // Set while Clear runs: nested destruction never reaches a list that is
    // already emptying itself (self marks and cycles).
    bool m_clearing = false;
    DS_GCProxy* m_proxy = nullptr;

private:
    void GrowTo(int32_t capacity);
    void NoteStored(RValue* value);
};

// A free slot of the list table (call with DS_AutoMutex held); the caller
// stores its new list there with DsTableOf(DS_CLASS_LIST).Put.
int32_t FindFreeDsListIndex();
// The list in slot index; a script error and null when there is none.
CDS_List* F_DsListGetCDS(int32_t index);
int32_t CountDsListEntries(int32_t* highest, int32_t* tableCount);
