#include "core/Json_Tree.h"

#include <json-c/json_tokener.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

// json-c counts a scalar inside the innermost container as a level of its own: one level more
// lets every text of kJsonMaxDepth containers through, and the scan below refuses deeper ones.
constexpr int kTokenerDepth = kJsonMaxDepth + 1;

struct TokenerRelease
{
    void operator()(json_tokener* tokener) const { json_tokener_free(tokener); }
};

// The few rules of json-c's grammar that the scans below of a text it accepted need: white
// space, comments, strings in either quote, and where a word or number ends.

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Past the comment that opens at p, or p when none does; an unclosed comment runs to the end.
// json-c ends a line comment at a line feed only, and takes the character after a star that
// is not followed by a slash as part of the comment, so "**/" does not close one ("***/" does).
const char* SkipComment(const char* p, const char* end)
{
    if (end - p < 2 || p[0] != '/')
        return p;
    if (p[1] == '/') {
        const void* feed = memchr(p + 2, '\n', size_t(end - p - 2));
        return feed != nullptr ? static_cast<const char*>(feed) + 1 : end;
    }
    if (p[1] != '*')
        return p;
    for (p += 2; p < end;) {
        const void* star = memchr(p, '*', size_t(end - p));
        if (star == nullptr)
            return end;
        const char* after = static_cast<const char*>(star) + 1;
        if (after < end && *after == '/')
            return after + 1;
        p = after + 1;
    }
    return end;
}

const char* SkipSpace(const char* p, const char* end)
{
    for (;;) {
        while (p < end && IsSpace(*p))
            ++p;
        const char* past = SkipComment(p, end);
        if (past == p)
            return p;
        p = past;
    }
}

// From the opening quote to past the closing one (the same quote character).
const char* SkipString(const char* p, const char* end)
{
    const char quote = *p++;
    while (p < end && *p != quote)
        p += *p == '\\' && end - p > 1 ? 2 : 1;
    return p < end ? p + 1 : end;
}

// Numbers, and the words true, false, null, NaN and Infinity in any case.
const char* SkipWord(const char* p, const char* end)
{
    while (p < end && (isalnum(static_cast<unsigned char>(*p)) || *p == '+' || *p == '-' || *p == '.'))
        ++p;
    return p;
}

// Calls f (p) at each byte of the text outside strings and comments that is a bracket, a brace
// or a colon.
template <class F> void ForEachMark(const char* p, const char* end, F&& f)
{
    while (p < end) {
        switch (*p) {
        case '"':
        case '\'':
            p = SkipString(p, end);
            break;
        case '/': {
            const char* past = SkipComment(p, end);
            p = past > p ? past : p + 1;
            break;
        }
        case '{':
        case '[':
        case '}':
        case ']':
        case ':':
            f(p);
            ++p;
            break;
        default:
            ++p;
            break;
        }
    }
}

struct TextShape
{
    size_t members = 0; // one colon for each member written
    int deepest = 0;    // the deepest nesting of arrays and objects
    int open = 0;       // arrays and objects not closed where the value ends
};

TextShape ScanText(const char* text, const char* end)
{
    TextShape shape;
    ForEachMark(text, end, [&](const char* p) {
        if (*p == ':') {
            ++shape.members;
        } else if (*p == '{' || *p == '[') {
            shape.deepest = std::max(shape.deepest, ++shape.open);
        } else {
            --shape.open;
        }
    });
    return shape;
}

// json-c reads an integer literal beyond 64 bits as the nearest 64-bit integer; its text reads
// closer as a double.
bool Clamped(json_object* node)
{
    return json_object_is_type(node, json_type_int) &&
           (json_object_get_int64(node) == INT64_MIN || json_object_get_uint64(node) == UINT64_MAX);
}

struct TreeShape
{
    size_t members = 0;
    bool clamped = false;
};

void MeasureTree(json_object* node, TreeShape& shape)
{
    if (json_object_is_type(node, json_type_object)) {
        shape.members += size_t(json_object_object_length(node));
        Json_ForEachMember(node, [&](const char*, json_object* value) { MeasureTree(value, shape); });
    } else if (json_object_is_type(node, json_type_array)) {
        const size_t n = json_object_array_length(node);
        for (size_t i = 0; i < n; ++i)
            MeasureTree(json_object_array_get_idx(node, i), shape);
    } else {
        shape.clamped = shape.clamped || Clamped(node);
    }
}

// Where json-c's tree departs from the runner's rules: it keeps a repeated member at the
// position of its first occurrence, and clamps integers beyond 64 bits. This walks the text
// beside the tree, moves the members of each object with a repeated key to the positions of
// their last occurrences (a member deleted and added again goes to the end) and reads clamped
// integers again as doubles. Wherever the text and the tree disagree, that part of the tree
// stays as it is.
class TreeRepair
{
public:
    TreeRepair(const char* text, const char* end) : m_end(end)
    {
        std::vector<size_t> open;
        ForEachMark(text, end, [&](const char* p) {
            if (*p == '{' || *p == '[') {
                open.push_back(m_spans.size());
                m_spans.push_back(Span{p, end});
            } else if ((*p == '}' || *p == ']') && !open.empty()) {
                m_spans[open.back()].past = p + 1;
                open.pop_back();
            }
        });
    }

