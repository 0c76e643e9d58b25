#include "vm/Value_Text.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GC_Object.h"
#include "vm/JS_Convert.h"
#include "vm/Method_Call.h"
#include "vm/Number_Text.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/ZqObjectBase.h"

namespace {

std::vector<const void*>& Visited()
{
    static std::vector<const void*> visited;
    return visited;
}

// Nested RValue_ToString calls, and arrays and structs whose text is being built.
int g_ConversionDepth = 0;
int g_ContainerDepth = 0;
// Arrays, structs, maps and lists whose text is being written, by any of the text writers.
int32_t g_TextNesting = 0;

struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

struct TextBuffer {
    char** cursor;
    char** block;
    int32_t* capacity;

    void Append(const char* text, size_t n)
    {
        const size_t used = *block != nullptr ? size_t(*cursor - *block) : 0;
        if (size_t(*capacity) < used + n + 1) {
            const size_t grown = std::max(size_t(*capacity) * 2, used + n + 2);
            char* bigger = static_cast<char*>(std::realloc(*block, grown));
            if (bigger == nullptr)
                throw std::bad_alloc();
            *block = bigger;
            *cursor = bigger + used;
            *capacity = int32_t(grown);
        }
        std::memcpy(*cursor, text, n);
        *cursor += n;
        **cursor = '\0';
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
};

void NumberText(TextBuffer& out, double d)
{
    char text[512];
    if (std::isnan(d)) {
        out.Append("NaN");
        return;
    }
    if (std::isinf(d)) {
        out.Append(d < 0 ? "-inf" : "inf");
        return;
    }
    const int64_t whole = TruncToInt64(d);
    // Out-of-range values truncate to INT64_MIN as well, but only -2^63 itself converts back equal.
    if (double(whole) == d) {
        out.Append(text, FormatInt64(text, sizeof text, whole));
        return;
    }
    out.Append(text, FormatFixed(text, sizeof text, d, 2));
}

// Keeps a container in the visited set while its text is built, also when a toString throws.
struct VisitGuard {
    const void* pointer;
    int32_t position;
    explicit VisitGuard(const void* p) : pointer(p), position(VisitedSet_Insert(p)) {}
    ~VisitGuard() { VisitedSet_Remove(position, pointer); }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
};

// A level of text nesting held for a scope (a toString called by the writer).
struct NestingGuard {
    bool entered = TextNesting_Enter();
    ~NestingGuard()
    {
        if (entered)
            TextNesting_Leave();
    }
    NestingGuard() = default;
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// A value read for writing: released when its text is written, unless a frame takes it over.
struct HeldValue {
    RValue* value;
    bool owned;
    HeldValue(RValue* v, bool o) : value(v), owned(o) {}
    ~HeldValue()
    {
        if (owned)
            RValue_Empty(value);
    }
    HeldValue(const HeldValue&) = delete;
    HeldValue& operator=(const HeldValue&) = delete;
};

// Writes the text of a value without recursing on the native stack: each array, and each struct
// whose toString is the runtime's own, is a frame of an explicit stack that holds its place in
// the container, the container in the visited set, a level of text nesting and the container
// depth while its text is built. Other toString methods are called in place.
class TextWriter
{
public:
    explicit TextWriter(TextBuffer& out) : m_out(out) {}
    TextWriter(const TextWriter&) = delete;
    TextWriter& operator=(const TextWriter&) = delete;
    ~TextWriter()
    {
        // Containers leave the visited set in the reverse order of their entry, also after an error.
        while (!m_frames.empty())
            Pop();
    }

    void Value(const RValue* v)
    {
        RValue borrowed = *v;
        Put(&borrowed, false);
        Run();
    }
    // The members of a struct as the runtime's own toString writes them; the caller holds the
    // struct in the visited set.
    void Members(ZqObjectBase* obj, bool withPrototypes)
    {
        RValue value;
        value.pObj = obj;
        value.flags = 0;
        value.kind = VALUE_OBJECT;
        if (PushMembers(&value, false, withPrototypes, false))
            Run();
    }

private:
    struct Frame {
        RValue value;           // the array or struct
        bool isArray = false;
        bool owned = false;     // the value is the writer's to release
        bool nested = false;    // holds a level of text nesting
        bool counted = false;   // raises the container depth
        bool context = false;   // holds the struct on the collector's context stack
        const void* visited = nullptr;
        int32_t visitedAt = -1;
        int32_t next = 0;       // an array's next element
        StructMembers members{};
        bool first = true;      // no member written yet
    };

