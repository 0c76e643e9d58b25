/*
 * Declares the entry point of each ds built-in and pairs it with its script name in
 * DS_IMPLEMENTED_ROUTINES. All share the DS_ROUTINE signature: they read args up to argc and leave
 * their answer in result. The macro expands to brace pairs ending in a comma, so it is meant to
 * stand inside an array initializer. The two unchecked grid accessors are not in it, because
 * DsGrid_SelectAccessors installs them under the names of the checked ones. A new built-in needs
 * both a declaration and an entry in the macro.
 */
#pragma once
// The routines of the ds built-ins, registered in one table by the family's registration.

#include "data/Function_DS_Common.h"

// Takes one number and stores its absolute value in g_DSPrecision, a single setting for the whole
// family.
DS_ROUTINE(F_DsSetPrecision);
// Arguments are a handle and a kind number. The kind is needed because each kind has its own
// table, so the same handle, say 0, can name a map and a list at once.
DS_ROUTINE(F_DsExists);
// Takes width and height and answers the new handle.
DS_ROUTINE(F_DsGridCreate);
DS_ROUTINE(F_DsGridDestroy);
// The target comes first and the source second, as in the list and map forms.
DS_ROUTINE(F_DsGridCopy);
DS_ROUTINE(F_DsGridResize);
DS_ROUTINE(F_DsGridWidth);
DS_ROUTINE(F_DsGridHeight);
DS_ROUTINE(F_DsGridClear);
// Arguments of the three set forms are grid, x, y, value. The plain form answers nothing, _pre
// answers the new value and _post the one that was replaced.
DS_ROUTINE(F_DsGridSet);
DS_ROUTINE(F_DsGridSetPre);
DS_ROUTINE(F_DsGridSetPost);
// Arguments are grid, x, y, value; the single cell is changed in place and nothing is answered.
DS_ROUTINE(F_DsGridAdd);
DS_ROUTINE(F_DsGridMultiply);
// Arguments of the region forms are grid, four whole-number coordinates, value.
DS_ROUTINE(F_DsGridSetRegion);
DS_ROUTINE(F_DsGridAddRegion);
DS_ROUTINE(F_DsGridMultiplyRegion);
// Arguments of the disk forms are grid, three reals for the disk, value.
DS_ROUTINE(F_DsGridSetDisk);
DS_ROUTINE(F_DsGridAddDisk);
DS_ROUTINE(F_DsGridMultiplyDisk);
// Arguments are target grid, source grid and six whole numbers, passed on to CopyRegion in the
// order the script gave them.
DS_ROUTINE(F_DsGridSetGridRegion);
DS_ROUTINE(F_DsGridAddGridRegion);
DS_ROUTINE(F_DsGridMultiplyGridRegion);
DS_ROUTINE(F_DsGridGet);
// The region reductions take the grid and four whole numbers, five arguments in all.
DS_ROUTINE(F_DsGridGetSum);
DS_ROUTINE(F_DsGridGetMax);
DS_ROUTINE(F_DsGridGetMin);
DS_ROUTINE(F_DsGridGetMean);
// The disk reductions take the grid and three reals, one argument fewer than the region ones.
DS_ROUTINE(F_DsGridGetDiskSum);
DS_ROUTINE(F_DsGridGetDiskMax);
DS_ROUTINE(F_DsGridGetDiskMin);
DS_ROUTINE(F_DsGridGetDiskMean);
// The region searches take the arguments of the region reductions with the value to find added at
// the end.
DS_ROUTINE(F_DsGridValueExists);
DS_ROUTINE(F_DsGridValueX);
DS_ROUTINE(F_DsGridValueY);
// The disk searches likewise take the disk arguments followed by the value.
DS_ROUTINE(F_DsGridValueDiskExists);
DS_ROUTINE(F_DsGridValueDiskX);
DS_ROUTINE(F_DsGridValueDiskY);
DS_ROUTINE(F_DsGridShuffle);
DS_ROUTINE(F_DsGridWrite);
// Arguments are grid, text and an optional legacy flag, which counts only in a call with exactly
// three arguments.
DS_ROUTINE(F_DsGridRead);
// Arguments are grid, column and a boolean for the direction.
DS_ROUTINE(F_DsGridSort);
// Registered only through DsGrid_SelectAccessors; they take the same arguments as the checked
// forms, so a script can run with either.
DS_ROUTINE(F_DsGridSetUnchecked);
DS_ROUTINE(F_DsGridGetUnchecked);
DS_ROUTINE(F_DsListCreate);
DS_ROUTINE(F_DsListDestroy);
DS_ROUTINE(F_DsListClear);
DS_ROUTINE(F_DsListCopy);
DS_ROUTINE(F_DsListSize);
DS_ROUTINE(F_DsListEmpty);
// The one list routine with an open number of arguments: every argument after the handle is added.
DS_ROUTINE(F_DsListAdd);
DS_ROUTINE(F_DsListInsert);
DS_ROUTINE(F_DsListReplace);
DS_ROUTINE(F_DsListDelete);
DS_ROUTINE(F_DsListFindIndex);
DS_ROUTINE(F_DsListFindValue);
// Tells whether the element was marked as a map, not whether its number still names one; the list
// form works the same way with its own mark.
DS_ROUTINE(F_DsListIsMap);
DS_ROUTINE(F_DsListIsList);
// Arguments are list and position. Answers the element's value, or -1 if there is no such element.
DS_ROUTINE(F_DsListMarkAsList);
DS_ROUTINE(F_DsListMarkAsMap);
DS_ROUTINE(F_DsListSort);
DS_ROUTINE(F_DsListShuffle);
DS_ROUTINE(F_DsListWrite);
DS_ROUTINE(F_DsListRead);
// Arguments are list, position, value. Only this form reports a negative position on the console;
// the _pre and _post forms hand it straight to Set.
DS_ROUTINE(F_DsListSet);
DS_ROUTINE(F_DsListSetPre);
DS_ROUTINE(F_DsListSetPost);
// Takes an optional bucket count and answers the new handle.
DS_ROUTINE(F_DsMapCreate);
DS_ROUTINE(F_DsMapDestroy);
DS_ROUTINE(F_DsMapClear);
DS_ROUTINE(F_DsMapCopy);
DS_ROUTINE(F_DsMapSize);
DS_ROUTINE(F_DsMapEmpty);
// Answers 1 or 0 as Add reports, where ds_map_set answers nothing.
DS_ROUTINE(F_DsMapAdd);
DS_ROUTINE(F_DsMapSet);
DS_ROUTINE(F_DsMapSetPre);
DS_ROUTINE(F_DsMapSetPost);
// Arguments are map, key, handle. The handle is stored with a mark in its kind, which is what
// ds_map_is_list and ds_map_is_map later test.
DS_ROUTINE(F_DsMapAddList);
DS_ROUTINE(F_DsMapAddMap);
DS_ROUTINE(F_DsMapReplace);
DS_ROUTINE(F_DsMapReplaceList);
// Raises an error when the new value names the map being changed, a test the ds_map_add_map form
// does not make.
DS_ROUTINE(F_DsMapReplaceMap);
DS_ROUTINE(F_DsMapDelete);
DS_ROUTINE(F_DsMapExists);
// Takes a map and an optional array to extend; a second argument of another kind raises an error.
DS_ROUTINE(F_DsMapKeysToArray);
DS_ROUTINE(F_DsMapValuesToArray);
DS_ROUTINE(F_DsMapFindValue);
DS_ROUTINE(F_DsMapIsMap);
DS_ROUTINE(F_DsMapIsList);
// Arguments are map and key; the answer is the neighbouring entry's key, not its value.
DS_ROUTINE(F_DsMapFindPrevious);
DS_ROUTINE(F_DsMapFindNext);
DS_ROUTINE(F_DsMapFindFirst);
DS_ROUTINE(F_DsMapFindLast);
DS_ROUTINE(F_DsMapWrite);
// Takes the same arguments as ds_list_read, but hands the text to the map even when it is null,
// where the list form skips the read.
DS_ROUTINE(F_DsMapRead);
DS_ROUTINE(F_DsStackCreate);
DS_ROUTINE(F_DsStackDestroy);
DS_ROUTINE(F_DsStackClear);
DS_ROUTINE(F_DsStackCopy);
DS_ROUTINE(F_DsStackSize);
DS_ROUTINE(F_DsStackEmpty);
DS_ROUTINE(F_DsStackPush);
DS_ROUTINE(F_DsStackPop);
DS_ROUTINE(F_DsStackTop);
DS_ROUTINE(F_DsStackWrite);
DS_ROUTINE(F_DsStackRead);
DS_ROUTINE(F_DsQueueCreate);
DS_ROUTINE(F_DsQueueDestroy);
DS_ROUTINE(F_DsQueueClear);
DS_ROUTINE(F_DsQueueCopy);
DS_ROUTINE(F_DsQueueSize);
DS_ROUTINE(F_DsQueueEmpty);
DS_ROUTINE(F_DsQueueEnqueue);
DS_ROUTINE(F_DsQueueDequeue);
DS_ROUTINE(F_DsQueueHead);
DS_ROUTINE(F_DsQueueTail);
DS_ROUTINE(F_DsQueueWrite);
DS_ROUTINE(F_DsQueueRead);
DS_ROUTINE(F_DsPriorityCreate);
DS_ROUTINE(F_DsPriorityDestroy);
DS_ROUTINE(F_DsPriorityClear);
DS_ROUTINE(F_DsPriorityCopy);
DS_ROUTINE(F_DsPrioritySize);
DS_ROUTINE(F_DsPriorityEmpty);
DS_ROUTINE(F_DsPriorityAdd);
DS_ROUTINE(F_DsPriorityChangePriority);
DS_ROUTINE(F_DsPriorityFindPriority);
DS_ROUTINE(F_DsPriorityDeleteValue);
DS_ROUTINE(F_DsPriorityDeleteMin);
DS_ROUTINE(F_DsPriorityFindMin);
DS_ROUTINE(F_DsPriorityDeleteMax);
DS_ROUTINE(F_DsPriorityFindMax);
DS_ROUTINE(F_DsPriorityWrite);
DS_ROUTINE(F_DsPriorityRead);

