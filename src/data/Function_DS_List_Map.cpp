// ds_list and ds_map built-ins. Every map built-in holds "DsMutex" for its whole call; of the
// list built-ins only ds_list_create and ds_list_clear take it.
#include "data/Function_DS_Routines.h"

#include "core/Console.h"
#include "vm/Code_Main.h"
#include "vm/Number_Text.h"

namespace {
// A copy for the script of a value read singly from a list or map: the marks stay behind.
void ResultUnmarked(RValue& result, const RValue* value)
{
    DS_CopyOut(&result, value);
    result.flags = 0;
}

// Lists and maps report only an index outside their table; an empty slot is ignored.
template <class T> void DestroyInTable(const DsTable<T>& table, int argc, RValue* args, void (*destroy)(int32_t))
{
    DsArgs a(argc, args, 1);
    int32_t handle = ZqGI32(a(), 0);
    // Only the range is tested, so destroy must cope with an empty slot. With m_length 16, handle
    // 16 raises the error, while handle 5 goes to destroy even if that slot was emptied before.
    if (handle < 0 || handle >= table.m_length)
        DS_MissingError();
    else
        destroy(handle);
}

// The mark is a bit inside the value's kind, so the number has to be set first; setting it
// afterwards would write the kind anew and lose the mark.
RValue MarkedHandle(int32_t handle, uint32_t mark)
{
    RValue v;
    RValue_SetReal(&v, handle);
    DS_MarkValue(&v, mark);
    return v;
}
} // namespace

DS_ROUTINE(F_DsListCreate)
{
    DsMutexScope lock;
    // The lock covers both finding the slot and filling it, so two threads cannot be given the
    // same one. The slot array is read only after the search, so it is current even if the search
    // had to replace it.
    int32_t handle = DsList_FindFreeSlot();
    g_DSLists.m_pSlots[handle] = new CDS_List();
    DS_ResultReal(result, handle);
}
DS_ROUTINE(F_DsListDestroy) { DestroyInTable(g_DSLists, argc, args, DsList_DestroySlot); }
DS_ROUTINE(F_DsListClear)
{
    DsMutexScope lock;
    DsClearOf(g_DSLists, argc, args);
}
DS_ROUTINE(F_DsListCopy) { DsCopyOf(g_DSLists, argc, args); }
DS_ROUTINE(F_DsListSize)
{
    // Set before the lookup, so a bad handle still answers 0. ds_list_empty has no such default
    // and leaves result alone in that case.
    DS_ResultReal(result, 0);
    DsSizeOf(result, g_DSLists, argc, args);
}
DS_ROUTINE(F_DsListEmpty) { DsEmptyOf(result, g_DSLists, argc, args); }
DS_ROUTINE(F_DsListAdd)
{
    // A call without a value to add gets the same error as a bad handle, even when the list
    // exists.
    if (argc < 2) {
        DS_MissingError();
        return;
    }
    // Only the handle needs padding here. The values are read from args itself and bounded by
    // argc, so there may be more of them than the eight DsArgs can hold: (list, 5, 6, 7) adds
    // three, in the order given.
    DsWith(g_DSLists, argc, args, 1, [&](CDS_List* l, const RValue*) {
        for (int i = 1; i < argc; ++i)
            l->Add(&args[i]);
    });
}
DS_ROUTINE(F_DsListInsert)
{
    DsWith(g_DSLists, argc, args, 3, [](CDS_List* l, const RValue* a) { l->Insert(ZqGI32(a, 1), &a[2]); });
}
DS_ROUTINE(F_DsListReplace)
{
    DsWith(g_DSLists, argc, args, 3, [](CDS_List* l, const RValue* a) { l->Replace(ZqGI32(a, 1), &a[2]); });
}
DS_ROUTINE(F_DsListDelete)
{
    DsWith(g_DSLists, argc, args, 2, [](CDS_List* l, const RValue* a) { l->Delete(ZqGI32(a, 1)); });
}
DS_ROUTINE(F_DsListFindIndex)
{
    DsWith(g_DSLists, argc, args, 2, [&](CDS_List* l, const RValue* a) { DS_ResultReal(result, l->FindIndex(&a[1])); });
}

namespace {
// Runs f on the element at the position of argument 1; nothing outside the list.
template <class F> void WithElement(int argc, RValue* args, F f)
{
    // GetPtr answers null for a position outside the list. f is then skipped, so whatever its
    // caller put in result beforehand remains the answer.
    DsWith(g_DSLists, argc, args, 2, [&](CDS_List* l, const RValue* a) {
        if (RValue* v = l->GetPtr(ZqGI32(a, 1)))
            f(v);
    });
}
} // namespace

