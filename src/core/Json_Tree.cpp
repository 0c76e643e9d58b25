#include "core/Json_Tree.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <array>
#include <unordered_set>

JsonNode JsonNode::MakeBool(bool b)
{
    JsonNode n;
    n.type = JsonType::Bool;
    n.boolean = b;
    return n;
}

JsonNode JsonNode::MakeInt(int32_t i)
{
    JsonNode n;
    n.type = JsonType::Int;
    n.integer = i;
    return n;
}

JsonNode JsonNode::MakeDouble(double d)
{
    JsonNode n;
    n.type = JsonType::Double;
    n.number = d;
    return n;
}

JsonNode JsonNode::MakeString(std::string_view s)
{
    JsonNode n;
    n.type = JsonType::String;
    n.text.assign(s.data(), s.size());
    return n;
}

JsonNode JsonNode::MakeArray()
{
    JsonNode n;
    n.type = JsonType::Array;
    return n;
}

JsonNode JsonNode::MakeObject()
{
    JsonNode n;
    n.type = JsonType::Object;
    return n;
}

void JsonNode::AddMember(std::string key, JsonNode value)
{
    for (auto it = members.begin(); it != members.end(); ++it) {
        if (it->key == key) {
            members.erase(it);
            break;
        }
    }
    members.push_back(JsonMember{std::move(key), std::move(value)});
}

void JsonNode::AppendMemberUnchecked(std::string key, JsonNode value)
{
    members.push_back(JsonMember{std::move(key), std::move(value)});
}

std::vector<bool> Json_LastOfEachKey(const std::vector<std::string_view>& keys)
{
    const size_t n = keys.size();
    std::vector<bool> keep(n, true);
    // Walk from the end: the last occurrence of each key is the one kept.
    if (n <= 16) {
        for (size_t i = n; i-- > 0;)
            for (size_t j = i + 1; j < n; ++j)
                if (keep[j] && keys[j] == keys[i]) {
                    keep[i] = false;
                    break;
                }
    } else {
        std::unordered_set<std::string_view> seen;
        seen.reserve(n);
        for (size_t i = n; i-- > 0;)
            if (!seen.insert(keys[i]).second)
                keep[i] = false;
    }
    return keep;
}

void JsonNode::RemoveRepeatedMembers()
{
    const size_t n = members.size();
    if (n < 2)
        return;
    std::vector<std::string_view> keys;
    keys.reserve(n);
    for (const JsonMember& m : members)
        keys.emplace_back(m.key);
    const std::vector<bool> keep = Json_LastOfEachKey(keys);
    if (std::find(keep.begin(), keep.end(), false) == keep.end())
        return;
    std::vector<JsonMember> kept;
    kept.reserve(n);
    for (size_t i = 0; i < n; ++i)
        if (keep[i])
            kept.push_back(std::move(members[i]));
    members = std::move(kept);
}

const JsonNode* JsonNode::Find(std::string_view key) const
{
    for (const JsonMember& m : members)
        if (m.key == key)
            return &m.value;
    return nullptr;
}

void Json_WriteStringText(std::string_view s, std::string& out)
{
    static const char kHex[] = "0123456789abcdef";
    // Most texts need no escape at all: one table look-up per byte finds the few that do.
    static constexpr auto kEscaped = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c)
            table[size_t(c)] = true;
        table['"'] = table['/'] = table['\\'] = true;
        return table;
    }();
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!kEscaped[c])
            continue;
        const char* escape = nullptr;
        switch (c) {
        case '\b': escape = "\\b"; break;
        case '\t': escape = "\\t"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '"': escape = "\\\""; break;
        case '/': escape = "\\/"; break;
        case '\\': escape = "\\\\"; break;
        default: break; // a control byte without a short form
        }
        out.append(s.data() + run, i - run);
        run = i + 1;
        if (escape != nullptr) {
            out.append(escape);
        } else {
            char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(u, 6);
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void Json_WriteDoubleText(double d, std::string& out)
{
    if (std::isnan(d)) {
        out.append("\"nan\"");
        return;
    }
    if (std::isinf(d)) {
        out.append(d > 0 ? "\"infinity\"" : "\"-infinity\"");
        return;
    }
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 32);
    std::string_view printed(text, static_cast<size_t>(result.ptr - text));
    out.append(printed);
    if (printed.find('.') == std::string_view::npos)
        out.append(".0");
}

void Json_WriteIntText(int32_t i, std::string& out)
{
    char text[16];
    auto result = std::to_chars(text, text + sizeof text, i);
    out.append(text, static_cast<size_t>(result.ptr - text));
}

void Json_WriteText(const JsonNode& node, std::string& out)
{
    switch (node.type) {
    case JsonType::Null: out.append("null"); break;
    case JsonType::Bool: out.append(node.boolean ? "true" : "false"); break;
    case JsonType::Int: Json_WriteIntText(node.integer, out); break;
    case JsonType::Double: Json_WriteDoubleText(node.number, out); break;
    case JsonType::String: Json_WriteStringText(node.text, out); break;
    case JsonType::Array:
        out.push_back('[');
        for (size_t i = 0; i < node.items.size(); ++i) {
            out.append(i == 0 ? " " : ", ");
            Json_WriteText(node.items[i], out);
        }
        out.append(" ]");
        break;
    case JsonType::Object:
        out.push_back('{');
        for (size_t i = 0; i < node.members.size(); ++i) {
            if (i > 0)
                out.push_back(',');
            out.push_back(' ');
            Json_WriteStringText(node.members[i].key, out);
            out.append(": ");
            Json_WriteText(node.members[i].value, out);
        }
        out.append(" }");
        break;
    }
}

