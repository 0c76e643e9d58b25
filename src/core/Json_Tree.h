#pragma once
// A JSON tree with the runner's own text form and parser. Objects keep their members in order; a
// member added under a key already present replaces it at the end, as a repeated member of a parsed
// text keeps its last value at the position of its last occurrence. Integer literals that fit in
// 32 bits are integers, every other number a double.
#include "core/Json_Reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class JsonType : uint8_t { Null, Bool, Double, Int, String, Array, Object };

struct JsonMember;

struct JsonNode
{
    JsonType type = JsonType::Null;
    bool boolean = false;
    int32_t integer = 0;
    double number = 0.0;
    std::string text;
    std::vector<JsonNode> items;
    std::vector<JsonMember> members;

    static JsonNode MakeBool(bool b);
    static JsonNode MakeInt(int32_t i);
    static JsonNode MakeDouble(double d);
    static JsonNode MakeString(std::string_view s);
    static JsonNode MakeArray();
    static JsonNode MakeObject();

    // Appends a member; one with the same key already present is removed first.
    void AddMember(std::string key, JsonNode value);
    // After members were appended with AppendMemberUnchecked: repeated keys keep their last value
    // at the position of their last occurrence.
    void AppendMemberUnchecked(std::string key, JsonNode value);
    void RemoveRepeatedMembers();
    const JsonNode* Find(std::string_view key) const;
};

struct JsonMember
{
    std::string key;
    JsonNode value;
};

// Appends the text of a tree: no line breaks, "{ }" and "[ ]" when empty, one space inside the
// brackets, ", " between items, "\"key\": value" members, doubles with up to 32 significant digits
// (".0" appended when no point was printed), infinities and NaN as the strings "infinity",
// "-infinity" and "nan". Independent of the C locale.
void Json_WriteText(const JsonNode& node, std::string& out);
std::string Json_ToText(const JsonNode& node);
// The pieces of that text, for writers that walk their own containers.
void Json_WriteStringText(std::string_view s, std::string& out);
void Json_WriteDoubleText(double d, std::string& out);
void Json_WriteIntText(int32_t i, std::string& out);
// For members in order: true for the last occurrence of each key, false for earlier repeats.
std::vector<bool> Json_LastOfEachKey(const std::vector<std::string_view>& keys);

// Parses one JSON value, surrounded by nothing but white space. False for malformed text; the
// node is then unspecified.
bool Json_Parse(std::string_view text, JsonNode* out);
