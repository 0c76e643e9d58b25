#pragma once
// How the rest of the runner and native extensions make ds maps and lists, fill them and read
// string values back. Asynchronous results reach the game as maps made here.

#include <cstdint>

#include "data/Support_Data_Structures.h"

// count records follow, each (const char* key, double real, const char* text); a non-null text
// wins over the real. The first of two records with one key wins. Returns the new map's handle.
int32_t DsMap_CreateFromPairs(int count, ...);
bool DsMap_AddReal(int32_t handle, const char* key, double value);
bool DsMap_AddBool(int32_t handle, const char* key, bool value);
// False when the key was present, and also for a handle that names no map.
bool DsMapAddString(int32_t handle, const char* key, const char* value);
bool DsMapAddDouble(int32_t handle, const char* key, double value);
bool DsMapAddInt64(int32_t handle, const char* key, int64_t value);
// These act through the built-ins and raise their errors.
void DsMapAddList(int32_t map, const char* key, int32_t list);
void DsMapClear(int32_t map);
void DsMap_Destroy(int32_t handle);
int32_t DsListCreate();
void DsListClear(int32_t list);
void DsListAddMap(int32_t list, int32_t map);
void DsListAddInt64(int32_t list, int64_t value);

CDS_Map* DsMap_Find(int32_t handle);
const char* RValue_StringPtr(const RValue* v);
const char* RValue_StringOrEmpty(const RValue* v);
