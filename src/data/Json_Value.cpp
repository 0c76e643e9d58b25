#include "data/Json_Value.h"

#include "core/Hash_String.h"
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

// Makes ds maps and lists from a tree, each given its slot once it is filled, so that nested
// containers take their handles first.
class DsFromJson
{
public:
    DsFromJson() = default;
    DsFromJson(const DsFromJson&) = delete;
    DsFromJson& operator=(const DsFromJson&) = delete;
    ~DsFromJson()
    {
        for (const Interned& slot : m_interned)
            if (slot.text != nullptr)
                RefString_Release(slot.text);
    }

    int32_t Map(json_object* node)
    {
        auto* map = new CDS_Map();
        FillMap(node, map);
        const int32_t handle = DsMap_FindFreeSlot();
        g_DSMaps.m_pSlots[handle] = map;
        return handle;
    }
    void FillMap(json_object* node, CDS_Map* map)
    {
        Json_ForEachMember(node, [&](const char* key, json_object* member) {
            RValue k, value;
            k.pRefString = Text(key);
            k.flags = 0;
            k.kind = VALUE_STRING;
            Entry(member, &value, true);
            map->Add(&k, &value);
            RValue_Free(&k);
            RValue_Free(&value);
        });
    }
    int32_t List(json_object* node)
    {
        auto* list = new CDS_List();
        FillList(node, list);
        const int32_t handle = DsList_FindFreeSlot();
        g_DSLists.m_pSlots[handle] = list;
        return handle;
    }
    void FillList(json_object* array, CDS_List* list)
    {
        const size_t n = json_object_is_type(array, json_type_array) ? json_object_array_length(array) : 0;
        for (size_t i = 0; i < n; ++i) {
            RValue value;
            Entry(json_object_array_get_idx(array, i), &value, false);
            list->Add(&value);
            RValue_Free(&value);
        }
    }

private:
    // A value for a container entry: nested objects and arrays become marked maps and lists; null
    // gives a null pointer in maps and undefined in lists.
    void Entry(json_object* node, RValue* out, bool nullIsPointer)
    {
        RValue_SetUndefined(out);
        switch (json_object_get_type(node)) {
        case json_type_object: SetMarkedHandle(out, Map(node), DS_MARK_MAP); break;
        case json_type_array: SetMarkedHandle(out, List(node), DS_MARK_LIST); break;
        case json_type_null:
            if (nullIsPointer)
                SetPointerNull(out);
            break;
        case json_type_string: {
            const std::string_view text(json_object_get_string(node), size_t(json_object_get_string_len(node)));
            if (text.size() <= kInternLongest && memchr(text.data(), '\0', text.size()) == nullptr &&
                (text.size() < 11 || text[0] != '@')) {
                out->pRefString = Text(text);
                out->flags = 0;
                out->kind = VALUE_STRING;
            } else {
                SetJsonString(out, text);
            }
            break;
        }
        default: Json_ScalarToValue(node, out); break;
        }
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

    std::vector<Interned> m_interned;
    size_t m_internCount = 0;
};

// Writes values as JSON text without recursing on the native stack: each array, list, map and
// struct being written is a frame of an explicit stack that holds its place in the container. A
// frame holds its container in the runtime's set of containers being converted (shared with the
// text form of values), and a level of the nesting that the text writers share, while its contents
// are written. The writer runs under "DsMutex" and inside a conversion, both taken once by the
// public entry points rather than for every value.
class JsonWriter
{
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;
    ~JsonWriter()
    {
        // Containers leave the set in the reverse order of their entry, also after an error.
        while (m_depth > 0)
            Pop();
    }

    void Value(const RValue* v)
    {
        Put(v);
        Run();
    }
    void Struct(ZqObjectBase* obj)
    {
        if (Push(Frame::kStruct, nullptr))
            StartStruct(obj);
        Run();
    }
    void Map(CDS_Map* map)
    {
        if (Push(Frame::kMap, nullptr))
            StartMap(map);
        Run();
    }

private:
    struct Frame
    {
        enum Kind : uint8_t { kArray, kList, kMap, kStruct } kind = kArray;
        bool nested = false;        // holds a level of nesting
        bool textKeys = true;       // a map whose keys are all texts: none can repeat
        size_t start = 0;           // where a map's text starts
        int32_t visitedAt = -1;
        const void* visited = nullptr; // held in the visited set
        size_t next = 0;            // the next element, entry or property cursor
        int32_t id = 0;             // a struct's property cursor
        bool first = true;
        RefDynamicArrayOfRValue* array = nullptr;
        CDS_List* list = nullptr;
        ZqObjectBase* object = nullptr;
        std::vector<DsMapEntry*> entries;
        std::vector<std::string> keys; // the key texts of a map whose keys are not all texts
        std::vector<bool> keep;        // which of those keys are written
    };

