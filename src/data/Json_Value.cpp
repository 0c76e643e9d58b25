#include "data/Json_Value.h"

#include "core/Memory_Manager.h"
#include "data/Support_Data_Structures.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"
#include "vm/Value_Text.h"
#include "vm/ZqObjectBase.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Holds a container in the runtime's set of containers being converted (shared with the text
// form of values) while its contents are written.
class Visiting
{
public:
    explicit Visiting(const void* p) : m_pointer(p)
    {
        if (p != nullptr && !FindInSortedPointerTable(p)) {
            m_position = VisitedSet_Insert(p);
            m_entered = true;
        }
    }
    ~Visiting()
    {
        if (m_entered)
            VisitedSet_Remove(m_position, m_pointer);
    }
    Visiting(const Visiting&) = delete;
    Visiting& operator=(const Visiting&) = delete;
    // False when the container was already being written further up.
    bool Entered() const { return m_entered; }

private:
    const void* m_pointer;
    int32_t m_position = -1;
    bool m_entered = false;
};

int32_t HandleOf(const RValue* v)
{
    switch (RValue_Kind(v)) {
    case VALUE_INT32: return v->v32;
    case VALUE_INT64: return static_cast<int32_t>(v->v64);
    case VALUE_REAL:
    case VALUE_BOOL: {
        double d = v->val;
        return std::isfinite(d) && d > INT32_MIN && d < INT32_MAX ? static_cast<int32_t>(d) : -1;
    }
    default: return -1;
    }
}

void WriteInt64(int64_t i, std::string& out)
{
    if (i >= -2147483647 && i <= 2147483646) {
        Json_WriteIntText(static_cast<int32_t>(i), out);
        return;
    }
    double d = static_cast<double>(i);
    // The double must give the integer back; 2^63 itself does not fit the cast.
    if (d < 9223372036854775808.0 && static_cast<int64_t>(d) == i) {
        Json_WriteDoubleText(d, out);
        return;
    }
    char text[48];
    snprintf(text, sizeof text, "@i64@%llx$i64$", static_cast<unsigned long long>(i));
    Json_WriteStringText(text, out);
}

void WriteList(CDS_List* list, std::string& out)
{
    out.push_back('[');
    for (int32_t i = 0; i < list->Size(); ++i) {
        out.append(i == 0 ? " " : ", ");
        Json_WriteValue(list->GetPtr(i), out);
    }
    out.append(" ]");
}

// Members given as key text and value text: a repeated key keeps its last value at its last
// position.
void WriteMembers(const std::vector<std::string>& keys, const std::vector<std::string>& values, std::string& out)
{
    const std::vector<bool> keep = Json_LastOfEachKey(std::vector<std::string_view>(keys.begin(), keys.end()));
    out.push_back('{');
    bool first = true;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (!keep[i])
            continue;
        out.append(first ? " " : ", ");
        first = false;
        Json_WriteStringText(keys[i], out);
        out.append(": ");
        out.append(values[i]);
    }
    out.append(" }");
}

// The "@i64@<hex>$i64$" form of a 64-bit integer.
bool Int64FromText(const std::string& text, int64_t* out)
{
    if (text.size() < 11 || text.compare(0, 5, "@i64@") != 0 || text.compare(text.size() - 5, 5, "$i64$") != 0)
        return false;
    unsigned long long v = 0;
    if (sscanf(text.c_str(), "@i64@%llx", &v) != 1)
        v = 0;
    *out = static_cast<int64_t>(v);
    return true;
}

void SetPointerNull(RValue* out)
{
    RValue_Free(out);
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

void SetMarkedHandle(RValue* out, int32_t handle, uint32_t mark)
{
    RValue_SetReal(out, handle);
    DS_MarkValue(out, mark);
}

// A value for a container entry made from a JSON node: nested objects and arrays become marked
// maps and lists; nullValue is what null gives (a null pointer in maps, undefined in lists).
void EntryFromJson(const JsonNode& node, RValue* out, bool nullIsPointer)
{
    RValue_SetUndefined(out);
    switch (node.type) {
    case JsonType::Object: SetMarkedHandle(out, DsMap_FromJson(node), DS_MARK_MAP); break;
    case JsonType::Array: SetMarkedHandle(out, DsList_FromJson(node, nullptr), DS_MARK_LIST); break;
    case JsonType::Null:
        if (nullIsPointer)
            SetPointerNull(out);
        break;
    default: Json_ScalarToValue(node, out); break;
    }
}

} // namespace