    // At the first byte of the value that json-c made into node: a new node to take its place,
    // or null.
    json_object* Value(const char* p, json_object* node)
    {
        if (p >= m_end)
            return nullptr;
        if (*p == '{' && json_object_is_type(node, json_type_object))
            Object(p, node);
        else if (*p == '[' && json_object_is_type(node, json_type_array))
            Array(p, node);
        else if (Clamped(node))
            return Number(p);
        return nullptr;
    }

private:
    struct Span
    {
        const char* open;
        const char* past; // past the closing bracket or brace
    };

    const char* PastValue(const char* p) const
    {
        if (*p == '{' || *p == '[') {
            auto at = std::lower_bound(m_spans.begin(), m_spans.end(), p,
                                       [](const Span& span, const char* q) { return span.open < q; });
            return at != m_spans.end() && at->open == p ? at->past : m_end;
        }
        if (*p == '"' || *p == '\'')
            return SkipString(p, m_end);
        return SkipWord(p, m_end);
    }

    // From an item (a value, or a member's key) to the next one: past the comma and the space
    // around it, or at the closing character; null when the text goes on otherwise.
    const char* NextItem(const char* item, char close) const
    {
        const char* past = PastValue(item);
        if (past == item)
            return nullptr;
        const char* p = SkipSpace(past, m_end);
        if (p < m_end && *p == ',')
            return SkipSpace(p + 1, m_end);
        return p < m_end && *p == close ? p : nullptr;
    }

    // The key as json-c stores it: its text up to any zero byte. Keys with escapes are read by
    // json-c itself, so that both read them alike.
    static std::string KeyText(const char* open, const char* past)
    {
        const char* first = open + 1;
        const char* last = past > first && past[-1] == *open ? past - 1 : past;
        if (memchr(first, '\\', size_t(last - first)) == nullptr)
            return std::string(first, last);
        const std::string quoted(open, past);
        const JsonTree key(json_tokener_parse(quoted.c_str()));
        return json_object_is_type(key.get(), json_type_string) ? json_object_get_string(key.get()) : std::string(first, last);
    }

    json_object* Number(const char* p) const
    {
        const char* past = SkipWord(p, m_end);
        double d = 0;
        const auto read = std::from_chars(p, past, d);
        if (read.ec != std::errc() || read.ptr != past)
            return nullptr;
        return json_object_new_double(d);
    }

    void Object(const char* p, json_object* node)
    {
        struct Member
        {
            std::string key;
            const char* value;
        };
        std::vector<Member> members;
        for (p = SkipSpace(p + 1, m_end); p < m_end && *p != '}';) {
            if (*p != '"' && *p != '\'')
                return;
            const char* pastKey = SkipString(p, m_end);
            std::string key = KeyText(p, pastKey);
            p = SkipSpace(pastKey, m_end);
            if (p >= m_end || *p != ':')
                return;
            const char* value = SkipSpace(p + 1, m_end);
            if (value >= m_end || (p = NextItem(value, '}')) == nullptr)
                return;
            members.push_back(Member{std::move(key), value});
        }
        if (p >= m_end)
            return;
        std::vector<std::string_view> keys;
        keys.reserve(members.size());
        for (const Member& m : members)
            keys.emplace_back(m.key);
        const std::vector<bool> keep = Json_LastOfEachKey(keys);
        const bool repeated = std::find(keep.begin(), keep.end(), false) != keep.end();
        for (size_t i = 0; i < members.size(); ++i) {
            json_object* value = nullptr;
            if (!keep[i] || !json_object_object_get_ex(node, members[i].key.c_str(), &value))
                continue;
            if (repeated) {
                json_object_get(value);
                json_object_object_del(node, members[i].key.c_str());
                json_object_object_add(node, members[i].key.c_str(), value);
            }
            if (json_object* replaced = Value(members[i].value, value))
                json_object_object_add(node, members[i].key.c_str(), replaced);
        }
    }

    void Array(const char* p, json_object* node)
    {
        const size_t n = json_object_array_length(node);
        p = SkipSpace(p + 1, m_end);
        for (size_t i = 0; p < m_end && *p != ']' && i < n; ++i) {
            if (json_object* replaced = Value(p, json_object_array_get_idx(node, i)))
                json_object_array_put_idx(node, i, replaced);
            if ((p = NextItem(p, ']')) == nullptr)
                return;
        }
    }

    const char* m_end;
    // Where each array and object opens and where it ends, in text order.
    std::vector<Span> m_spans;
};

} // namespace

bool Json_Parse(const char* text, JsonTree* out)
{
    out->reset();
    if (text == nullptr)
        return false;
    const std::unique_ptr<json_tokener, TokenerRelease> tokener(json_tokener_new_ex(kTokenerDepth));
    if (!tokener)
        return false;
    JsonTree tree(json_tokener_parse_ex(tokener.get(), text, -1));
    if (json_tokener_get_error(tokener.get()) != json_tokener_success)
        return false;
    // The value's own text: json-c stops after it (its count takes in the closing zero when
    // the text ends in white space or a comment).
    const char* end = text + std::min(json_tokener_get_parse_end(tokener.get()), strlen(text));
    const TextShape textShape = ScanText(text, end);
    // json-c answers the innermost finished value, and success, for a text that ends in a
    // comment with arrays or objects still open: a text cut short is refused instead.
    if (textShape.deepest > kJsonMaxDepth || textShape.open != 0)
        return false;
    TreeShape treeShape;
    MeasureTree(tree.get(), treeShape);
    if (treeShape.members != textShape.members || treeShape.clamped) {
        if (json_object* replaced = TreeRepair(text, end).Value(SkipSpace(text, end), tree.get()))
            tree.reset(replaced);
    }
    *out = std::move(tree);
    return true;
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