    // A new frame, holding visited (unless it is null) and a level of nesting; false, with the
    // value written as null, for a container already being written further up, and past the
    // nesting limit. Whatever the frame holds is let go by Pop, also when an error unwinds the
    // writer.
    bool Push(Frame::Kind kind, const void* visited)
    {
        if (visited != nullptr && FindInSortedPointerTable(visited)) {
            m_out.append("null");
            return false;
        }
        // Frames are kept when popped, so that a map's lists keep their room for the next one.
        if (m_depth == m_frames.size())
            m_frames.emplace_back();
        Frame& frame = m_frames[m_depth++];
        frame.kind = kind;
        frame.textKeys = true;
        frame.visited = nullptr;
        frame.next = 0;
        frame.id = 0;
        frame.first = true;
        frame.entries.clear();
        frame.keys.clear();
        frame.keep.clear();
        frame.nested = false; // until entered: past the limit the error unwinds from here
        frame.nested = TextNesting_Enter();
        if (!frame.nested) {
            Pop();
            m_out.append("null");
            return false;
        }
        if (visited != nullptr) {
            frame.visitedAt = VisitedSet_Insert(visited);
            frame.visited = visited;
        }
        return true;
    }
    void Pop()
    {
        Frame& top = Top();
        if (top.visited != nullptr)
            VisitedSet_Remove(top.visitedAt, top.visited);
        if (top.nested)
            TextNesting_Leave();
        --m_depth;
    }
    Frame& Top() { return m_frames[m_depth - 1]; }

    void StartStruct(ZqObjectBase* obj)
    {
        Top().object = obj;
        m_out.push_back('{');
    }
    void StartMap(CDS_Map* map)
    {
        Frame& frame = Top();
        if (map->Size() > static_cast<int32_t>(kAhead))
            map->PrefetchNodes();
        frame.entries.reserve(static_cast<size_t>(map->Size()));
        CDS_Map::Iterator it(map);
        while (DsMapEntry* entry = it.Next()) {
            frame.entries.push_back(entry);
            frame.textKeys = frame.textKeys && RValue_Kind(&entry->m_key) == VALUE_STRING;
        }
        if (!frame.textKeys)
            MakeKeyTexts();
        frame.start = m_out.size();
        m_out.push_back('{');
    }

    // The key texts of the innermost map, whose keys are not all texts: two keys may give one
    // text, and then the later value stays, at the later position. They are made while the map is
    // held, as its values are written.
    void MakeKeyTexts()
    {
        Top().textKeys = false;
        std::vector<std::string> keys;
        keys.reserve(Top().entries.size());
        for (DsMapEntry* entry : Top().entries) {
            const char* key = RValue_Kind(&entry->m_key) == VALUE_STRING ? RValue_GetString(&entry->m_key) : nullptr;
            if (key != nullptr) {
                keys.emplace_back(key);
                continue;
            }
            char* block = nullptr;
            char* cursor = nullptr;
            int32_t capacity = 0;
            struct Release
            {
                char** block;
                ~Release() { std::free(*block); }
            } release{&block};
            RValue_ToString(&cursor, &block, &capacity, &entry->m_key);
            keys.emplace_back(block != nullptr ? block : "", block != nullptr ? static_cast<size_t>(cursor - block) : 0);
        }
        Frame& frame = Top();
        frame.keep = Json_LastOfEachKey(std::vector<std::string_view>(keys.begin(), keys.end()));
        frame.keys = std::move(keys);
    }

    // The walk of a map is in bucket order, which scatters over the map's memory. A large map's
    // nodes are fetched in memory order first and listed; then each entry's contents are fetched
    // in stages ahead of its turn, one level deeper per stage, so that the misses of many entries
    // overlap.
    static constexpr size_t kStep = 2;
    static constexpr int kLevels = 7; // down to the strings of a map in a map in a map
    static constexpr size_t kAhead = kStep * kLevels;
    static void Prefetch(const std::vector<DsMapEntry*>& entries, size_t i)
    {
        if (entries.size() <= kAhead)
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
    }

