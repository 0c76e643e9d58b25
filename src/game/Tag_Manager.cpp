/*
 * Records which tags each asset carries and answers queries in both directions. Incoming text is
 * first turned into its one interned pointer, and from then on tags are compared by address.
 * Tags_Add may intern new texts; removals and queries do not, so a text nobody has named drops out
 * of them. Texts from the chunk are used in place, so the chunk's memory must outlive the tables,
 * while texts first named at run time are copied. Tags_Load starts with Tags_Reset, after which
 * run-time texts and list pointers handed out earlier are no longer valid.
 */
#include "game/Tag_Manager.h"
#include "game/Function_Resource.h"

#include "core/Game_Data.h"
#include "core/Game_Data_Reader.h"
#include "core/Console.h"

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace {

constexpr uint32_t kTagsVersion = 1;

struct TagMaps
{
    // Each key views the same characters its value points to, so an entry lives exactly as long as
    // its text.
    std::unordered_map<std::string_view, const char*> names; // text -> interned text
    std::unordered_map<uint32_t, TagList> assets;
    // A deque leaves its elements in place when it grows at the end. A vector would move short
    // strings, and the interned pointers into them would dangle.
    std::deque<std::string> owned; // texts first named at run time
};

TagMaps s_tags;

// Gives null for a null or empty text, and for an unknown one when add is false.
const char* Intern(const char* text, bool add)
{
    if (text == nullptr || text[0] == '\0')
        return nullptr;
    auto found = s_tags.names.find(text);
    if (found != s_tags.names.end())
        return found->second;
    if (!add)
        return nullptr;
    // The key must view this copy and not the caller's text, which may be gone after the call.
    const char* copy = s_tags.owned.emplace_back(text).c_str();
    s_tags.names.emplace(copy, copy);
    return copy;
}

// Works on a copy of the pointer array, so the caller's array stays unchanged. A negative count is
// taken as 0. The result can be shorter than the input, which Tags_HasTags relies on.
std::vector<const char*> InternAll(const char* const* texts, int count, bool add)
{
    std::vector<const char*> interned(texts, texts + std::max(count, 0));
    interned.resize(size_t(Tags_Intern(interned.data(), int(interned.size()), add)));
    return interned;
}

// Compares addresses, so the tag must already be interned.
bool Holds(const TagList& list, const char* tag)
{
    return std::find(list.tags.begin(), list.tags.end(), tag) != list.tags.end();
}

bool HoldsAny(const TagList& list, const std::vector<const char*>& tags)
{
    for (const char* tag : tags)
        if (Holds(list, tag))
            return true;
    return false;
}

} // namespace

void Tags_Reset()
{
    s_tags = TagMaps();
}

int Tags_Intern(const char** texts, int count, bool add)
{
    // The write position never passes the read position, so packing in place loses no unread text:
    // {"a", "", "b"} becomes a, b with a result of 2.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        if (const char* interned = Intern(texts[i], add))
            texts[kept++] = interned;
    return kept;
}

bool Tags_Load(const ChunkReader& chunk)
{
    Tags_Reset();
    uint32_t version = 0;
    if (!chunk.Word(chunk.start, version, "tags version"))
        return false;
    if (version != kTagsVersion) {
        g_pErrorConsole->Printf("unknown TAGS_VERSION:%d expected:%d\n", int32_t(version), int32_t(kTagsVersion));
        return false;
    }
    uint32_t tagCount = 0;
    const uint8_t* tagOffsets = nullptr;
    if (!chunk.WordTable(chunk.start + 4, tagCount, tagOffsets, "tag name list"))
        return false;
    for (uint32_t i = 0; i < tagCount; ++i) {
        const char* name = nullptr;
        if (!chunk.Text(ReadU32LE(tagOffsets + 4 * size_t(i)), name, "tag name"))
            return false;
        // When the name list repeats a text, emplace keeps the first pointer and the later one is
        // not used.
        if (name != nullptr)
            s_tags.names.emplace(name, name);
    }
    // Skips the version word, the count word and one offset per name: with 3 names the asset list
    // starts at start + 20.
    const size_t assetsAt = chunk.start + 8 + 4 * size_t(tagCount);
    uint32_t assetCount = 0;
    const uint8_t* assetOffsets = nullptr;
    if (!chunk.WordTable(assetsAt, assetCount, assetOffsets, "tagged asset list"))
        return false;
    for (uint32_t i = 0; i < assetCount; ++i) {
        const size_t entry = ReadU32LE(assetOffsets + 4 * size_t(i));
        uint32_t key = 0;
        uint32_t count = 0;
        const uint8_t* texts = nullptr;
        if (!chunk.Word(entry, key, "tagged asset") || !chunk.WordTable(entry + 4, count, texts, "asset tag list"))
            return false;
        TagList list;
        list.tags.reserve(count);
        for (uint32_t k = 0; k < count; ++k) {
            const char* text = nullptr;
            if (!chunk.Text(ReadU32LE(texts + 4 * size_t(k)), text, "asset tag"))
                return false;
            // A tag is held once; the file's own text becomes the tag when the name list lacked it.
            if (const char* interned = Intern(text, false))
                text = interned;
            else if (text != nullptr && text[0] != '\0')
                s_tags.names.emplace(text, text);
            if (text != nullptr && text[0] != '\0' && !Holds(list, text))
                list.tags.push_back(text);
        }
        // A key that occurs twice in the chunk ends up with its last list.
        s_tags.assets[key] = std::move(list);
    }
    return true;
}