void Json_WriteValue(const RValue* v, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth;
    if ((v->kind & DS_MARK_MAP) != 0) {
        CDS_Map* map = g_DSMaps.Get(HandleOf(v));
        Visiting visit(map);
        if (map != nullptr && visit.Entered())
            DsMap_ToJson(map, out);
        else
            out.append("null");
        return;
    }
    if ((v->kind & DS_MARK_LIST) != 0) {
        CDS_List* list = g_DSLists.Get(HandleOf(v));
        Visiting visit(list);
        if (list != nullptr && visit.Entered())
            WriteList(list, out);
        else
            out.append("null");
        return;
    }
    switch (RValue_Kind(v)) {
    case VALUE_REAL: Json_WriteDoubleText(v->val, out); return;
    case VALUE_STRING: {
        const char* text = RValue_GetString(v);
        Json_WriteStringText(text != nullptr ? text : "", out);
        return;
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = v->pArray;
        Visiting visit(array);
        if (array == nullptr || !visit.Entered())
            break;
        out.push_back('[');
        for (int32_t i = 0; i < array->m_length; ++i) {
            out.append(i == 0 ? " " : ", ");
            Json_WriteValue(&array->m_elements[i], out);
        }
        out.append(" ]");
        return;
    }
    case VALUE_PTR: {
        if (v->ptr == nullptr)
            break;
        // The text a ptr prints as elsewhere: the low 32 bits of the address.
        char text[16];
        snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->ptr)));
        Json_WriteStringText(text, out);
        return;
    }
    case VALUE_OBJECT: {
        Visiting visit(v->pObj);
        if (v->pObj == nullptr || !visit.Entered())
            break;
        StructToJson(v->pObj, out);
        return;
    }
    case VALUE_INT32:
    case VALUE_REF: Json_WriteIntText(v->v32, out); return;
    case VALUE_INT64: WriteInt64(v->v64, out); return;
    case VALUE_BOOL: out.append(v->val != 0.0 ? "true" : "false"); return;
    default: break;
    }
    out.append("null");
}

void StructToJson(ZqObjectBase* obj, std::string& out)
{
    out.push_back('{');
    bool first = true;
    int32_t pos = 0;
    int32_t id = 0;
    while (RValue* cell = PropertyMap_Next(obj->m_properties, &pos, &id)) {
        if (RValue_Kind(cell) == VALUE_UNSET)
            continue;
        if (RValue_Kind(cell) == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind == OBJECT_KIND_METHOD)
            continue;
        out.append(first ? " " : ", "); // names are unique
        first = false;
        Json_WriteStringText(Variable_GetName(id), out);
        out.append(": ");
        Json_WriteValue(cell, out);
    }
    out.append(" }");
}

void DsMap_ToJson(CDS_Map* map, std::string& out)
{
    ConversionDepthScope depth; // key texts keep the set of containers being written
    // The walk is in bucket order, which scatters over the map's memory: the entries are listed
    // first and fetched a little ahead of their turn, so that their cache misses overlap.
    std::vector<DsMapEntry*> entries;
    entries.reserve(static_cast<size_t>(map->Size()));
    bool allTextKeys = true;
    CDS_Map::Iterator it(map);
    while (DsMapEntry* entry = it.Next()) {
        entries.push_back(entry);
        allTextKeys = allTextKeys && RValue_Kind(&entry->m_key) == VALUE_STRING && RValue_GetString(&entry->m_key);
    }
    // Stages, each a few entries ahead of the one it needs: the key and the nested map, then the
    // nested map's table, then the table's contents and the key's characters, then the nested
    // entries' strings and their characters.
    auto nestedMap = [&](size_t i) -> const CDS_Map* {
        const RValue* value = &entries[i]->m_value;
        return (value->kind & DS_MARK_MAP) != 0 ? g_DSMaps.Get(HandleOf(value)) : nullptr;
    };
    auto prefetch = [&](size_t i) {
        if (i + 12 < entries.size()) {
            const DsMapEntry* e = entries[i + 12];
            __builtin_prefetch(e->m_key.pRefString);
            if ((e->m_value.kind & DS_MARK_MAP) != 0)
                __builtin_prefetch(g_DSMaps.Get(HandleOf(&e->m_value)));
            else if (RValue_Kind(&e->m_value) == VALUE_STRING)
                __builtin_prefetch(e->m_value.pRefString);
        }
        if (i + 8 < entries.size())
            if (const CDS_Map* nested = nestedMap(i + 8))
                nested->PrefetchTable();
        if (i + 2 < entries.size())
            if (const CDS_Map* nested = nestedMap(i + 2))
                nested->PrefetchStrings(2);
        if (i + 3 < entries.size())
            if (const CDS_Map* nested = nestedMap(i + 3))
                nested->PrefetchStrings(1);
        if (i + 4 < entries.size()) {
            if (const CDS_Map* nested = nestedMap(i + 4))
                nested->PrefetchContents();
            if (RValue_Kind(&entries[i + 4]->m_key) == VALUE_STRING && entries[i + 4]->m_key.pRefString)
                __builtin_prefetch(entries[i + 4]->m_key.pRefString->m_pString);
        }
    };
    if (allTextKeys) {
        // Distinct text keys cannot repeat: written as they come.
        out.push_back('{');
        for (size_t i = 0; i < entries.size(); ++i) {
            prefetch(i);
            out.append(i == 0 ? " " : ", ");
            Json_WriteStringText(RValue_GetString(&entries[i]->m_key), out);
            out.append(": ");
            Json_WriteValue(&entries[i]->m_value, out);
        }
        out.append(" }");
        return;
    }
    std::vector<std::string> keys, values;
    keys.reserve(entries.size());
    values.reserve(entries.size());
    for (DsMapEntry* entry : entries) {
        const char* key = RValue_Kind(&entry->m_key) == VALUE_STRING ? RValue_GetString(&entry->m_key) : nullptr;
        if (key != nullptr) {
            keys.emplace_back(key);
        } else {
            char* block = nullptr;
            char* cursor = nullptr;
            int32_t capacity = 0;
            RValue_ToString(&cursor, &block, &capacity, &entry->m_key);
            keys.emplace_back(block != nullptr ? block : "", block != nullptr ? static_cast<size_t>(cursor - block) : 0);
            std::free(block);
        }
        values.emplace_back();
        Json_WriteValue(&entry->m_value, values.back());
    }
    WriteMembers(keys, values, out);
}