DS_ROUTINE(F_DsListFindValue)
{
    WithElement(argc, args, [&](RValue* v) { ResultUnmarked(result, v); });
}
DS_ROUTINE(F_DsListIsMap)
{
    // The mark is kept in the stored element's kind, so it is tested on the element itself; a copy
    // made by ResultUnmarked would have lost it.
    WithElement(argc, args, [&](RValue* v) { DS_ResultBool(result, (v->kind & DS_MARK_MAP) != 0); });
}
DS_ROUTINE(F_DsListIsList)
{
    WithElement(argc, args, [&](RValue* v) { DS_ResultBool(result, (v->kind & DS_MARK_LIST) != 0); });
}
DS_ROUTINE(F_DsListMarkAsList)
{
    // Remains the answer when the handle is bad or the position is outside the list.
    DS_ResultReal(result, -1);
    WithElement(argc, args, [&](RValue* v) {
        // v points into the list, so the mark is set on the stored element; the script then
        // receives a copy without it.
        DS_MarkValue(v, DS_MARK_LIST);
        ResultUnmarked(result, v);
    });
}
DS_ROUTINE(F_DsListMarkAsMap)
{
    DS_ResultReal(result, -1);
    WithElement(argc, args, [&](RValue* v) {
        DS_MarkValue(v, DS_MARK_MAP);
        ResultUnmarked(result, v);
    });
}
DS_ROUTINE(F_DsListSort)
{
    DsWith(g_DSLists, argc, args, 2, [](CDS_List* l, const RValue* a) { l->Sort(ZqGB(a, 1)); });
}
DS_ROUTINE(F_DsListShuffle)
{
    DsWith(g_DSLists, argc, args, 1, [](CDS_List* l, const RValue*) { l->Shuffle(); });
}
DS_ROUTINE(F_DsListWrite) { DsWriteOf(result, g_DSLists, argc, args); }
DS_ROUTINE(F_DsListRead)
{
    DsArgs a(argc, args, 2);
    CDS_List* l = DsArg(g_DSLists, a(), 0);
    // A string without text counts as nothing to read: ReadText is not called and the list keeps
    // its contents. The text is looked up only for a list that exists, so a bad handle raises just
    // one error.
    const char* text = l ? DS_TextArg(a(), 1) : nullptr;
    if (text)
        l->ReadText(text, DS_LegacyArg(argc, a()));
}
DS_ROUTINE(F_DsListSet)
{
    DsArgs a(argc, args, 3);
    CDS_List* l = DsArg(g_DSLists, a(), 0);
    if (!l)
        return;
    int32_t position = ZqGI32(a(), 1);
    // Only negative positions are stopped here, with a console message and no runtime error. Any
    // other position, also one past the end, is left to Set.
    if (position < 0) {
        g_pErrorConsole->Printf("LIST %d index is negative (%d)\n", ZqGI32(a(), 0), position);
        return;
    }
    l->Set(position, &a[2], nullptr);
}
DS_ROUTINE(F_DsListSetPre)
{
    DsArgs a(argc, args, 3);
    if (CDS_List* l = DsArg(g_DSLists, a(), 0)) {
        l->Set(ZqGI32(a(), 1), &a[2], nullptr);
        // The answer is the value passed in, taken from the argument and not read back from the
        // list, so it does not depend on what Set did with the position.
        DS_ResultCopy(result, &a[2]);
    }
}
DS_ROUTINE(F_DsListSetPost)
{
    DsArgs a(argc, args, 3);
    if (CDS_List* l = DsArg(g_DSLists, a(), 0)) {
        // Here Set is given result to fill, where the other two forms pass null because they need
        // nothing back.
        l->Set(ZqGI32(a(), 1), &a[2], &result);
        // A value coming from the list can still carry a map or list mark in its kind; the mask
        // removes it so that the script sees a plain value.
        result.kind &= KIND_MASK;
        result.flags = 0;
    }
}