// Installs the checked (non-zero) or the unchecked forms of ds_grid_set and ds_grid_get.
void DsGrid_SelectAccessors(int32_t checked);
// The list of a handle, or null after "Data structure with index does not exist.".
CDS_List* DsList_Get(int32_t handle);

// The built ds routines by name, for the one list of built routines.
#define DS_IMPLEMENTED_ROUTINES \
    {"ds_set_precision", F_DsSetPrecision}, \
    {"ds_exists", F_DsExists}, \
    {"ds_stack_create", F_DsStackCreate}, \
    {"ds_stack_destroy", F_DsStackDestroy}, \
    {"ds_stack_clear", F_DsStackClear}, \
    {"ds_stack_copy", F_DsStackCopy}, \
    {"ds_stack_size", F_DsStackSize}, \
    {"ds_stack_empty", F_DsStackEmpty}, \
    {"ds_stack_push", F_DsStackPush}, \
    {"ds_stack_pop", F_DsStackPop}, \
    {"ds_stack_top", F_DsStackTop}, \
    {"ds_stack_write", F_DsStackWrite}, \
    {"ds_stack_read", F_DsStackRead}, \
    {"ds_queue_create", F_DsQueueCreate}, \
    {"ds_queue_destroy", F_DsQueueDestroy}, \
    {"ds_queue_clear", F_DsQueueClear}, \
    {"ds_queue_copy", F_DsQueueCopy}, \
    {"ds_queue_size", F_DsQueueSize}, \
    {"ds_queue_empty", F_DsQueueEmpty}, \
    {"ds_queue_enqueue", F_DsQueueEnqueue}, \
    {"ds_queue_dequeue", F_DsQueueDequeue}, \
    {"ds_queue_head", F_DsQueueHead}, \
    {"ds_queue_tail", F_DsQueueTail}, \
    {"ds_queue_write", F_DsQueueWrite}, \
    {"ds_queue_read", F_DsQueueRead}, \
    {"ds_list_create", F_DsListCreate}, \
    {"ds_list_destroy", F_DsListDestroy}, \
    {"ds_list_clear", F_DsListClear}, \
    {"ds_list_copy", F_DsListCopy}, \
    {"ds_list_size", F_DsListSize}, \
    {"ds_list_empty", F_DsListEmpty}, \
    {"ds_list_add", F_DsListAdd}, \
    {"ds_list_insert", F_DsListInsert}, \
    {"ds_list_replace", F_DsListReplace}, \
    {"ds_list_delete", F_DsListDelete}, \
    {"ds_list_find_index", F_DsListFindIndex}, \
    {"ds_list_find_value", F_DsListFindValue}, \
    {"ds_list_is_map", F_DsListIsMap}, \
    {"ds_list_is_list", F_DsListIsList}, \
    {"ds_list_mark_as_list", F_DsListMarkAsList}, \
    {"ds_list_mark_as_map", F_DsListMarkAsMap}, \
    {"ds_list_sort", F_DsListSort}, \
    {"ds_list_shuffle", F_DsListShuffle}, \
    {"ds_list_write", F_DsListWrite}, \
    {"ds_list_read", F_DsListRead}, \
    {"ds_list_set", F_DsListSet}, \
    {"ds_list_set_post", F_DsListSetPost}, \
    {"ds_list_set_pre", F_DsListSetPre}, \
    {"ds_map_create", F_DsMapCreate}, \
    {"ds_map_destroy", F_DsMapDestroy}, \
    {"ds_map_clear", F_DsMapClear}, \
    {"ds_map_copy", F_DsMapCopy}, \
    {"ds_map_size", F_DsMapSize}, \
    {"ds_map_empty", F_DsMapEmpty}, \
    {"ds_map_add", F_DsMapAdd}, \
    {"ds_map_set", F_DsMapSet}, \
    {"ds_map_set_pre", F_DsMapSetPre}, \
    {"ds_map_set_post", F_DsMapSetPost}, \
    {"ds_map_add_list", F_DsMapAddList}, \
    {"ds_map_add_map", F_DsMapAddMap}, \
    {"ds_map_replace", F_DsMapReplace}, \
    {"ds_map_replace_list", F_DsMapReplaceList}, \
    {"ds_map_replace_map", F_DsMapReplaceMap}, \
    {"ds_map_delete", F_DsMapDelete}, \
    {"ds_map_exists", F_DsMapExists}, \
    {"ds_map_keys_to_array", F_DsMapKeysToArray}, \
    {"ds_map_values_to_array", F_DsMapValuesToArray}, \
    {"ds_map_find_value", F_DsMapFindValue}, \
    {"ds_map_is_map", F_DsMapIsMap}, \
    {"ds_map_is_list", F_DsMapIsList}, \
    {"ds_map_find_previous", F_DsMapFindPrevious}, \
    {"ds_map_find_next", F_DsMapFindNext}, \
    {"ds_map_find_first", F_DsMapFindFirst}, \
    {"ds_map_find_last", F_DsMapFindLast}, \
    {"ds_map_write", F_DsMapWrite}, \
    {"ds_map_read", F_DsMapRead}, \
    {"ds_priority_create", F_DsPriorityCreate}, \
    {"ds_priority_destroy", F_DsPriorityDestroy}, \
    {"ds_priority_clear", F_DsPriorityClear}, \
    {"ds_priority_copy", F_DsPriorityCopy}, \
    {"ds_priority_size", F_DsPrioritySize}, \
    {"ds_priority_empty", F_DsPriorityEmpty}, \
    {"ds_priority_add", F_DsPriorityAdd}, \
    {"ds_priority_change_priority", F_DsPriorityChangePriority}, \
    {"ds_priority_find_priority", F_DsPriorityFindPriority}, \
    {"ds_priority_delete_value", F_DsPriorityDeleteValue}, \
    {"ds_priority_delete_min", F_DsPriorityDeleteMin}, \
    {"ds_priority_find_min", F_DsPriorityFindMin}, \
    {"ds_priority_delete_max", F_DsPriorityDeleteMax}, \
    {"ds_priority_find_max", F_DsPriorityFindMax}, \
    {"ds_priority_write", F_DsPriorityWrite}, \
    {"ds_priority_read", F_DsPriorityRead}, \
    {"ds_grid_create", F_DsGridCreate}, \
    {"ds_grid_destroy", F_DsGridDestroy}, \
    {"ds_grid_copy", F_DsGridCopy}, \
    {"ds_grid_resize", F_DsGridResize}, \
    {"ds_grid_width", F_DsGridWidth}, \
    {"ds_grid_height", F_DsGridHeight}, \
    {"ds_grid_clear", F_DsGridClear}, \
    {"ds_grid_set", F_DsGridSet}, \
    {"ds_grid_set_pre", F_DsGridSetPre}, \
    {"ds_grid_set_post", F_DsGridSetPost}, \
    {"ds_grid_add", F_DsGridAdd}, \
    {"ds_grid_multiply", F_DsGridMultiply}, \
    {"ds_grid_set_region", F_DsGridSetRegion}, \
    {"ds_grid_add_region", F_DsGridAddRegion}, \
    {"ds_grid_multiply_region", F_DsGridMultiplyRegion}, \
    {"ds_grid_set_disk", F_DsGridSetDisk}, \
    {"ds_grid_add_disk", F_DsGridAddDisk}, \
    {"ds_grid_multiply_disk", F_DsGridMultiplyDisk}, \
    {"ds_grid_set_grid_region", F_DsGridSetGridRegion}, \
    {"ds_grid_add_grid_region", F_DsGridAddGridRegion}, \
    {"ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion}, \
    {"ds_grid_get", F_DsGridGet}, \
    {"ds_grid_get_sum", F_DsGridGetSum}, \
    {"ds_grid_get_max", F_DsGridGetMax}, \
    {"ds_grid_get_min", F_DsGridGetMin}, \
    {"ds_grid_get_mean", F_DsGridGetMean}, \
    {"ds_grid_get_disk_sum", F_DsGridGetDiskSum}, \
    {"ds_grid_get_disk_max", F_DsGridGetDiskMax}, \
    {"ds_grid_get_disk_min", F_DsGridGetDiskMin}, \
    {"ds_grid_get_disk_mean", F_DsGridGetDiskMean}, \
    {"ds_grid_value_exists", F_DsGridValueExists}, \
    {"ds_grid_value_x", F_DsGridValueX}, \
    {"ds_grid_value_y", F_DsGridValueY}, \
    {"ds_grid_value_disk_exists", F_DsGridValueDiskExists}, \
    {"ds_grid_value_disk_x", F_DsGridValueDiskX}, \
    {"ds_grid_value_disk_y", F_DsGridValueDiskY}, \
    {"ds_grid_shuffle", F_DsGridShuffle}, \
    {"ds_grid_write", F_DsGridWrite}, \
    {"ds_grid_read", F_DsGridRead}, \
    {"ds_grid_sort", F_DsGridSort},