std::string DsMap_ToJsonString(CDS_Map* map)
{
    std::string out;
    DsMap_ToJson(map, out);
    return out;
}

void DsMap_ToJsonText(int32_t handle, char** text)
{
    DsMutexScope lock;
    CDS_Map* map = g_DSMaps.Get(handle);
    if (map == nullptr)
        return;
    std::string written = DsMap_ToJsonString(map);
    MM_FREE(*text);
    *text = static_cast<char*>(MM_ALLOC(written.size() + 1, false));
    memcpy(*text, written.c_str(), written.size() + 1);
}

void Json_ScalarToValue(const JsonNode& node, RValue* out)
{
    switch (node.type) {
    case JsonType::Null: SetPointerNull(out); break;
    case JsonType::Bool:
        RValue_Free(out);
        RValue_SetReal(out, node.boolean ? 1.0 : 0.0);
        break;
    case JsonType::Int:
        RValue_Free(out);
        RValue_SetReal(out, node.integer);
        break;
    case JsonType::Double:
        RValue_Free(out);
        RValue_SetReal(out, node.number);
        break;
    case JsonType::String: {
        int64_t i;
        RValue_Free(out);
        if (Int64FromText(node.text, &i)) {
            out->v64 = i;
            out->flags = 0;
            out->kind = VALUE_INT64;
        } else {
            RValue_SetString(out, node.text.c_str());
        }
        break;
    }
    default: break;
    }
}

void Json_ToValue(const JsonNode& node, RValue* out)
{
    switch (node.type) {
    case JsonType::Array: {
        RefDynamicArrayOfRValue* array = CreateArrayRef();
        RValue_Free(out);
        out->pArray = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        // Filled from the last element, so the array is sized once by its first store.
        for (size_t i = node.items.size(); i-- > 0;) {
            if (static_cast<int64_t>(i) >= array->m_length)
                array->Resize(static_cast<int64_t>(i) + 1);
            RValue element;
            RValue_SetUndefined(&element);
            Json_ToValue(node.items[i], &element);
            RValue_Assign(&array->m_elements[i], &element);
            RValue_Free(&element);
        }
        break;
    }
    case JsonType::Object: {
        RValue holder;
        RValue_SetUndefined(&holder);
        RValue_NewStruct(&holder);
        Struct_InitPrototype(&holder);
        holder.pObj->m_class = "___struct___";
        for (const JsonMember& member : node.members) {
            RValue value;
            RValue_SetUndefined(&value);
            Json_ToValue(member.value, &value);
            SetVarRValue(holder.pObj, member.key.c_str(), &value, RVF_DEFAULT_MEMBER);
            RValue_Free(&value);
        }
        RValue_Free(out);
        *out = holder;
        break;
    }
    default: Json_ScalarToValue(node, out); break;
    }
}

int32_t DsMap_FromJson(const JsonNode& node)
{
    DsMutexScope lock;
    auto* map = new CDS_Map();
    DsMap_FillFromJson(node, map);
    // The slot is taken after the map is filled: the containers nested in it come first.
    int32_t handle = DsMap_FindFreeSlot();
    g_DSMaps.m_pSlots[handle] = map;
    return handle;
}

void DsMap_FillFromJson(const JsonNode& node, CDS_Map* map)
{
    for (const JsonMember& member : node.members) {
        RValue key, value;
        RValue_SetUndefined(&key);
        RValue_InitString(&key, member.key.c_str());
        EntryFromJson(member.value, &value, true);
        map->Add(&key, &value);
        RValue_Free(&key);
        RValue_Free(&value);
    }
}

int32_t DsList_FromJson(const JsonNode& node, const char* key)
{
    auto* list = new CDS_List();
    DsList_FillFromJson(node, key, list);
    int32_t handle = DsList_FindFreeSlot();
    g_DSLists.m_pSlots[handle] = list;
    return handle;
}

void DsList_FillFromJson(const JsonNode& node, const char* key, CDS_List* list)
{
    const JsonNode* array = key != nullptr ? node.Find(key) : &node;
    if (array == nullptr)
        return;
    for (const JsonNode& item : array->items) {
        RValue value;
        EntryFromJson(item, &value, false);
        list->Add(&value);
        RValue_Free(&value);
    }
}

int32_t DsMap_FromJsonText(const char* text)
{
    JsonNode node;
    if (text == nullptr || !Json_Parse(text, &node) || node.type != JsonType::Object)
        return -1;
    return DsMap_FromJson(node);
}