DS_ROUTINE(F_DsMapCreate)
{
    DsMutexScope lock;
    // Exactly one argument is taken as the bucket count: 64 gives 64 buckets, while no argument,
    // or more than one, gives 256.
    int32_t buckets = argc == 1 ? ZqGI32(args, 0) : 256;
    int32_t handle = DsMap_FindFreeSlot();
    g_DSMaps.m_pSlots[handle] = new CDS_Map(buckets);
    DS_ResultReal(result, handle);
}
DS_ROUTINE(F_DsMapDestroy)
{
    DsMutexScope lock;
    DestroyInTable(g_DSMaps, argc, args, DsMap_DestroySlot);
}
DS_ROUTINE(F_DsMapClear)
{
    DsMutexScope lock;
    DsClearOf(g_DSMaps, argc, args);
}
DS_ROUTINE(F_DsMapCopy)
{
    DsMutexScope lock;
    DsCopyOf(g_DSMaps, argc, args);
}
DS_ROUTINE(F_DsMapSize)
{
    DsMutexScope lock;
    DsSizeOf(result, g_DSMaps, argc, args);
}
DS_ROUTINE(F_DsMapEmpty)
{
    DsMutexScope lock;
    DsEmptyOf(result, g_DSMaps, argc, args);
}
DS_ROUTINE(F_DsMapAdd)
{
    DsMutexScope lock;
    // A bad handle keeps this 0, the same answer as when Add returns false.
    DS_ResultReal(result, 0);
    DsArgs a(argc, args, 3);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        DS_ResultReal(result, m->Add(&a[1], &a[2]) ? 1 : 0);
}
DS_ROUTINE(F_DsMapSet)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 3);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        m->Set(&a[1], &a[2], nullptr);
}
DS_ROUTINE(F_DsMapSetPre)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 3);
    // Copied before the handle is looked up, so the value is the answer even when the map does not
    // exist; the list form answers only for a list that was found.
    DS_ResultCopy(result, &a[2]);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        m->Set(&a[1], &a[2], nullptr);
}
DS_ROUTINE(F_DsMapSetPost)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 3);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0)) {
        m->Set(&a[1], &a[2], &result);
        // As in ds_list_set_post, strips the marks that a value kept in the map may carry.
        result.kind &= KIND_MASK;
        result.flags = 0;
    }
}

namespace {
// ds_map_add_list and ds_map_add_map: the value must be a plain number naming a container.
template <class T> void AddMarked(RValue& result, int argc, RValue* args, const DsTable<T>& table, uint32_t mark,
                                  const char* invalid)
{
    DsMutexScope lock;
    DS_ResultReal(result, 0);
    DsArgs a(argc, args, 3);
    CDS_Map* m = DsArg(g_DSMaps, a(), 0);
    if (!m)
        return;
    const RValue& value = a[2];
    // The kind is compared without the mask, so a number that already carries a mark is refused,
    // as is any other kind. The handle is truncated for the check only: 3.7 is looked up as 3, but
    // 3.7 is what gets stored.
    if (value.kind != VALUE_REAL || !table.Valid(TruncToInt32(value.val))) {
        RuntimeError("%s", invalid);
        return;
    }
    // The mark goes on a local copy, so the script's own argument is not changed.
    RValue marked = value;
    DS_MarkValue(&marked, mark);
    DS_ResultReal(result, m->Add(&a[1], &marked) ? 1 : 0);
}

// Unlike AddMarked, the value may be anything ZqGI32 turns into a handle, and a fresh number is
// stored instead of the argument: 3.7 is stored as 3. A non-null refused only switches on the test
// against putting a map into itself; the pointer is not otherwise used.
template <class T> void ReplaceMarked(RValue& result, int argc, RValue* args, const DsTable<T>& table, uint32_t mark,
                                      const char* invalid, const CDS_Map* refused)
{
    DsMutexScope lock;
    DS_ResultReal(result, 0);
    DsArgs a(argc, args, 3);
    CDS_Map* m = DsArg(g_DSMaps, a(), 0);
    if (!m)
        return;
    int32_t handle = ZqGI32(a(), 2);
    if (!table.Valid(handle)) {
        RuntimeError("%s", invalid);
        return;
    }
    // Both sides are cast to void pointers because T can also be CDS_List, which does not compare
    // with a CDS_Map pointer.
    if (refused && static_cast<const void*>(table.m_pSlots[handle]) == static_cast<const void*>(m)) {
        RuntimeError("Unable to use same map for replace");
        return;
    }
    RValue marked = MarkedHandle(handle, mark);
    DS_ResultReal(result, m->Replace(&a[1], &marked) ? 1 : 0);
}
} // namespace

DS_ROUTINE(F_DsMapAddList) { AddMarked(result, argc, args, g_DSLists, DS_MARK_LIST, "Invalid list index for value"); }
DS_ROUTINE(F_DsMapAddMap) { AddMarked(result, argc, args, g_DSMaps, DS_MARK_MAP, "Invalid map index for value"); }
DS_ROUTINE(F_DsMapReplace)
{
    DsMutexScope lock;
    DS_ResultReal(result, 0);
    DsArgs a(argc, args, 3);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        DS_ResultReal(result, m->Replace(&a[1], &a[2]) ? 1 : 0);
}
DS_ROUTINE(F_DsMapReplaceList)
{
    // Null turns the same-map test off, as a list can never be the map it is put into.
    ReplaceMarked(result, argc, args, g_DSLists, DS_MARK_LIST, "Invalid list index for value", nullptr);
}
DS_ROUTINE(F_DsMapReplaceMap)
{
    // ReplaceMarked takes the lock again while this one is held, so DsMutex must allow the same
    // thread to enter twice. Holding it here keeps the map looked up below from being destroyed by
    // another locked call before ReplaceMarked runs.
    DsMutexScope lock;
    DsArgs a(argc, args, 1);
    // Null when the first argument names no map; ReplaceMarked then stops at its own lookup with
    // the error, before it would need the test.
    ReplaceMarked(result, argc, args, g_DSMaps, DS_MARK_MAP, "Invalid map index for value",
                  g_DSMaps.Get(ZqGI32(a(), 0)));
}
DS_ROUTINE(F_DsMapDelete)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 2);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        m->Delete(&a[1]);
}
DS_ROUTINE(F_DsMapExists)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 2);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        DS_ResultReal(result, m->Exists(&a[1]) ? 1 : 0);
}

