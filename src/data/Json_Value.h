#pragma once
// Conversions between script values, ds containers and JSON trees.
#include <cstdint>

#include "core/Json_Tree.h"
#include "vm/RValue.h"

class CDS_Map;
class CDS_List;
struct ZqObjectBase;

#include <string>
#include <string_view>

// Appends the JSON text of a value (the tree writer's form); values without one write null.
// Marked map and list handles write their containers; a container already being written further
// up writes as null.
void Json_WriteValue(const RValue* v, std::string& out);
// A struct's own properties, in the slot order of its property map, without unset members and
// methods.
void StructToJson(ZqObjectBase* obj, std::string& out);
// A map's members in its walk order; keys that are not text are written as their text, and when
// two keys give one text the later value stays, at the later position.
void DsMap_ToJson(CDS_Map* map, std::string& out);
std::string DsMap_ToJsonString(CDS_Map* map);
// When the handle names a map: frees *text (MM_FREE) and hands back a new copy of the map's JSON
// text (MM_ALLOC). Otherwise *text is left as it was.
void DsMap_ToJsonText(int32_t handle, char** text);

// Script values from JSON: objects become structs, arrays arrays, null a null pointer.
void Json_ToValue(json_object* node, RValue* out);
// The scalar rows: null a null pointer, booleans and numbers numbers, "@i64@...$i64$" an int64;
// objects and arrays leave out untouched.
void Json_ScalarToValue(json_object* node, RValue* out);
int32_t DsMap_FromJson(json_object* node);
void DsMap_FillFromJson(json_object* node, CDS_Map* map);
int32_t DsList_FromJson(json_object* node, const char* key);
void DsList_FillFromJson(json_object* node, const char* key, CDS_List* list);
// -1 when the text does not parse to a JSON object.
int32_t DsMap_FromJsonText(const char* text);
