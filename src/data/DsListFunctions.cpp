/*
 * Connects the ds_list script names to CDS_List. A handler typically turns its first argument into
 * a list through ListArg, gives up if there is none, reads the remaining arguments and leaves the
 * work to the list's own method. Values handed out from entries lose their ownership marks, so a
 * script never receives a claim on a nested container along with the value. The mark handlers are
 * where scripts set those claims, which decide what dies with the list when it is cleared or
 * destroyed.
 */
#include "data/DsListFunctions.h"

#include <cstring>

#include "core/Error.h"
#include "core/RValue.h"
#include "core/RefString.h"
#include "data/DsList.h"
#include "data/DsTable.h"
#include "data/DsText.h"
#include "vm/ArgumentReaders.h"
#include "vm/FunctionTable.h"

namespace {

// Null means there is no list to work on; the handlers then return before touching the result.
CDS_List* ListArg(RValue* args) { return DsArg<CDS_List>(args, 0, DS_CLASS_LIST); }

// A copy of an entry with its marks removed.
void CopyOut(RValue& result, const RValue* entry)
{
    // The entry is copied and stripped before result is released, and the list's own entry keeps
    // its marks.
    RValue clean = *entry;
    clean.kind &= KIND_MASK;
    RELEASE_RValue(&result);
    SetUndefined(&result);
    ASSIGN_RValue(&result, &clean);
}

void SetResult(RValue& result, const RValue* value)
{
    RELEASE_RValue(&result);
    SetUndefined(&result);
    ASSIGN_RValue(&result, value);
}

} // namespace

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The lock covers the choice of a slot and the storing of the new list in it, so two threads
    // cannot be given the same index.
    DS_AutoMutex lock;
    const int32_t index = DsTableOf(DS_CLASS_LIST).Allocate(new CDS_List());
    SetRef(&result, REF_DS_LIST, index);
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Looks the list up with DsAt rather than ListArg, so an index whose slot is already empty, as
    // after an earlier destroy, ends at the null test below.
    const int32_t index = DsArgumentIndex(args, 0, DS_CLASS_LIST);
    CDS_List* list = DsAt<CDS_List>(DS_CLASS_LIST, index);
    if (!list) return;
    // The slot is freed before the list dies, so marks inside it (or inside
    // what it owns) that name it again find nothing to destroy.
    DsTableOf(DS_CLASS_LIST).Release(index);
    delete list;
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // CDS_List::Clear takes the same lock again on this thread, so the lock has to remain
    // re-entrant. Holding it here also covers the lookup of the list.
    DS_AutoMutex lock;
    if (CDS_List* list = ListArg(args)) list->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* dest = ListArg(args);
    if (!dest) return;
    // Both handles are resolved before anything changes, so a missing source leaves the
    // destination's contents alone.
    CDS_List* source = DsArg<CDS_List>(args, 1, DS_CLASS_LIST);
    if (!source) return;
    dest->Assign(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args)) SetReal(&result, list->Size());
}

void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args)) SetReal(&result, list->Empty() ? 1.0 : 0.0);
}

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    // Takes as many values as the call supplies, appended in argument order; a call with the list
    // alone adds nothing.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // A position equal to the size appends. One below 0 or beyond the size is ignored without an
    // error.
    if (CDS_List* list = ListArg(args)) list->Insert(QXGetInt32(args, 1), &args[2]);
}

void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // In contrast to ds_list_set, this does not extend the list: a position outside it is a script
    // error.
    if (CDS_List* list = ListArg(args)) list->Replace(QXGetInt32(args, 1), &args[2]);
}

void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args)) list->Delete(QXGetInt32(args, 1));
}

void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Gives the position of the first match, or -1 if there is none.
    if (CDS_List* list = ListArg(args)) SetReal(&result, list->Find(&args[1]));
}

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    // A position outside the list gives undefined and raises no error in GetValue.
    if (const RValue* entry = list->GetValue(QXGetInt32(args, 1))) CopyOut(result, entry);
    else {
        RELEASE_RValue(&result);
        SetUndefined(&result);
    }
}

namespace {

// Answers true or false for an existing entry and undefined for a position outside the list, so a
// script can tell an unmarked entry from an absent one.
void IsMarked(RValue& result, RValue* args, uint32_t mark)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    RELEASE_RValue(&result);
    if (const RValue* entry = list->GetValue(QXGetInt32(args, 1))) SetBool(&result, (entry->kind & mark) != 0);
    else SetUndefined(&result);
}