namespace {
// Keys and values are both walked with the same iterator, so for an unchanged map the two arrays
// match index by index.
void MapToArray(RValue& result, CInstance* self, int argc, RValue* args, bool keys)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 1);
    CDS_Map* m = DsArg(g_DSMaps, a(), 0);
    if (!m)
        return;
    int32_t index = 0;
    // An array given as second argument is extended: with length 3, the first entry goes to index
    // 3. Without one, writing starts at 0. The argument is read from args directly, which is
    // allowed because argc was just tested.
    if (argc >= 2) {
        if ((args[1].kind & KIND_MASK) != VALUE_ARRAY) {
            RuntimeError("expected array got %s\n", RValue_KindName(&args[1]));
            return;
        }
        RValue_Assign(&result, &args[1]);
        // An array value without storage counts as empty, so writing starts at 0.
        index = result.pArray ? result.pArray->m_length : 0;
    }
    CDS_Map::Iterator it(m);
    // For an empty map the loop writes nothing, so result is the given array or, without one,
    // stays as it came.
    while (DsMapEntry* e = it.Next()) {
        RValue_SetIndexed(&result, keys ? &e->m_key : &e->m_value, self, index);
        ++index;
    }
}
} // namespace

DS_ROUTINE(F_DsMapKeysToArray) { MapToArray(result, self, argc, args, true); }
DS_ROUTINE(F_DsMapValuesToArray) { MapToArray(result, self, argc, args, false); }
DS_ROUTINE(F_DsMapFindValue)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 2);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        if (DsMapEntry* e = m->FindValue(&a[1]))
            ResultUnmarked(result, &e->m_value);
}

namespace {
// A missing key leaves result untouched instead of answering false, so the answer is written only
// for an entry that exists.
void MapIsMarked(RValue& result, int argc, RValue* args, uint32_t mark)
{
    DsMutexScope lock;
    DsArgs a(argc, args, 2);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        if (DsMapEntry* e = m->FindValue(&a[1]))
            DS_ResultBool(result, (e->m_value.kind & mark) != 0);
}

// ds_map_find_first and its kin: the key of an entry, unmarked.
template <class F> void MapKeyOf(RValue& result, int argc, RValue* args, int needed, F find)
{
    // The lock is held from the lookup until the key is copied, since the entry belongs to the map
    // and another locked call could remove it. When find returns null, as it may at the end of the
    // map, result is left alone.
    DsMutexScope lock;
    DsArgs a(argc, args, needed);
    if (CDS_Map* m = DsArg(g_DSMaps, a(), 0))
        if (DsMapEntry* e = find(m, a()))
            ResultUnmarked(result, &e->m_key);
}
} // namespace

DS_ROUTINE(F_DsMapIsMap) { MapIsMarked(result, argc, args, DS_MARK_MAP); }
DS_ROUTINE(F_DsMapIsList) { MapIsMarked(result, argc, args, DS_MARK_LIST); }
DS_ROUTINE(F_DsMapFindPrevious)
{
    // Two arguments are needed because the search starts from a key; the first and last forms need
    // only the map.
    MapKeyOf(result, argc, args, 2, [](CDS_Map* m, const RValue* a) { return m->PrevEntry(&a[1]); });
}
DS_ROUTINE(F_DsMapFindNext)
{
    MapKeyOf(result, argc, args, 2, [](CDS_Map* m, const RValue* a) { return m->NextEntry(&a[1]); });
}
DS_ROUTINE(F_DsMapFindFirst)
{
    MapKeyOf(result, argc, args, 1, [](CDS_Map* m, const RValue*) { return m->FirstEntry(); });
}
DS_ROUTINE(F_DsMapFindLast)
{
    MapKeyOf(result, argc, args, 1, [](CDS_Map* m, const RValue*) { return m->LastEntry(); });
}
DS_ROUTINE(F_DsMapWrite)
{
    DsMutexScope lock;
    DsWriteOf(result, g_DSMaps, argc, args);
}
DS_ROUTINE(F_DsMapRead)
{
    DsMutexScope lock;
    // Passes the legacy test as a function, so that it is made with the real argument count after
    // the map has been found.
    DsReadOf(g_DSMaps, argc, args, DS_LegacyArg);
}