    void Separate(Frame& frame)
    {
        m_out.append(frame.first ? " " : ", ");
        frame.first = false;
    }

    // The next value of the innermost container, with what goes before it written; null when the
    // container is done.
    const RValue* Next(Frame& frame)
    {
        switch (frame.kind) {
        case Frame::kArray:
            if (frame.next >= size_t(frame.array->m_length))
                return nullptr;
            Separate(frame);
            return &frame.array->m_elements[frame.next++];
        case Frame::kList:
            if (frame.next >= size_t(frame.list->Size()))
                return nullptr;
            Separate(frame);
            return frame.list->GetPtr(int32_t(frame.next++));
        case Frame::kMap:
            while (frame.next < frame.entries.size()) {
                const size_t i = frame.next++;
                if (!frame.textKeys && !frame.keep[i])
                    continue;
                Prefetch(frame.entries, i);
                if (!frame.textKeys) {
                    Separate(frame);
                    Json_WriteStringText(frame.keys[i], m_out);
                } else if (const RefString* key = frame.entries[i]->m_key.pRefString; key != nullptr && key->m_pString != nullptr) {
                    Separate(frame);
                    Json_WriteStringText(key->m_pString, m_out);
                } else {
                    // A string without a text (rare) is a key like any other kind: the map is
                    // written again from its start with the key texts.
                    MakeKeyTexts();
                    m_out.resize(frame.start + 1);
                    frame.next = 0;
                    frame.first = true;
                    continue;
                }
                m_out.append(": ");
                return &frame.entries[i]->m_value;
            }
            return nullptr;
        case Frame::kStruct: {
            int32_t pos = int32_t(frame.next);
            while (RValue* cell = PropertyMap_Next(frame.object->m_properties, &pos, &frame.id)) {
                if (RValue_Kind(cell) == VALUE_UNSET)
                    continue;
                if (RValue_Kind(cell) == VALUE_OBJECT && cell->pObj != nullptr && cell->pObj->m_kind == OBJECT_KIND_METHOD)
                    continue;
                frame.next = size_t(pos);
                Separate(frame); // names are unique
                Json_WriteStringText(Variable_GetName(frame.id), m_out);
                m_out.append(": ");
                return cell;
            }
            frame.next = size_t(pos);
            return nullptr;
        }
        }
        return nullptr;
    }

    void Run()
    {
        while (m_depth > 0) {
            if (const RValue* v = Next(Top())) {
                Put(v); // may push a frame: the reference above is not used again
                continue;
            }
            const bool object = Top().kind == Frame::kMap || Top().kind == Frame::kStruct;
            m_out.append(object ? " }" : " ]");
            Pop();
        }
    }

    // Writes a value, or opens the frame of a container.
    void Put(const RValue* v)
    {
        if ((v->kind & DS_MARK_MAP) != 0) {
            CDS_Map* map = g_DSMaps.Get(HandleOf(v));
            if (map == nullptr)
                m_out.append("null");
            else if (Push(Frame::kMap, map))
                StartMap(map);
            return;
        }
        if ((v->kind & DS_MARK_LIST) != 0) {
            CDS_List* list = g_DSLists.Get(HandleOf(v));
            if (list == nullptr) {
                m_out.append("null");
            } else if (Push(Frame::kList, list)) {
                Top().list = list;
                m_out.push_back('[');
            }
            return;
        }
        switch (RValue_Kind(v)) {
        case VALUE_REAL: Json_WriteDoubleText(v->val, m_out); return;
        case VALUE_STRING: {
            const char* text = RValue_GetString(v);
            Json_WriteStringText(text != nullptr ? text : "", m_out);
            return;
        }
        case VALUE_ARRAY:
            if (v->pArray == nullptr)
                break;
            if (Push(Frame::kArray, v->pArray)) {
                Top().array = v->pArray;
                m_out.push_back('[');
            }
            return;
        case VALUE_PTR: {
            if (v->ptr == nullptr)
                break;
            // The text a ptr prints as elsewhere: the low 32 bits of the address.
            char text[16];
            snprintf(text, sizeof text, "%08X", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(v->ptr)));
            Json_WriteStringText(text, m_out);
            return;
        }
        case VALUE_OBJECT:
            if (v->pObj == nullptr)
                break;
            if (Push(Frame::kStruct, v->pObj))
                StartStruct(v->pObj);
            return;
        case VALUE_INT32:
        case VALUE_REF: Json_WriteIntText(v->v32, m_out); return;
        case VALUE_INT64: WriteInt64(v->v64, m_out); return;
        case VALUE_BOOL: m_out.append(v->val != 0.0 ? "true" : "false"); return;
        default: break;
        }
        m_out.append("null");
    }

