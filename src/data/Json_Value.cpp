#include "data/Json_Value.h"

#include "core/Hash_String.h"
#include "core/Json_Reader.h"
#include "core/Memory_Manager.h"
#include "data/Support_Data_Structures.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"
#include "vm/Value_Text.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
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

void WriteValue(const RValue* v, std::string& out);

void WriteList(CDS_List* list, std::string& out)
{
    out.push_back('[');
    for (int32_t i = 0; i < list->Size(); ++i) {
        out.append(i == 0 ? " " : ", ");
        WriteValue(list->GetPtr(i), out);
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
bool Int64FromText(std::string_view text, int64_t* out)
{
    if (text.size() < 11 || text.compare(0, 5, "@i64@") != 0 || text.compare(text.size() - 5, 5, "$i64$") != 0)
        return false;
    const std::string terminated(text); // the scan needs a terminator
    unsigned long long v = 0;
    if (sscanf(terminated.c_str(), "@i64@%llx", &v) != 1)
        v = 0;
    *out = static_cast<int64_t>(v);
    return true;
}

// A string value as a JSON text gives it: the int64 form becomes an int64, any other text a
// string cut at its first zero byte.
void SetJsonString(RValue* out, std::string_view text)
{
    int64_t i;
    RValue_Free(out);
    if (Int64FromText(text, &i)) {
        out->v64 = i;
        out->flags = 0;
        out->kind = VALUE_INT64;
        return;
    }
    if (const void* zero = memchr(text.data(), '\0', text.size()))
        text = text.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - text.data()));
    out->pRefString = RefString_NewBytes(text.data(), text.size());
    out->flags = 0;
    out->kind = VALUE_STRING;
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

// Builds ds containers straight from the text, each given its slot when it closes, so that
// nested containers take their handles first. A repeated key, or a key holding a zero byte, stops
// the build: those keep the tree's rules (the last of equal keys, at its position), and the
// text is read again through the tree.
class DsBuilder
{
public:
    DsBuilder() = default;
    DsBuilder(const DsBuilder&) = delete;
    DsBuilder& operator=(const DsBuilder&) = delete;
    ~DsBuilder()
    {
        for (size_t i = m_open.size(); i-- > 0;) {
            RValue_Free(&m_open[i].key);
            delete m_open[i].map;
            delete m_open[i].list;
        }
        if (m_root >= 0)
            DsMap_DestroySlot(m_root);
        for (const Interned& slot : m_interned)
            if (slot.text != nullptr)
                RefString_Release(slot.text);
    }

    // The finished map's handle, handed over.
    int32_t Release()
    {
        const int32_t root = m_root;
        m_root = -1;
        return root;
    }
    bool NeedsTree() const { return m_needsTree; }

    bool StartObject()
    {
        m_open.push_back(Frame{new CDS_Map(), nullptr, {}});
        RValue_SetUndefined(&m_open.back().key);
        return true;
    }
    bool Key(std::string_view key)
    {
        if (memchr(key.data(), '\0', key.size()) != nullptr) {
            m_needsTree = true;
            return false;
        }
        RValue* slot = &m_open.back().key;
        RValue_Free(slot);
        slot->pRefString = Text(key);
        slot->flags = 0;
        slot->kind = VALUE_STRING;
        return true;
    }
    bool EndObject()
    {
        CDS_Map* map = m_open.back().map;
        RValue_Free(&m_open.back().key);
        m_open.pop_back();
        const int32_t handle = g_DSMaps.FindFreeSlot();
        g_DSMaps.m_pSlots[handle] = map;
        if (m_open.empty()) {
            m_root = handle;
            return true;
        }
        RValue value;
        SetMarkedHandle(&value, handle, DS_MARK_MAP);
        return Put(&value);
    }
    bool StartArray()
    {
        if (m_open.empty())
            return false; // the text must be an object
        m_open.push_back(Frame{nullptr, new CDS_List(), {}});
        RValue_SetUndefined(&m_open.back().key);
        return true;
    }
    bool EndArray()
    {
        CDS_List* list = m_open.back().list;
        m_open.pop_back();
        const int32_t handle = g_DSLists.FindFreeSlot();
        g_DSLists.m_pSlots[handle] = list;
        RValue value;
        SetMarkedHandle(&value, handle, DS_MARK_LIST);
        return Put(&value);
    }
    bool Null()
    {
        RValue value;
        RValue_SetUndefined(&value);
        if (!m_open.empty() && m_open.back().map != nullptr)
            SetPointerNull(&value);
        return Put(&value);
    }
    bool Bool(bool b) { return Number(b ? 1.0 : 0.0); }
    bool Int(int32_t i) { return Number(i); }
    bool Double(double d) { return Number(d); }
    bool String(std::string_view text)
    {
        RValue value;
        RValue_SetUndefined(&value);
        if (text.size() <= kInternLongest && memchr(text.data(), '\0', text.size()) == nullptr &&
            (text.size() < 11 || text[0] != '@')) {
            value.pRefString = Text(text);
            value.kind = VALUE_STRING;
        } else {
            SetJsonString(&value, text);
        }
        return Put(&value);
    }

private:
    struct Frame
    {
        CDS_Map* map;
        CDS_List* list;
        RValue key; // the member being read, in a map
    };

    bool Number(double d)
    {
        RValue value;
        RValue_SetReal(&value, d);
        return Put(&value);
    }
    // Stores the value in the innermost open container; it is freed either way.
    bool Put(RValue* value)
    {
        if (m_open.empty()) {
            RValue_Free(value);
            return false; // the text must be an object
        }
        Frame& top = m_open.back();
        bool stored = true;
        if (top.map != nullptr) {
            stored = top.map->Add(&top.key, value);
            RValue_Free(&top.key);
            RValue_SetUndefined(&top.key);
            if (!stored) {
                m_needsTree = true;
                DS_DestroyNested(value);
            }
        } else {
            top.list->Add(value);
        }
        RValue_Free(value);
        return stored;
    }

    // Short texts met again (member names above all, repeated in every record of a large text)
    // share one string record: fewer blocks to make, and a map walk finds them in the cache.
    struct Interned
    {
        RefString* text;
        uint32_t hash;
    };
    static constexpr size_t kInternLongest = 32;
    static constexpr size_t kInternMost = 4096;

    // A string record of the text, for the caller to own.
    RefString* Text(std::string_view text)
    {
        if (text.size() > kInternLongest)
            return RefString_NewBytes(text.data(), text.size());
        const uint32_t hash = Hash_String(text.data(), text.size(), 0);
        if (m_internCount * 2 >= m_interned.size() && m_internCount < kInternMost)
            GrowInterned();
        const size_t mask = m_interned.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Interned& slot = m_interned[i];
            if (slot.text == nullptr) {
                RefString* made = RefString_NewBytes(text.data(), text.size());
                if (m_internCount < kInternMost) {
                    slot = Interned{made, hash};
                    ++m_internCount;
                    RefString_AddRef(made);
                }
                return made;
            }
            if (slot.hash == hash && size_t(slot.text->m_length) == text.size() &&
                memcmp(slot.text->m_pString, text.data(), text.size()) == 0) {
                RefString_AddRef(slot.text);
                return slot.text;
            }
        }
    }
    // Starts small (most texts are short) and doubles while at most half full.
    void GrowInterned()
    {
        std::vector<Interned> old(std::max<size_t>(m_interned.size() * 2, 64), Interned{nullptr, 0});
        old.swap(m_interned);
        const size_t mask = m_interned.size() - 1;
        for (const Interned& entry : old) {
            if (entry.text == nullptr)
                continue;
            size_t i = entry.hash & mask;
            while (m_interned[i].text != nullptr)
                i = (i + 1) & mask;
            m_interned[i] = entry;
        }
    }

    std::vector<Frame> m_open;
    std::vector<Interned> m_interned;
    size_t m_internCount = 0;
    int32_t m_root = -1;
    bool m_needsTree = false;
};