    // A frame for the value, taken over when owned; false, with the frame gone, past the nesting
    // limit. Whatever the frame holds is let go by Pop, also when an error unwinds the writer.
    bool Push(RValue* v, bool owned, bool isArray, const void* visited)
    {
        Frame frame;
        frame.value = *v;
        frame.isArray = isArray;
        m_frames.push_back(frame);
        m_frames.back().owned = owned;
        m_frames.back().nested = TextNesting_Enter();
        if (!m_frames.back().nested) {
            Pop();
            return false;
        }
        if (visited != nullptr) {
            m_frames.back().visitedAt = VisitedSet_Insert(visited);
            m_frames.back().visited = visited;
            m_frames.back().counted = true;
            ++g_ContainerDepth;
        }
        return true;
    }

    void Pop()
    {
        Frame& top = m_frames.back();
        if (top.context)
            PopContextStack(1);
        if (top.counted)
            --g_ContainerDepth;
        if (top.visited != nullptr)
            VisitedSet_Remove(top.visitedAt, top.visited);
        if (top.nested)
            TextNesting_Leave();
        if (top.owned)
            RValue_Empty(&top.value);
        m_frames.pop_back();
    }

    // A frame over a struct's members as the runtime's own toString writes them; a struct
    // written as a value is held in the visited set and raises the container depth.
    bool PushMembers(RValue* v, bool owned, bool withPrototypes, bool asValue)
    {
        ZqObjectBase* obj = v->pObj;
        if (!Push(v, owned, false, asValue ? obj : nullptr))
            return false;
        Frame& frame = m_frames.back();
        frame.members = StructMembers{obj, obj, withPrototypes};
        // The struct stays reachable for the collector while getters run, as in a method call.
        frame.context = g_GCEnabled;
        PushContextStack(obj);
        m_out.Append("{ ");
        return true;
    }

    // A struct value: the runtime's own toString written in frames, any other toString called.
    void PutStruct(HeldValue& held)
    {
        ZqObjectBase* obj = held.value->pObj;
        if (obj == nullptr) {
            m_out.Append("null");
            return;
        }
        if (FindInSortedPointerTable(obj)) {
            m_out.Append("\"Warning: recursive struct found\"");
            return;
        }
        RValue method;
        method.v64 = 0;
        method.flags = 0;
        method.kind = VALUE_UNSET;
        GetProperty(obj, &method, "toString");
        HeldValue heldMethod{&method, true};
        bool withPrototypes = false;
        if (Struct_IsOwnToString(&method, &withPrototypes)) {
            const bool owned = held.owned;
            held.owned = false;
            PushMembers(held.value, owned, withPrototypes, true);
            return;
        }
        RValue result;
        RValue_SetUndefined(&result);
        HeldValue heldResult{&result, true};
        DepthGuard container(g_ContainerDepth);
        VisitGuard visit(obj);
        NestingGuard nesting;
        if (!nesting.entered || !JS_IsCallable(&method))
            return;
        if (CallMethodObject(obj, obj, &result, &method, 0, nullptr) == CONVERT_THROW)
            return;
        if (const char* text = RValue_GetString(&result))
            m_out.Append(text);
    }

    // Writes a value's text, or opens the frame of a container, which takes an owned value over;
    // an owned value is released once its text is written.
    void Put(RValue* v, bool owned)
    {
        HeldValue held{v, owned};
        char text[64];
        switch (RValue_Kind(v)) {
        case VALUE_ARRAY: {
            RefDynamicArrayOfRValue* array = v->pArray;
            if (array == nullptr || FindInSortedPointerTable(array)) {
                m_out.Append("\"Warning: recursive array found\"");
                break;
            }
            held.owned = false;
            if (Push(v, owned, true, array))
                m_out.Append("[ ");
            break;
        }
        case VALUE_OBJECT:
            PutStruct(held);
            break;
        case VALUE_REAL:
            NumberText(m_out, v->val);
            break;
        case VALUE_STRING:
            if (const char* s = RValue_GetString(v)) {
                if (g_ContainerDepth > 0) {
                    m_out.Append("\"");
                    m_out.Append(s);
                    m_out.Append("\"");
                } else {
                    m_out.Append(s);
                }
            }
            break;
        case VALUE_PTR:
            if (v->ptr == nullptr) {
                m_out.Append("null");
            } else {
                // Eight upper-case hex digits of the low 32 bits: the value is opaque, never an address.
                std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(static_cast<uint64_t>(v->v64) & 0xFFFFFFFFu));
                m_out.Append(text);
            }
            break;
        case VALUE_UNDEFINED:
            m_out.Append("undefined");
            break;
        case VALUE_INT32:
            m_out.Append(text, FormatInt64(text, sizeof text, v->v32));
            break;
        case VALUE_INT64:
            m_out.Append(text, FormatInt64(text, sizeof text, v->v64));
            break;
        case VALUE_BOOL:
            m_out.Append(v->val != 0.0 ? "1" : "0");
            break;
        case VALUE_REF:
            m_out.Append("ref ");
            m_out.Append(text, FormatInt64(text, sizeof text, v->v32));
            break;
        case VALUE_UNSET:
            RuntimeError("STRING argument is unset");
            break;
        default:
            break;
        }
    }