bool Tags_Add(int32_t index, int32_t kind, const char* const* texts, int count)
{
    if (index < 0)
        return false;
    // Creates the asset's entry even if no tag gets added. The reference stays good in the loop,
    // since interning touches only the names and the owned texts.
    TagList& list = s_tags.assets[Tags_AssetKey(index, kind)];
    bool added = false;
    for (const char* tag : InternAll(texts, count, true)) {
        if (!Holds(list, tag)) {
            list.tags.push_back(tag);
            added = true;
        }
    }
    return added;
}

bool Tags_Remove(int32_t index, int32_t kind, const char* const* texts, int count)
{
    if (index < 0)
        return false;
    auto found = s_tags.assets.find(Tags_AssetKey(index, kind));
    if (found == s_tags.assets.end())
        return false;
    std::vector<const char*>& tags = found->second.tags;
    bool removed = false;
    for (const char* tag : InternAll(texts, count, false)) {
        // The last tag fills the gap, so order is not kept: removing a from a, b, c leaves c, b.
        // An emptied list stays in the map.
        auto at = std::find(tags.begin(), tags.end(), tag);
        if (at == tags.end())
            continue;
        *at = tags.back();
        tags.pop_back();
        removed = true;
    }
    return removed;
}

bool Tags_Clear(int32_t index, int32_t kind)
{
    if (index < 0)
        return false;
    auto found = s_tags.assets.find(Tags_AssetKey(index, kind));
    if (found == s_tags.assets.end())
        return false;
    // The entry itself stays, so clearing an already empty list also returns true.
    found->second.tags.clear();
    return true;
}

bool Tags_HasTags(int32_t index, int32_t kind, const char* const* texts, int count, bool all)
{
    const TagList* list = Tags_Find(index, kind);
    if (list == nullptr)
        return false;
    const std::vector<const char*> tags = InternAll(texts, count, false);
    if (!all)
        return HoldsAny(*list, tags);
    // A dropped text is one that no list can hold, so a shorter result already means "not all".
    // With a count of 0, all gives true for an asset that has an entry, and any gives false.
    if (int(tags.size()) != std::max(count, 0))
        return false;
    for (const char* tag : tags)
        if (!Holds(*list, tag))
            return false;
    return true;
}

const TagList* Tags_Find(int32_t index, int32_t kind)
{
    auto found = s_tags.assets.find(Tags_AssetKey(index, kind));
    return found != s_tags.assets.end() ? &found->second : nullptr;
}

std::vector<int32_t> Tags_GetAssetIds(const char* const* texts, int kind, int count)
{
    std::vector<int32_t> ids;
    const std::vector<const char*> tags = InternAll(texts, count, false);
    if (tags.empty())
        return ids;
    // The order follows the hash map and is not fixed. With kind -1 an index can appear more than
    // once, for assets of different kinds. Key 0x02000005 is kind 2, index 5.
    for (const auto& [key, list] : s_tags.assets)
        if ((kind == -1 || int(key >> 24) == kind) && HoldsAny(list, tags))
            ids.push_back(int32_t(key & 0xFFFFFFu));
    return ids;
}

std::vector<const char*> Tags_GetAssetNames(const char* const* texts, int count)
{
    std::vector<const char*> names;
    const std::vector<const char*> tags = InternAll(texts, count, false);
    if (tags.empty())
        return names;
    for (const auto& [key, list] : s_tags.assets)
        if (HoldsAny(list, tags))
            if (const char* name = Asset_GetName(int32_t(key & 0xFFFFFFu), int32_t(key >> 24)))
                names.push_back(name);
    return names;
}