void WriteStruct(ZqObjectBase* obj, std::string& out)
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
        WriteValue(cell, out);
    }
    out.append(" }");
}

void WriteMap(CDS_Map* map, std::string& out)
{
    // The walk is in bucket order, which scatters over the map's memory. A large map's nodes are
    // fetched in memory order first and listed; then each entry's contents are fetched in stages
    // ahead of its turn, one level deeper per stage, so that the misses of many entries overlap.
    constexpr size_t kStep = 2;
    constexpr int kLevels = 7; // down to the strings of a map in a map in a map
    constexpr size_t kAhead = kStep * kLevels;
    if (map->Size() > static_cast<int32_t>(kAhead))
        map->PrefetchNodes();
    std::vector<DsMapEntry*> entries;
    entries.reserve(static_cast<size_t>(map->Size()));
    bool allTextKeys = true;
    CDS_Map::Iterator it(map);
    while (DsMapEntry* entry = it.Next()) {
        entries.push_back(entry);
        allTextKeys = allTextKeys && RValue_Kind(&entry->m_key) == VALUE_STRING;
    }
    const bool fetchAhead = entries.size() > kAhead;
    auto prefetch = [&](size_t i) {
        if (!fetchAhead)
            return;
        if (i + kAhead + kStep < entries.size())
            __builtin_prefetch(entries[i + kAhead + kStep]);
        for (int level = 0; level < kLevels; ++level) {
            const size_t ahead = i + kAhead - kStep * static_cast<size_t>(level);
            if (ahead < entries.size()) {
                DS_PrefetchValue(&entries[ahead]->m_key, level);
                DS_PrefetchValue(&entries[ahead]->m_value, level);
            }
        }
    };
    if (allTextKeys) {
        // Distinct text keys cannot repeat: written as they come. A string without a text (rare)
        // takes the general way after all.
        const size_t start = out.size();
        out.push_back('{');
        size_t i = 0;
        for (; i < entries.size(); ++i) {
            prefetch(i);
            const RefString* key = entries[i]->m_key.pRefString;
            if (key == nullptr || key->m_pString == nullptr)
                break;
            out.append(i == 0 ? " " : ", ");
            Json_WriteStringText(key->m_pString, out);
            out.append(": ");
            WriteValue(&entries[i]->m_value, out);
        }
        if (i == entries.size()) {
            out.append(" }");
            return;
        }
        out.resize(start);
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
        WriteValue(&entry->m_value, values.back());
    }
    WriteMembers(keys, values, out);
}

