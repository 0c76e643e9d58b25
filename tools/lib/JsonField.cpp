/*
 * Checks the type of each JSON value before converting it and reports a mismatch through Fail,
 * which puts the value's path in front of the message. Array and Members hand out child fields
 * with longer paths, so nested readers need not track where they are. Fields borrow their
 * json_object pointers, so the parsed root must outlive them.
 */
#include "JsonField.h"

#include "Program.h"
#include "TextLiterals.h"

#include <algorithm>

namespace tools {

void JsonField::Fail(const std::string& message) const
{
    throw ToolError((m_path.empty() ? std::string("description") : m_path) + ": " + message);
}

int64_t JsonField::Int(int64_t min, int64_t max) const
{
    // Strict about the type: 3.0 is refused although its value is whole. Both limits are allowed
    // values.
    if (!json_object_is_type(m_value, json_type_int))
        Fail("expected an integer");
    int64_t v = json_object_get_int64(m_value);
    if (v < min || v > max)
        Fail("expected an integer from " + std::to_string(min) + " to " + std::to_string(max));
    return v;
}

double JsonField::Number() const
{
    if (!json_object_is_type(m_value, json_type_int) && !json_object_is_type(m_value, json_type_double))
        Fail("expected a number");
    return json_object_get_double(m_value);
}

bool JsonField::Bool() const
{
    if (!json_object_is_type(m_value, json_type_boolean))
        Fail("expected true or false");
    return json_object_get_boolean(m_value);
}

std::string JsonField::String() const
{
    if (!IsString())
        Fail("expected a text");
    // The length is passed along so that a zero byte inside the text does not cut it short.
    return std::string(json_object_get_string(m_value), json_object_get_string_len(m_value));
}

std::vector<std::string> JsonField::Strings() const
{
    std::vector<std::string> out;
    for (const JsonField& item : Array())
        out.push_back(item.String());
    return out;
}

std::vector<uint8_t> JsonField::Hex() const
{
    const std::string hex = String();
    if (hex.size() % 2)
        Fail("expected whole bytes of hexadecimal digits");
    std::vector<uint8_t> bytes;
    // Takes two digits at a time: "0aFF" gives 0x0A, 0xFF, and an empty text gives no bytes.
    for (size_t i = 0; i < hex.size(); i += 2) {
        auto byte = ParseUnsigned64("0x" + hex.substr(i, 2));
        if (!byte)
            Fail("holds a character that is not a hexadecimal digit");
        bytes.push_back(static_cast<uint8_t>(*byte));
    }
    return bytes;
}

std::vector<JsonField> JsonField::Array() const
{
    if (!IsArray())
        Fail("expected an array");
    std::vector<JsonField> out;
    size_t n = json_object_array_length(m_value);
    // A null item stays in the list as a field whose IsNull() is true, so later items keep their
    // indexes.
    for (size_t i = 0; i < n; ++i)
        out.emplace_back(json_object_array_get_idx(m_value, i), m_path + "[" + std::to_string(i) + "]");
    return out;
}

std::vector<std::pair<std::string, JsonField>> JsonField::Members(const std::vector<std::string>& allowed) const
{
    if (!json_object_is_type(m_value, json_type_object))
        Fail("expected an object");
    std::vector<std::pair<std::string, JsonField>> out;
    json_object_object_foreach(m_value, key, value)
    {
        if (std::find(allowed.begin(), allowed.end(), key) == allowed.end())
            Fail("unknown key \"" + std::string(key) + "\"");
        // Under "header" the key "name" gets the path "header.name"; at the root it is just
        // "name".
        out.emplace_back(key, JsonField(value, m_path.empty() ? key : m_path + "." + key));
    }
    return out;
}

json_object* ParseJson(const std::string& text)
{
    json_tokener* tokener = json_tokener_new();
    // The extra 1 hands over the terminating zero as well. Without it a bare number such as 12
    // would count as unfinished, as more digits could follow.
    json_object* root = json_tokener_parse_ex(tokener, text.c_str(), static_cast<int>(text.size()) + 1);
    json_tokener_error error = json_tokener_get_error(tokener);
    json_tokener_free(tokener);
    // Success is judged by the error code, not the pointer, because the text "null" parses to a
    // null pointer.
    if (error != json_tokener_success) {
        json_object_put(root);
        throw ToolError(std::string("description is not valid JSON: ") + json_tokener_error_desc(error));
    }
    // The caller owns this reference and releases it with json_object_put.
    return root;
}

} // namespace tools
