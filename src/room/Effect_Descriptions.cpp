/*
 * Turns JSON descriptions of effects and filters into owned structures and keeps them by name.
 * LoadDescriptions parses each entry of a chunk and files it through AddDescription.
 * FindDescription looks in the table, then for a global named after the effect, and last makes a
 * description from the name alone; what it makes is added, so the next lookup finds it. The hash
 * table maps a name to a slot shared by two parallel lists, keys and descriptions, which must grow
 * and change together. FreeDescription releases the key and everything a description owns.
 */
#include "room/Effect_Descriptions.h"

#include "core/Console.h"
#include "core/Game_Data_Reader.h"
#include "core/Json_Tree.h"
#include "core/Memory_Manager.h"
#include "data/Json_Value.h"
#include "vm/Builtin_Args.h"
#include "vm/Code_Variable.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Variable_Scope.h"
#include "vm/ZqObjectBase.h"

#include <algorithm>
#include <cstring>
#include <string>

EffectsManager g_EffectsManager;

namespace {

// A member of a parsed description; null when absent or unset.
RValue* Member(ZqObjectBase* obj, const char* name)
{
    RValue* v = obj->FindVarByName(name);
    return v && RValue_Kind(v) != VALUE_UNSET ? v : nullptr;
}

char* TextCopy(ZqObjectBase* obj, const char* name)
{
    // The copy belongs to the caller and outlives the parsed value, which ParseDescription frees
    // before it returns.
    const RValue* v = Member(obj, name);
    return v ? MM_CopyText(ZqGS(v, 0)) : nullptr;
}

// An absent text reads as empty: a description or parameter without "type" has kind 0.
bool TextIs(ZqObjectBase* obj, const char* name, const char* text)
{
    const RValue* v = Member(obj, name);
    return v && std::strcmp(ZqGS(v, 0), text) == 0;
}

bool IsStruct(const RValue* v)
{
    // The value's kind is tested before pObj is read, and m_kind then tells a plain struct from
    // other objects such as methods.
    return v && RValue_Kind(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_STRUCT;
}

bool IsArray(const RValue* v)
{
    return v && RValue_Kind(v) == VALUE_ARRAY && v->pArray;
}

char* Concat(const char* a, const char* b)
{
    const std::string joined = std::string(a ? a : "") + b;
    return MM_CopyText(joined.c_str());
}

void StoreValue(void* block, uint32_t at, int32_t type, const RValue* v, bool textsToo)
{
    // The index counts values, not bytes, since the block is cast to the element type first. A
    // bool is 1 only above 0.5, so 0.5 itself stores 0. A sampler entry is a fresh copy that
    // FreeParameter has to release.
    switch (type) {
    case EFFECT_PARAM_FLOAT: static_cast<float*>(block)[at] = ZqGF(v, 0); break;
    case EFFECT_PARAM_INT: static_cast<int32_t*>(block)[at] = ZqGI32(v, 0); break;
    case EFFECT_PARAM_BOOL:
        if (textsToo)
            static_cast<uint8_t*>(block)[at] = ZqGR(v, 0) > 0.5 ? 1 : 0;
        break;
    case EFFECT_PARAM_SAMPLER:
        if (textsToo)
            static_cast<char**>(block)[at] = MM_CopyText(ZqGS(v, 0));
        break;
    default: break;
    }
}

// The defaults, min or max block: from an array under either name (the first name first), or a
// single value of a scalar parameter. Min and max convert numbers only (textsToo false); their
// blocks for the other types stay zero.
void* ReadValues(ZqObjectBase* param, const EffectParameter& p, const char* first, const char* second, bool textsToo)
{
    const int32_t size = EffectParameter_ValueSize(p.type);
    // Covers an unknown type and an "elements" of 0, so a block that exists has room for at least
    // one value.
    if (size == 0 || p.valueCount == 0)
        return nullptr;
    RValue* a = Member(param, first);
    RValue* b = Member(param, second);
    RValue* array = IsArray(a) ? a : IsArray(b) ? b : nullptr;
    if (array) {
        void* block = MM_ALLOC(size_t(size) * p.valueCount, true);
        const RefDynamicArrayOfRValue* items = array->pArray;
        // The block is sized by valueCount, not by the array: a longer array is cut and a shorter
        // one leaves the rest zero. With 3 elements and arraysize 2 there are 6 values, and an
        // array of 4 fills the first 4. A negative length is raised to 0 before the unsigned cast.
        const uint32_t n = std::min(p.valueCount, uint32_t(std::max(items->m_length, 0)));
        for (uint32_t i = 0; i < n; ++i)
            StoreValue(block, i, p.type, &items->m_elements[i], textsToo);
        return block;
    }
    // A lone value fits only a parameter of one component that is no array; a plain number given
    // for 3 elements yields no block.
    if (p.elements != 1 || p.arraySize != 0)
        return nullptr;
    // Here the second name wins, the reverse of the order for arrays.
    const RValue* single = b ? b : a;
    if (!single)
        return nullptr;
    void* block = MM_ALLOC(size_t(size), true);
    StoreValue(block, 0, p.type, single, textsToo);
    return block;
}

void FreeParameter(EffectParameter& p)
{
    // The texts must go before the block that points at them. Only the defaults block holds texts;
    // min and max are filled without them. Entries no value reached are null.
    if (p.type == EFFECT_PARAM_SAMPLER && p.defaults)
        for (uint32_t i = 0; i < p.valueCount; ++i)
            MM_FREE(static_cast<char**>(p.defaults)[i]);
    MM_FREE(p.name);
    MM_FREE(p.displayName);
    MM_FREE(p.defaults);
    MM_FREE(p.min);
    MM_FREE(p.max);
}

// Reads "elements" and "arraysize" and sizes the parameter; false when they cannot size one (a
// component count outside 0..4, a negative array size, or more values than 32 bits count).
bool SizeParameter(ZqObjectBase* param, EffectParameter& p)
{
    const RValue* elements = Member(param, "elements");
    const RValue* arraySize = Member(param, "arraysize");
    const double e = elements ? ZqGR(elements, 0) : 0.0;
    const double a = arraySize ? ZqGR(arraySize, 0) : 0.0;
    // The ranges are written as negated tests so that NaN, for which every comparison is false, is
    // refused as well. They also keep the conversions to int32_t in range; 4.9 passes and becomes
    // 4.
    if (!(e >= 0.0 && e < 5.0) || !(a >= 0.0 && a < 2147483648.0))
        return false;
    p.elements = int32_t(e);
    p.arraySize = int32_t(a);
    // An array size of 0 means no array and counts as one: 4 elements with arraysize 0 give 4
    // values, with arraysize 10 give 40. The product needs 64 bits, since 4 times 2147483647 is
    // 8589934588, which the next test refuses.
    const uint64_t count = uint64_t(p.elements) * uint64_t(std::max(p.arraySize, 1));
    if (count > UINT32_MAX)
        return false;
    p.valueCount = uint32_t(count);
    return true;
}

bool ReadParameter(ZqObjectBase* param, EffectParameter& p)
{
    // Comes first because ReadValues needs the counts; a failure here leaves the parameter with
    // nothing allocated.
    if (!SizeParameter(param, p))
        return false;
    p.name = TextCopy(param, "name");
    p.displayName = TextCopy(param, "displayname");
    static const char* const kTypes[] = {"float", "int", "bool", "sampler"};
    // The names stand in the order of the type constants, so index 2, "bool", gives type 3. An
    // unknown name leaves the type at none, and ReadValues then makes no blocks.
    for (int32_t i = 0; i < 4; ++i)
        if (TextIs(param, "type", kTypes[i]))
            p.type = i + 1;
    p.defaults = ReadValues(param, p, "defaults", "default", true);
    p.min = ReadValues(param, p, "min", "min", false);
    p.max = ReadValues(param, p, "max", "max", false);
    const RValue* options = Member(param, "options");
    if (p.type == EFFECT_PARAM_SAMPLER && options && RValue_Kind(options) == VALUE_STRING) {
        const std::string text = ZqGS(options, 0);
        size_t from = 0;
        // Splits at each bar and compares whole tokens: "repeat|filter" sets both flags, while
        // "repeat |filter" sets only filter because of the space.
        for (;;) {
            const size_t bar = text.find('|', from);
            const std::string token = text.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
            p.repeat = p.repeat || token == "repeat";
            p.filter = p.filter || token == "filter";
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
    }
    return true;
}

// A new description from a JSON text; null when the text does not parse (the parse error raised
// by a runtime error that returned).
EffectDescription* ParsedDescription(const char* json)
{
    auto* d = new EffectDescription();
    // A runtime error may throw instead of returning, so the partly filled description is freed on
    // that path too before the exception goes on.
    try {
        if (EffectsManager::ParseDescription(d, json))
            return d;
    } catch (...) {
        EffectsManager::FreeDescription(nullptr, d);
        throw;
    }
    EffectsManager::FreeDescription(nullptr, d);
    return nullptr;
}

} // namespace

int32_t EffectParameter_ValueSize(int32_t type)
{
    switch (type) {
    case EFFECT_PARAM_FLOAT:
    case EFFECT_PARAM_INT: return 4;
    case EFFECT_PARAM_BOOL: return 1;
    case EFFECT_PARAM_SAMPLER: return int32_t(sizeof(char*));
    default: return 0;
    }
}

EffectsManager::EffectsManager() : m_table(128) {}

EffectsManager::~EffectsManager()
{
    for (size_t i = 0; i < m_descriptions.size(); ++i)
        FreeDescription(m_keys[i], m_descriptions[i]);
}

bool EffectsManager::ParseDescription(EffectDescription* d, const char* json)
{
    JsonTree tree;
    if (!Json_Parse(json, &tree)) {
        RuntimeError("JSON parse error");
        return false;
    }
    RValue value;
    RValue_SetUndefined(&value);
    Json_ToValue(tree.get(), &value);
    tree.reset();
    // Valid JSON that is not an object counts as parsed: the description stays empty with kind
    // none, and EffectInstance_Create makes no instance from it.
    if (!IsStruct(&value)) {
        RValue_Free(&value);
        return true;
    }
    ZqObjectBase* obj = value.pObj;
    d->name = TextCopy(obj, "name");
    d->displayName = TextCopy(obj, "displayname");
    if (TextIs(obj, "type", "filter"))
        d->kind = EFFECT_KIND_FILTER;
    else if (TextIs(obj, "type", "effect"))
        d->kind = EFFECT_KIND_EFFECT;
    // An effect's target is its own name; other kinds get the suffix, so "glow" becomes
    // "glow_shader". The effect case still copies, because name and targetName are freed
    // separately.
    d->targetName = d->kind == EFFECT_KIND_EFFECT ? MM_CopyText(d->name ? d->name : "") : Concat(d->name, "_shader");
    const RValue* params = Member(obj, "parameters");
    if (IsArray(params)) {
        const RefDynamicArrayOfRValue* items = params->pArray;
        // Room for every entry, though parameterCount counts only accepted ones and the array is
        // packed: three entries with a malformed second give a count of 2.
        if (items->m_length > 0)
            d->parameters = static_cast<EffectParameter*>(MM_ALLOC(sizeof(EffectParameter) * size_t(items->m_length), true));
        for (int32_t i = 0; i < items->m_length; ++i) {
            EffectParameter p;
            if (!IsStruct(&items->m_elements[i]) || !ReadParameter(items->m_elements[i].pObj, p)) {
                FreeParameter(p);
                g_pDebugConsole->Printf("Malformed parameter in filter/effect %s\n", d->name ? d->name : "");
                continue;
            }
            // The plain copy hands the texts and blocks over to the array; p has no destructor
            // that would free them.
            d->parameters[d->parameterCount++] = p;
        }
    }
    RValue_Free(&value);
    return true;
}

void EffectsManager::AddDescription(char* name, EffectDescription* description)
{
    const NameHashMap::Entry* old = m_table.Find(name);
    if (old) {
        // A replacement keeps the slot number, so the other entries' slots stay true. Lists and
        // table take the new key and description before the old pair is freed.
        const int32_t slot = old->value;
        char* oldKey = m_keys[size_t(slot)];
        EffectDescription* oldDescription = m_descriptions[size_t(slot)];
        m_keys[size_t(slot)] = name;
        m_descriptions[size_t(slot)] = description;
        m_table.Insert(name, slot);
        FreeDescription(oldKey, oldDescription);
        return;
    }
    m_keys.push_back(name);
    m_descriptions.push_back(description);
    m_table.Insert(name, int32_t(m_descriptions.size() - 1));
}

void EffectsManager::FreeDescription(char* key, EffectDescription* d)
{
    // Freed before the null test, so a key without a description is released too.
    MM_FREE(key);
    if (!d)
        return;
    MM_FREE(d->name);
    MM_FREE(d->displayName);
    MM_FREE(d->targetName);
    for (int32_t i = 0; i < d->parameterCount; ++i)
        FreeParameter(d->parameters[i]);
    MM_FREE(d->parameters);
    delete d;
}

EffectDescription* EffectsManager::FindDescription(const char* name)
{
    if (!name)
        return nullptr;
    const int32_t slot = m_table.Lookup(name);
    if (slot >= 0)
        return m_descriptions[size_t(slot)];
    const std::string infoName = std::string(name) + "_info";
    const int32_t id = Variable_HashLookup(infoName.c_str());
    if (id >= 0) {
        RValue info;
        if (ReadGlobalVariable(id, ARRAY_INDEX_NONE, &info, false, false) && RValue_Kind(&info) != VALUE_UNSET) {
            // Copied out because info is freed before the text is printed and parsed.
            const std::string text = ZqGS(&info, 0);
            RValue_Free(&info);
            g_pDebugConsole->Printf("Info string found for filter/effect \"%s\":\n%s\n", name, text.c_str());
            EffectDescription* d = ParsedDescription(text.c_str());
            // A text that fails to parse adds nothing and gives null, so the next lookup reads the
            // global again.
            if (d)
                AddDescription(MM_CopyText(name), d);
            return d;
        }
        RValue_Free(&info);
    }
    auto* d = new EffectDescription();
    d->name = MM_CopyText(name);
    d->displayName = MM_CopyText(name);
    // The name's start decides the kind: "effect_rain" is an effect run by a script of that name,
    // while "blur" is a filter with the shader "blur_shader". Such a description has no
    // parameters.
    if (std::strncmp(name, "effect_", 7) == 0 || std::strncmp(name, "_effect_", 8) == 0) {
        d->kind = EFFECT_KIND_EFFECT;
        d->targetName = MM_CopyText(name);
    } else {
        d->kind = EFFECT_KIND_FILTER;
        d->targetName = Concat(name, "_shader");
    }
    // The key is its own copy, since FreeDescription frees it apart from the name.
    AddDescription(MM_CopyText(name), d);
    return d;
}

bool EffectsManager::LoadDescriptions(const ChunkReader& chunk)
{
    uint32_t count = 0;
    const uint8_t* offsets = nullptr;
    if (!chunk.WordTable(chunk.start + 4, count, offsets, "effect count"))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // The offset table begins 8 bytes into the chunk with 4 bytes per entry, so entry 2 is
        // read at start + 16.
        const size_t at = chunk.start + 8 + size_t(i) * 4;
        uint32_t entry = 0, nameOffset = 0, jsonOffset = 0;
        const char* name = nullptr;
        const char* json = nullptr;
        // The order matters, as each read uses an offset from an earlier one. An entry is two
        // words, the name's offset and then the description's.
        if (!chunk.Word(at, entry, "effect entry offset") || !chunk.Word(entry, nameOffset, "effect name offset") ||
            !chunk.Word(size_t(entry) + 4, jsonOffset, "effect description offset") ||
            !chunk.Text(nameOffset, name, "effect name") || !chunk.Text(jsonOffset, json, "effect description"))
            return false;
        // A text read can succeed and still give a null pointer, which fails the load.
        if (!name || !json)
            return chunk.Fail(entry, "effect entry %u has no name or description", i);
        // A description that does not parse is skipped and loading goes on. The table's key is the
        // chunk's name, whatever the JSON's "name" says.
        if (EffectDescription* d = ParsedDescription(json))
            AddDescription(MM_CopyText(name), d);
    }
    return true;
}

bool FilterEffect_Load(const ChunkReader& chunk)
{
    return g_EffectsManager.LoadDescriptions(chunk);
}