std::string Json_ToText(const JsonNode& node)
{
    std::string out;
    Json_WriteText(node, out);
    return out;
}

namespace json_detail {

namespace {

void PutUtf8(uint32_t c, std::string& out)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | c >> 6));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | c >> 12));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | c >> 18));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

bool Hex4(const char*& p, const char* end, uint32_t* v)
{
    if (end - p < 4)
        return false;
    uint32_t r = 0;
    for (int i = 0; i < 4; ++i) {
        int h = HexDigitValue(p[i]);
        if (h < 0)
            return false;
        r = r << 4 | static_cast<uint32_t>(h);
    }
    p += 4;
    *v = r;
    return true;
}

} // namespace

bool ReadEscapedString(const char*& p, const char* end, std::string& out)
{
    for (;;) {
        const char* run = p;
        while (p < end && *p != '"' && *p != '\\' && *p != '\0')
            ++p;
        out.append(run, static_cast<size_t>(p - run));
        if (p >= end || *p == '\0')
            return false;
        if (*p == '"') {
            ++p;
            return true;
        }
        ++p; // the backslash
        if (p >= end)
            return false;
        char e = *p++;
        switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
            uint32_t c;
            if (!Hex4(p, end, &c))
                return false;
            if (c >= 0xD800 && c < 0xDC00) {
                uint32_t low;
                if (end - p >= 6 && p[0] == '\\' && p[1] == 'u') {
                    const char* save = p;
                    p += 2;
                    if (Hex4(p, end, &low) && low >= 0xDC00 && low < 0xE000) {
                        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        p = save;
                        c = 0xFFFD;
                    }
                } else {
                    c = 0xFFFD;
                }
            } else if (c >= 0xDC00 && c < 0xE000) {
                c = 0xFFFD;
            }
            PutUtf8(c, out);
            break;
        }
        default: return false;
        }
    }
}

bool ReadNumber(const char*& p, const char* end, bool* isInt, int32_t* integer, double* number)
{
    const char* start = p;
    if (p < end && *p == '-')
        ++p;
    if (p >= end || *p < '0' || *p > '9')
        return false;
    if (*p == '0')
        ++p;
    else
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
    bool integral = true;
    if (p < end && *p == '.') {
        integral = false;
        ++p;
        if (p >= end || *p < '0' || *p > '9')
            return false;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        integral = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        if (p >= end || *p < '0' || *p > '9')
            return false;
        while (p < end && *p >= '0' && *p <= '9')
            ++p;
    }
    if (integral) {
        int64_t v = 0;
        auto r = std::from_chars(start, p, v);
        if (r.ec == std::errc() && r.ptr == p) {
            *isInt = v >= INT32_MIN && v <= INT32_MAX;
            if (*isInt)
                *integer = static_cast<int32_t>(v);
            else
                *number = static_cast<double>(v);
            return true;
        }
    }
    *isInt = false;
    double d = 0.0;
    auto r = std::from_chars(start, p, d);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: an infinity or zero with the literal's sign, as strtod gives.
        bool negative = *start == '-';
        bool tiny = false;
        for (const char* q = start; q < p; ++q)
            if (*q == 'e' || *q == 'E') {
                tiny = q + 1 < p && q[1] == '-';
                break;
            }
        d = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    } else if (r.ec != std::errc()) {
        return false;
    }
    *number = d;
    return true;
}

} // namespace json_detail

namespace {

// Builds the tree: open containers wait on a stack until they close.
struct TreeSink
{
    JsonNode* root;
    std::vector<JsonNode> open;
    std::vector<std::string> keys; // the pending member key of each open container

    bool Put(JsonNode&& value)
    {
        if (open.empty()) {
            *root = std::move(value);
            return true;
        }
        JsonNode& top = open.back();
        if (top.type == JsonType::Object)
            top.AppendMemberUnchecked(std::move(keys.back()), std::move(value));
        else
            top.items.push_back(std::move(value));
        return true;
    }
    bool Open(JsonNode&& container)
    {
        open.push_back(std::move(container));
        keys.emplace_back();
        return true;
    }
    bool Close()
    {
        JsonNode done = std::move(open.back());
        open.pop_back();
        keys.pop_back();
        if (done.type == JsonType::Object)
            done.RemoveRepeatedMembers();
        return Put(std::move(done));
    }

    bool StartObject() { return Open(JsonNode::MakeObject()); }
    bool Key(std::string_view key)
    {
        keys.back().assign(key.data(), key.size());
        return true;
    }
    bool EndObject() { return Close(); }
    bool StartArray() { return Open(JsonNode::MakeArray()); }
    bool EndArray() { return Close(); }
    bool Null() { return Put(JsonNode()); }
    bool Bool(bool b) { return Put(JsonNode::MakeBool(b)); }
    bool Int(int32_t i) { return Put(JsonNode::MakeInt(i)); }
    bool Double(double d) { return Put(JsonNode::MakeDouble(d)); }
    bool String(std::string_view s) { return Put(JsonNode::MakeString(s)); }
};

} // namespace

bool Json_Parse(std::string_view text, JsonNode* out)
{
    TreeSink sink{out, {}, {}};
    return Json_Read(text, sink);
}
