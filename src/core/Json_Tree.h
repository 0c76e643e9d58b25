#pragma once
// JSON text read into json-c's tree, and the pieces of the runner's own text form for writers that
// walk their own containers.
#include <json-c/json_object.h>
#include <json-c/linkhash.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Arrays and objects nested deeper than this fail a parse.
constexpr int kJsonMaxDepth = 512;

struct JsonTreeRelease
{
    void operator()(json_object* tree) const { json_object_put(tree); }
};
using JsonTree = std::unique_ptr<json_object, JsonTreeRelease>;

// Parses the text up to its first zero byte with json-c's grammar (which also takes comments,
// trailing commas, single-quoted strings, NaN and Infinity, and ignores what follows the first
// value). False when it does not parse; true with a null tree for the text null. A member repeated
// in an object is there once, with its last value, at the position of its last occurrence.
bool Json_Parse(const char* text, JsonTree* out);

// Calls f (key, value) for each member of an object node, in order.
template <class F> void Json_ForEachMember(json_object* object, F&& f)
{
    for (lh_entry* e = lh_table_head(json_object_get_object(object)); e != nullptr; e = lh_entry_next(e))
        f(static_cast<const char*>(lh_entry_k(e)), static_cast<json_object*>(lh_entry_v(e)));
}

// The text form: no line breaks, "{ }" and "[ ]" when empty, one space inside the brackets, ", "
// between items, "\"key\": value" members, doubles with up to 32 significant digits (".0" appended
// when no point was printed), infinities and NaN as the strings "infinity", "-infinity" and "nan".
// Independent of the C locale.
void Json_WriteStringText(std::string_view s, std::string& out);
void Json_WriteDoubleText(double d, std::string& out);
void Json_WriteIntText(int32_t i, std::string& out);
// For members in order: true for the last occurrence of each key, false for earlier repeats.
std::vector<bool> Json_LastOfEachKey(const std::vector<std::string_view>& keys);