    // The next value of the innermost container, read into *value, with what goes before it
    // written; false when the container is done (its end is then written too).
    bool Next(RValue* value)
    {
        Frame& top = m_frames.back();
        if (top.isArray) {
            if (top.next >= top.value.pArray->m_length) {
                m_out.Append(" ]");
                return false;
            }
            if (top.next > 0)
                m_out.Append(",");
            RValue_GetIndexed(value, &top.value, nullptr, top.next++, false, false);
            return true;
        }
        while (RValue* cell = StructMembers_Next(top.members)) {
            if (!top.first)
                m_out.Append(", ");
            top.first = false;
            m_out.Append(Variable_GetName(top.members.id));
            m_out.Append(" : ");
            const uint32_t kind = RValue_Kind(cell);
            if (kind == VALUE_UNDEFINED) {
                m_out.Append("undefined");
                continue;
            }
            if (kind == VALUE_OBJECT && cell->pObj && FindInSortedPointerTable(cell->pObj)) {
                m_out.Append("\"Warning: recursive struct found\"");
                continue;
            }
            RValue_GetIndexed(value, cell, AsInstance(top.members.self), ARRAY_INDEX_NONE, false, false);
            if (RValue_Kind(value) == VALUE_UNDEFINED)
                RuntimeError("unable to add undefined to a string");
            return true;
        }
        m_out.Append(" }");
        return false;
    }

    void Run()
    {
        while (!m_frames.empty()) {
            RValue value;
            RValue_SetUndefined(&value);
            if (Next(&value))
                Put(&value, true); // may push a frame
            else
                Pop();
        }
    }

    TextBuffer& m_out;
    std::vector<Frame> m_frames;
};

} // namespace

ConversionDepthScope::ConversionDepthScope()
{
    ++g_ConversionDepth;
}

ConversionDepthScope::~ConversionDepthScope()
{
    --g_ConversionDepth;
}

int32_t VisitedSet_Insert(const void* p)
{
    std::vector<const void*>& v = Visited();
    if (v.capacity() == 0)
        v.reserve(10);
    auto at = std::lower_bound(v.begin(), v.end(), p);
    const auto position = int32_t(at - v.begin());
    v.insert(at, p);
    return position;
}

bool FindInSortedPointerTable(const void* p)
{
    return std::binary_search(Visited().begin(), Visited().end(), p);
}

void VisitedSet_Remove(int32_t position, const void* p)
{
    std::vector<const void*>& v = Visited();
    if (position >= 0 && size_t(position) < v.size() && v[size_t(position)] == p) {
        v.erase(v.begin() + position);
        return;
    }
    std::fputs("This should not happen\n", stderr);
}

void RValue_ToString(char** cursor, char** block, int32_t* capacity, const RValue* v)
{
    if (g_ConversionDepth == 0)
        Visited().clear();
    DepthGuard conversion(g_ConversionDepth);
    TextBuffer out{cursor, block, capacity};
    TextWriter(out).Value(v);
}

void Struct_AppendText(char** cursor, char** block, int32_t* capacity, ZqObjectBase* obj, bool withPrototypes)
{
    DepthGuard conversion(g_ConversionDepth);
    TextBuffer out{cursor, block, capacity};
    TextWriter(out).Members(obj, withPrototypes);
}

bool TextNesting_Enter()
{
    if (g_TextNesting >= kTextNestingLimit) {
        RuntimeError("Value nested deeper than %d levels cannot be written as text", kTextNestingLimit);
        return false;
    }
    ++g_TextNesting;
    return true;
}

void TextNesting_Leave()
{
    --g_TextNesting;
}

char* RValue_ToNewText(const RValue* v, int32_t initialSize)
{
    int32_t capacity = initialSize > 0 ? initialSize : 16;
    char* block = static_cast<char*>(std::calloc(size_t(capacity), 1));
    if (block == nullptr)
        return nullptr;
    char* cursor = block;
    try {
        RValue_ToString(&cursor, &block, &capacity, v);
    } catch (...) {
        std::free(block);
        throw;
    }
    const size_t length = size_t(cursor - block);
    if (char* fitted = static_cast<char*>(std::realloc(block, length + 1)))
        block = fitted;
    block[length] = '\0';
    return block;
}