    std::string& m_out;
    std::vector<Frame> m_frames;
    size_t m_depth = 0; // the frames in use
};

} // namespace

void Json_WriteValue(const RValue* v, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth;
    JsonWriter(out).Value(v);
}

void StructToJson(ZqObjectBase* obj, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth;
    JsonWriter(out).Struct(obj);
}

void DsMap_ToJson(CDS_Map* map, std::string& out)
{
    DsMutexScope lock;
    ConversionDepthScope depth; // key texts keep the set of containers being written
    JsonWriter(out).Map(map);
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

void Json_ScalarToValue(json_object* node, RValue* out)
{
    switch (json_object_get_type(node)) {
    case json_type_null: SetPointerNull(out); break;
    case json_type_boolean:
        RValue_Free(out);
        RValue_SetReal(out, json_object_get_boolean(node) ? 1.0 : 0.0);
        break;
    case json_type_int: // a 64-bit integer node, beyond 32 bits a double of its value as the text's
    case json_type_double:
        RValue_Free(out);
        RValue_SetReal(out, json_object_get_double(node));
        break;
    case json_type_string:
        SetJsonString(out, std::string_view(json_object_get_string(node), size_t(json_object_get_string_len(node))));
        break;
    default: break;
    }
}

void Json_ToValue(json_object* node, RValue* out)
{
    switch (json_object_get_type(node)) {
    case json_type_array: {
        RefDynamicArrayOfRValue* array = CreateArrayRef();
        RValue_Free(out);
        out->pArray = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        // Filled from the last element, so the array is sized once by its first store.
        for (size_t i = json_object_array_length(node); i-- > 0;) {
            if (static_cast<int64_t>(i) >= array->m_length)
                array->Resize(static_cast<int64_t>(i) + 1);
            RValue element;
            RValue_SetUndefined(&element);
            Json_ToValue(json_object_array_get_idx(node, i), &element);
            RValue_Assign(&array->m_elements[i], &element);
            RValue_Free(&element);
        }
        break;
    }
    case json_type_object: {
        RValue holder;
        RValue_SetUndefined(&holder);
        RValue_NewStruct(&holder);
        Struct_InitPrototype(&holder);
        holder.pObj->m_class = "___struct___";
        Json_ForEachMember(node, [&](const char* key, json_object* member) {
            RValue value;
            RValue_SetUndefined(&value);
            Json_ToValue(member, &value);
            SetVarRValue(holder.pObj, key, &value, RVF_DEFAULT_MEMBER);
            RValue_Free(&value);
        });
        RValue_Free(out);
        *out = holder;
        break;
    }
    default: Json_ScalarToValue(node, out); break;
    }
}

int32_t DsMap_FromJson(json_object* node)
{
    DsMutexScope lock;
    return DsFromJson().Map(node);
}

void DsMap_FillFromJson(json_object* node, CDS_Map* map)
{
    DsMutexScope lock;
    DsFromJson().FillMap(node, map);
}

int32_t DsList_FromJson(json_object* node, const char* key)
{
    DsMutexScope lock;
    DsFromJson build;
    json_object* array = node;
    if (key != nullptr && !json_object_object_get_ex(node, key, &array))
        array = nullptr;
    return build.List(array);
}

void DsList_FillFromJson(json_object* node, const char* key, CDS_List* list)
{
    json_object* array = node;
    if (key != nullptr && !json_object_object_get_ex(node, key, &array))
        return;
    DsMutexScope lock;
    DsFromJson().FillList(array, list);
}

int32_t DsMap_FromJsonText(const char* text)
{
    JsonTree tree;
    if (!Json_Parse(text, &tree) || !json_object_is_type(tree.get(), json_type_object))
        return -1;
    return DsMap_FromJson(tree.get());
}