// Sets a bit in the entry's kind word and leaves its value as it is. From then on, clearing or
// destroying this list also destroys the container the entry names. The result is the entry's
// value without marks, or -1 when the position is outside the list.
void Mark(RValue& result, RValue* args, uint32_t mark)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    RValue* entry = list->GetValue(QXGetInt32(args, 1));
    if (!entry) {
        RELEASE_RValue(&result);
        SetReal(&result, -1);
        return;
    }
    entry->kind |= mark;
    // The copy is made after the mark is set, but CopyOut masks it away again, so storing the
    // result elsewhere does not create a second claim.
    CopyOut(result, entry);
}

} // namespace

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { IsMarked(result, args, DS_MARK_MAP); }
void F_DsListIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) { IsMarked(result, args, DS_MARK_LIST); }
void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int, RValue* args) { Mark(result, args, DS_MARK_LIST); }
void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { Mark(result, args, DS_MARK_MAP); }

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args)) list->Sort(QXGetBool(args, 1));
}

void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_List* list = ListArg(args)) list->Shuffle();
}

void F_DsListWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    char* text = nullptr;
    list->WriteToString(&text);
    DsSetTextResult(result, text);
}

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    const char* text = QXGetString(args, 1);
    // Missing or empty text leaves the list untouched and is not reported, unlike text that
    // ReadFromString refuses.
    if (!text || !*text) return;
    // Legacy reading needs exactly three arguments and a third one above 0; passing 0 is the same
    // as leaving it out.
    const bool legacy = argc == 3 && QXGetInt32(args, 2) > 0;
    if (!list->ReadFromString(text, legacy)) DsReportRefusedText("ds_list_read");
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    const int32_t pos = QXGetInt32(args, 1);
    // A negative position ends here with a warning. ds_list_set_pre and ds_list_set_post have no
    // such test, so for them CDS_List::Set raises its script error.
    if (pos < 0) {
        QXWarning("LIST %d index is negative (%d)\n", QXGetInt32(args, 0), pos);
        return;
    }
    list->Set(pos, &args[2], nullptr);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    list->Set(QXGetInt32(args, 1), &args[2], nullptr);
    // The result is the value just stored, as with a pre-increment, and is taken from the argument
    // rather than read back from the list.
    SetResult(result, &args[2]);
}

void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_List* list = ListArg(args);
    if (!list) return;
    // Set fills result with the previous entry, stripped of marks, before it overwrites the entry,
    // as with a post-increment.
    list->Set(QXGetInt32(args, 1), &args[2], &result);
}

void AddListFunctions()
{
    Function_Add("ds_list_create", F_DsListCreate, 0, true);
    Function_Add("ds_list_destroy", F_DsListDestroy, 1, true);
    Function_Add("ds_list_clear", F_DsListClear, 1, true);
    Function_Add("ds_list_copy", F_DsListCopy, 2, true);
    Function_Add("ds_list_size", F_DsListSize, 1, true);
    Function_Add("ds_list_empty", F_DsListEmpty, 1, true);
    // The count of -1 goes with a handler that loops up to argc; the other handlers index their
    // arguments directly and depend on the count given here.
    Function_Add("ds_list_add", F_DsListAdd, -1, true);
    Function_Add("ds_list_insert", F_DsListInsert, 3, true);
    Function_Add("ds_list_replace", F_DsListReplace, 3, true);
    Function_Add("ds_list_delete", F_DsListDelete, 2, true);
    Function_Add("ds_list_find_index", F_DsListFindIndex, 2, true);
    Function_Add("ds_list_find_value", F_DsListFindValue, 2, true);
    Function_Add("ds_list_is_map", F_DsListIsMap, 2, true);
    Function_Add("ds_list_is_list", F_DsListIsList, 2, true);
    Function_Add("ds_list_mark_as_list", F_DsListMarkAsList, 2, true);
    Function_Add("ds_list_mark_as_map", F_DsListMarkAsMap, 2, true);
    Function_Add("ds_list_sort", F_DsListSort, 2, true);
    Function_Add("ds_list_shuffle", F_DsListShuffle, 1, true);
    Function_Add("ds_list_write", F_DsListWrite, 1, true);
    Function_Add("ds_list_read", F_DsListRead, 2, true);  // a third, legacy argument is read too
    Function_Add("ds_list_set", F_DsListSet, 3, true);
    Function_Add("ds_list_set_pre", F_DsListSetPre, 3, true);
    Function_Add("ds_list_set_post", F_DsListSetPost, 3, true);
}