// The writers below run under "DsMutex" and inside a conversion, both taken once by the public
// entry points rather than for every value.
void WriteValue(const RValue* v, std::string& out)
{
    if ((v->kind & DS_MARK_MAP) != 0) {
        CDS_Map* map = g_DSMaps.Get(HandleOf(v));
        Visiting visit(map);
        if (map != nullptr && visit.Entered())
            WriteMap(map, out);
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
            WriteValue(&array->m_elements[i], out);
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
        WriteStruct(v->pObj, out);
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

} // namespace

void Json_WriteValue(const RValue* v, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth;
    WriteValue(v, out);
}

void StructToJson(ZqObjectBase* obj, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth;
    WriteStruct(obj, out);
}

void DsMap_ToJson(CDS_Map* map, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth; // key texts keep the set of containers being written
    WriteMap(map, out);
}

std::string DsMap_ToJsonString(CDS_Map* map)
{
    // Room for short records once, rather than a run of copies as a large text grows.
    std::string out;
    out.reserve(std::min<size_t>(static_cast<size_t>(map->Size()) * 64 + 16, size_t(1) << 26));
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
    case JsonType::String: SetJsonString(out, node.text); break;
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

int32_t DsMap_FromJsonText(std::string_view text)
{
    DsMutexScope lock;
    {
        DsBuilder builder;
        // The first event tells whether the text is an object at all.
        if (!text.empty() && Json_Read(text, builder))
            return builder.Release();
        if (!builder.NeedsTree())
            return -1;
    }
    JsonNode node;
    if (!Json_Parse(text, &node) || node.type != JsonType::Object)
        return -1;
    return DsMap_FromJson(node);
}

int32_t DsMap_FromJsonText(const char* text)
{
    return text != nullptr ? DsMap_FromJsonText(std::string_view(text)) : -1;
}
