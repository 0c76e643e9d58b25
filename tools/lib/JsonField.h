#pragma once
// A JSON value with the path that leads to it, so that every complaint about a game description
// names the place ("header.room_order[2]: expected an integer").
#include <json-c/json.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tools {

class JsonField
{
public:
    JsonField(json_object* value, std::string path) : m_value(value), m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }
    json_object* Raw() const { return m_value; }
    bool IsNull() const { return m_value == nullptr; }
    bool IsString() const { return json_object_is_type(m_value, json_type_string); }
    bool IsArray() const { return json_object_is_type(m_value, json_type_array); }

    int64_t Int(int64_t min, int64_t max) const;
    double Number() const;
    bool Bool() const;
    std::string String() const;
    std::vector<std::string> Strings() const; // an array of texts
    std::vector<uint8_t> Hex() const;         // a text of bytes as pairs of hexadecimal digits
    std::vector<JsonField> Array() const;
    // The members of an object, in order; a key not in `allowed` is an error (catches typos).
    std::vector<std::pair<std::string, JsonField>> Members(const std::vector<std::string>& allowed) const;

    [[noreturn]] void Fail(const std::string& message) const;

private:
    json_object* m_value;
    std::string m_path;
};

// Parses a whole text; raises ToolError with the parser's message.
json_object* ParseJson(const std::string& text);

} // namespace tools
