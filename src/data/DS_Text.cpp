// The text form of the containers: upper-case hex of a little-endian value stream, written in
// version 3 and read in versions 1 to 3, in the legacy value form and as legacy map text.
#include "data/Support_Data_Structures.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/Console.h"
#include "data/Support_Stream.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"

namespace {
// Arrays nest at most this deep in a text, written or read: a self-containing array would
// otherwise never end, and a crafted text would exhaust the stack.
constexpr int kMaxNesting = 64;

// Emits a kind word and then that kind's payload, calling itself for array elements with depth one
// higher. A value therefore takes at least 4 bytes, the figure Reader relies on to bound its
// counts; a real takes 12, 4 for the kind and 8 for the double.
void WriteValueAt(CStream* s, const RValue* v, int depth)
{
    uint32_t kind = v->kind & KIND_MASK;
    if (kind == VALUE_ARRAY && depth >= kMaxNesting) {
        g_pDebugConsole->Printf("Attempting to WriteValue for an array nested deeper than %d\n", kMaxNesting);
        s->WriteInt32(VALUE_UNDEFINED);
        return;
    }
    s->WriteInt32(int32_t(kind));
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        s->WriteDouble(v->val);
        break;
    case VALUE_STRING:
        s->WriteString(RValue_GetString(v));
        break;
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = v->pArray;
        int32_t n = array ? array->m_length : 0;
        s->WriteInt32(n);
        for (int32_t i = 0; i < n; ++i)
            WriteValueAt(s, &array->m_elements[i], depth + 1);
        break;
    }
    case VALUE_PTR:
        // Only the low 32 bits survive, sign-extended: 0xFFFFFFFE goes out as -2, and
        // Reader::Value cuts it back to 4294967294.
        s->WriteInt64(int64_t(int32_t(uint32_t(reinterpret_cast<uintptr_t>(v->ptr)))));
        break;
    case VALUE_UNDEFINED:
        break;
    case VALUE_INT32:
        s->WriteInt32(v->v32);
        break;
    case VALUE_INT64:
    case VALUE_REF:
        s->WriteInt64(v->v64);
        break;
    default:
        g_pDebugConsole->Printf("Attempting to WriteValue for unsupported type %d\n", int(v->kind));
        break;
    }
}

// Reads values with the bounds a text must respect; any breach marks the read failed.
class Reader {
public:
    Reader(CStream* stream, int32_t form) : m_s(stream), m_form(form) {}

    // Failure is never cleared: afterwards Value only empties its output and Count returns 0.
    // Callers can thus read a whole sequence and test once at the end, before touching the
    // container.
    bool Failed() const { return m_failed; }
    int64_t Remaining() const
    {
        int64_t r = int64_t(m_s->m_size) - m_s->m_position;
        return r > 0 ? r : 0;
    }
    // A count from the text: never negative, and each item takes at least bytesEach bytes.
    int32_t Count(int64_t items, int64_t bytesEach)
    {
        // The product is taken in 64 bits. With 10 bytes left and 4 per item, 2 items pass (8) and
        // 3 fail (12). Because this runs before anything is sized from the count, a short text
        // cannot ask for a huge allocation.
        if (items < 0 || items * bytesEach > Remaining())
            m_failed = true;
        return m_failed ? 0 : int32_t(items);
    }
    int32_t CountField(int64_t bytesEach) { return Count(m_s->ReadInt32(), bytesEach); }

    void Value(RValue* out, int depth = 0)
    {
        // The old value of out is released first, so out must be initialised before the call.
        // Cases below that assign nothing leave it as RValue_Empty made it.
        RValue_Empty(out);
        if (m_failed)
            return;
        int32_t kind = m_s->ReadInt32();
        // Each legacy value is a kind word, a double and a string. The double is read only to move
        // past it, and the string becomes the result whatever the kind says.
        if (m_form == DS_FORM_LEGACY) {
            m_s->ReadDouble();
            String(out);
            return;
        }
        switch (kind) {
        case VALUE_REAL:
            RValue_SetReal(out, m_s->ReadDouble());
            return;
        case VALUE_STRING:
            String(out);
            return;
        case VALUE_ARRAY:
            Array(out, depth);
            return;
        default:
            break;
        }
        if (m_form == DS_FORM_V1) {
            // Other kinds carry no payload in version 1. Kinds whose payload would be a pointer
            // are left undefined: a text never yields an object or an address.
            switch (kind) {
            case VALUE_PTR:
            case VALUE_INT32:
            case VALUE_INT64:
            case VALUE_BOOL:
            case VALUE_REF:
                out->v64 = 0;
                out->kind = uint32_t(kind);
                break;
            default:
                break;
            }
            return;
        }
        switch (kind) {
        case VALUE_BOOL:
            out->val = m_s->ReadDouble();
            out->kind = VALUE_BOOL;
            break;
        case VALUE_PTR:
            // An opaque number, never an address.
            out->v64 = int64_t(uint32_t(m_s->ReadInt64()));
            out->kind = VALUE_PTR;
            break;
        case VALUE_UNDEFINED:
            break;
        case VALUE_INT32:
            out->v64 = 0;
            out->v32 = m_s->ReadInt32();
            out->kind = VALUE_INT32;
            break;
        case VALUE_INT64:
        case VALUE_REF:
            out->v64 = m_s->ReadInt64();
            out->kind = uint32_t(kind);
            break;
        default:
            g_pDebugConsole->Printf("Attempting to ReadValue for unsupported type %d\n", kind);
            break;
        }
    }

private:
    void String(RValue* out)
    {
        int32_t length = m_s->ReadInt32();
        // A length beyond the end is cut to what is left rather than failing the read: length 10
        // with 4 bytes left gives a 4-byte text. Zero and negative lengths end in the branch
        // below.
        int64_t n = length < Remaining() ? length : Remaining();
        if (n <= 0) {
            out->flags = 0;
            RValue_InitString(out, nullptr);
            return;
        }
        std::vector<char> text(size_t(n) + 1, '\0');
        m_s->ReadBytes(text.data(), n);
        out->flags = 0;
        RValue_InitString(out, text.data());
    }

    // A new array value of n elements read one after another.
    void Elements(RValue* out, int32_t n, int depth)
    {
        RefDynamicArrayOfRValue* array = CreateArrayRef();
        // out takes the array before any element is read, so a failure midway still leaves a
        // well-formed value that the owner of out can release.
        out->pArray = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        array->Resize(n);
        ContextStackScope scope(array);
        for (int32_t i = 0; i < n && !m_failed; ++i)
            Value(&array->m_elements[i], depth + 1);
    }

    // Rows of length-prefixed elements, each an array of its own.
    void Rows(RValue* out, int32_t rows, int depth)
    {
        // Rows sit one level below the array and their elements two, so each nesting of this
        // layout uses up two of the kMaxNesting levels: arrays at depths 0, 2 and so on to 62 are
        // accepted, and one at 64 is refused.
        RefDynamicArrayOfRValue* array = CreateArrayRef();
        out->pArray = array;
        out->flags = 0;
        out->kind = VALUE_ARRAY;
        array->Resize(rows);
        ContextStackScope scope(array);
        for (int32_t r = 0; r < rows && !m_failed; ++r) {
            int32_t n = CountField(4);
            RValue row;
            RValue_SetUndefined(&row);
            Elements(&row, n, depth + 1);
            RValue_Assign(&array->m_elements[r], &row);
            RValue_Empty(&row);
        }
    }

    // Picks the layout by form. Version 3 stores one count and the elements; the older two store a
    // row count and then a length per row. Given 1, 3 and three values, version 2 yields a flat
    // array of 3, while version 1 yields an array holding one array of 3.
    void Array(RValue* out, int depth)
    {
        if (depth >= kMaxNesting) {
            m_failed = true;
            return;
        }
        if (m_form == DS_FORM_V3) {
            Elements(out, CountField(4), depth);
            return;
        }
        int32_t rows = CountField(4);
        if (m_failed)
            return;
        if (m_form == DS_FORM_V2 && rows == 1)
            Elements(out, CountField(4), depth);
        else
            Rows(out, rows, depth);
    }

    CStream* m_s;
    int32_t m_form;
    bool m_failed = false;
};

// Values read before they are stored: a refused text leaves the container as it was.
struct ValueList {
    std::vector<RValue> values;
    // Each slot gets a kind at once because Reader::Value and the destructor release whatever the
    // slot holds.
    explicit ValueList(int32_t n) : values(size_t(n))
    {
        for (RValue& v : values)
            RValue_SetUndefined(&v);
    }
    ~ValueList()
    {
        for (RValue& v : values)
            RValue_Empty(&v);
    }
    ValueList(const ValueList&) = delete;
    ValueList& operator=(const ValueList&) = delete;

    void Read(Reader& r)
    {
        for (RValue& v : values)
            r.Value(&v);
    }
    bool NeedsProxy() const
    {
        for (const RValue& v : values)
            if (DS_NeedsProxy(&v))
                return true;
        return false;
    }
    // The block must have a slot for every value. When NeedsProxy is true the proxy must be
    // attached beforehand, because the scope is opened on the pointer passed in.
    void StoreInto(RValue* block, DS_GCProxy* proxy) const
    {
        ContextStackScope scope(proxy);
        for (size_t i = 0; i < values.size(); ++i)
            DS_StoreValue(&block[i], &values[i]);
    }
};

// Decodes the text and reads its id: true when the id is one of the kind's three versions.
bool OpenText(CStream* s, const char* text, int32_t kindBase, bool legacy, int32_t* form)
{
    if (!text)
        return false;
    s->FromHex(text);
    int32_t id = s->ReadInt32();
    // With kindBase 100 the ids 101, 102 and 103 select versions 1, 2 and 3: id 103 gives index
    // 103 - 100 - 1 = 2. A legacy read still needs a valid id, but its own form replaces the one
    // the id would choose.
    if (id < kindBase + 1 || id > kindBase + 3)
        return false;
    static const int32_t forms[] = {DS_FORM_V1, DS_FORM_V2, DS_FORM_V3};
    *form = legacy ? DS_FORM_LEGACY : forms[id - kindBase - 1];
    return true;
}

char* Finish(CStream* s)
{
    char* text = nullptr;
    s->ToHex(&text);
    return text;
}

// Makes a block hold exactly n slots, all released; false when n slots cannot be had.
bool ExactBlock(RValue** block, int32_t oldSlots, int32_t n)
{
    for (int32_t i = 0; i < oldSlots; ++i)
        RValue_Empty(&(*block)[i]);
    return DS_GrowBlock(block, n);
}
} // namespace

void DS_WriteValue(CStream* stream, const RValue* value) { WriteValueAt(stream, value, 0); }

void DS_ReadValue(RValue* out, CStream* stream, int32_t form)
{
    Reader r(stream, form);
    r.Value(out);
}

namespace {
// Stacks and lists share their text: a count, then that many values from index 0.
template <class T> char* WriteCounted(const T& c, int32_t id)
{
    CStream s(0);
    s.WriteInt32(id);
    s.WriteInt32(c.m_count);
    for (int32_t i = 0; i < c.m_count; ++i)
        DS_WriteValue(&s, &c.m_pElements[i]);
    return Finish(&s);
}

// Reads everything into a ValueList first; a bad id, count or value returns before Clear, with the
// old contents intact. Past that point only a failed DS_GrowBlock returns false, and the old
// contents are gone by then.
template <class T> bool ReadCounted(T& c, const char* text, bool legacy, int32_t kindBase, int32_t kind)
{
    CStream s(0);
    int32_t form = 0;
    if (!OpenText(&s, text, kindBase, legacy, &form))
        return false;
    Reader r(&s, form);
    ValueList values(r.CountField(4));
    values.Read(r);
    if (r.Failed())
        return false;
    int32_t n = int32_t(values.values.size());
    c.Clear();
    if (!ExactBlock(&c.m_pElements, c.m_capacity, n))
        return false;
    c.m_count = c.m_capacity = n;
    if (values.NeedsProxy())
        DS_AttachProxy(&c.m_pProxy, kind, &c, nullptr);
    values.StoreInto(c.m_pElements, c.m_pProxy);
    return true;
}
} // namespace

char* CDS_Stack::WriteText() const { return WriteCounted(*this, 103); }
bool CDS_Stack::ReadText(const char* text, bool legacy) { return ReadCounted(*this, text, legacy, 100, DS_KIND_STACK); }

char* CDS_Queue::WriteText() const
{
    CStream s(0);
    s.WriteInt32(203);
    s.WriteInt32(m_tail);
    s.WriteInt32(m_head);
    s.WriteInt32(m_capacity);
    // The whole block is written, not just the part between head and tail, so both indices mean
    // the same slots when read back.
    for (int32_t i = 0; i < m_capacity; ++i)
        DS_WriteValue(&s, &m_pElements[i]);
    return Finish(&s);
}

bool CDS_Queue::ReadText(const char* text, bool legacy)
{
    CStream s(0);
    int32_t form = 0;
    if (!OpenText(&s, text, 200, legacy, &form))
        return false;
    Reader r(&s, form);
    int32_t tail = s.ReadInt32();
    int32_t head = s.ReadInt32();
    int32_t capacity = r.CountField(4);
    // CountField has already refused a negative capacity, so what passes has head between 0 and
    // tail, and tail at most capacity. Tail 5, head 2, capacity 8 is accepted; tail 9 with that
    // capacity is not.
    if (r.Failed() || head < 0 || head > tail || tail > capacity)
        return false;
    ValueList values(capacity);
    values.Read(r);
    if (r.Failed())
        return false;
    int32_t oldCapacity = m_capacity;
    Clear();
    if (!ExactBlock(&m_pElements, oldCapacity, capacity))
        return false;
    m_tail = tail;
    m_head = head;
    m_capacity = capacity;
    if (values.NeedsProxy())
        DS_AttachProxy(&m_pProxy, DS_KIND_QUEUE, this, nullptr);
    values.StoreInto(m_pElements, m_pProxy);
    return true;
}

char* CDS_List::WriteText() const { return WriteCounted(*this, 303); }
bool CDS_List::ReadText(const char* text, bool legacy) { return ReadCounted(*this, text, legacy, 300, DS_KIND_LIST); }

char* CDS_Priority::WriteText() const
{
    CStream s(0);
    s.WriteInt32(503);
    s.WriteInt32(m_count);
    // All priorities come first and then all values, each in index order; ReadText must consume
    // the two runs in the same order.
    for (int32_t i = 0; i < m_count; ++i)
        DS_WriteValue(&s, &m_pPriorities[i]);
    for (int32_t i = 0; i < m_count; ++i)
        DS_WriteValue(&s, &m_pValues[i]);
    return Finish(&s);
}

bool CDS_Priority::ReadText(const char* text, bool legacy)
{
    CStream s(0);
    int32_t form = 0;
    if (!OpenText(&s, text, 500, legacy, &form))
        return false;
    Reader r(&s, form);
    // An entry is a priority and a value of at least 4 bytes each, hence 8: 20 bytes left allow 2
    // entries and refuse 3.
    int32_t n = r.CountField(8);
    ValueList priorities(n), values(n);
    priorities.Read(r);
    values.Read(r);
    if (r.Failed())
        return false;
    Clear();
    if (!DS_GrowBlock(&m_pValues, n) || !DS_GrowBlock(&m_pPriorities, n))
        return false;
    m_count = m_valueCapacity = m_priorityCapacity = n;
    if (values.NeedsProxy() || priorities.NeedsProxy())
        DS_AttachProxy(&m_pProxy, DS_KIND_PRIORITY, this, nullptr);
    priorities.StoreInto(m_pPriorities, m_pProxy);
    values.StoreInto(m_pValues, m_pProxy);
    return true;
}

char* CDS_Grid::WriteText() const
{
    CStream s(0);
    s.WriteInt32(603);
    s.WriteInt32(m_Width);
    s.WriteInt32(m_Height);
    if (m_pCells)
        for (int32_t x = 0; x < m_Width; ++x)
            for (int32_t y = 0; y < m_Height; ++y)
                DS_WriteValue(&s, Cell(x, y));
    return Finish(&s);
}

bool CDS_Grid::ReadText(const char* text, bool legacy)
{
    CStream s(0);
    int32_t form = 0;
    if (!OpenText(&s, text, 600, legacy, &form))
        return false;
    Reader r(&s, form);
    int32_t width = s.ReadInt32();
    int32_t height = s.ReadInt32();
    if (width < 0 || height < 0)
        return false;
    // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and slip past the limit.
    // Either side being 0 means no cells follow.
    int64_t cells = (width > 0 && height > 0) ? int64_t(width) * height : 0;
    if (cells > DS_MAX_SLOTS)
        return false;
    ValueList values(r.Count(cells, 4));
    if (r.Failed())
        return false;
    // The text holds the cells column by column.
    for (int32_t x = 0; x < width && height > 0; ++x)
        for (int32_t y = 0; y < height; ++y)
            r.Value(&values.values[size_t(x) + size_t(y) * size_t(width)]);
    if (r.Failed() || !SetSize(width, height))
        return false;
    if (values.NeedsProxy())
        DS_AttachProxy(&m_pProxy, DS_KIND_GRID, this, nullptr);
    // The values are already in cell order x + y * width, so they copy straight across. For a grid
    // 3 wide and 2 high, the text order (0,0), (0,1), (1,0) was filed at indices 0, 3 and 1.
    if (m_pCells)
        values.StoreInto(m_pCells, m_pProxy);
    return true;
}

char* CDS_Map::WriteText() const
{
    CStream s(0);
    s.WriteInt32(403);
    s.WriteInt32(Size());
    Iterator it(this);
    while (DsMapEntry* e = it.Next()) {
        DS_WriteValue(&s, &e->m_key);
        DS_WriteValue(&s, &e->m_value);
    }
    return Finish(&s);
}

namespace {
bool FieldEnd(char c) { return c == '\0' || c == ':' || c == ','; }

// A field of legacy map text: a number (the double's bytes, most significant first) or a
// string (one byte per digit pair). Leaves *p at the field's end.
void LegacyField(const char** p, bool isString, RValue* out)
{
    const char* start = *p;
    const char* end = start;
    while (!FieldEnd(*end))
        ++end;
    *p = end;
    CStream bytes(0);
    bytes.FromHex(std::string(start, end).c_str());
    std::vector<uint8_t> field(bytes.m_size + 1, 0);
    bytes.ReadBytes(field.data(), int64_t(bytes.m_size));
    if (isString) {
        out->flags = 0;
        RValue_InitString(out, reinterpret_cast<const char*>(field.data()));
        return;
    }
    uint64_t bits = 0;
    // Byte 0 lands in bits 56 to 63 and byte 1 just below, whatever the machine's byte order.
    // 3FF0000000000000 gives 1.0; a field with fewer than 8 bytes leaves the low bits zero, so 40
    // alone gives 2.0.
    for (size_t i = 0; i < 8 && i < bytes.m_size; ++i)
        bits |= uint64_t(field[i]) << (56 - 8 * i);
    double d = 0;
    std::memcpy(&d, &bits, sizeof(d));
    RValue_SetReal(out, d);
}
} // namespace

bool CDS_Map::ReadText(const char* text, bool)
{
    // The map is emptied before the text is examined, so a false result means an empty map.
    Clear();
    if (!text || text[0] == '\0' || text[1] == '\0')
        return false;
    // Hex text cannot have a colon as its second character, so this tells the flagged legacy
    // layout from the one that starts with an id; the legacy argument is ignored.
    if (text[1] == ':') {
        const char* p = text;
        while (*p) {
            // A digit whose value 1 bit marks a string key and whose value 2 bit marks a string
            // value. The text 1:6162:3FF0000000000000 has the string key ab and the number 1.0;
            // flag 3 would make both strings. The key test need not subtract '0' because that
            // character's low bit is clear.
            char flag = *p++;
            if (*p)
                ++p;
            RValue key, value;
            RValue_SetUndefined(&key);
            RValue_SetUndefined(&value);
            LegacyField(&p, (flag & 1) != 0, &key);
            if (*p == ':')
                ++p;
            LegacyField(&p, ((flag - '0') & 2) != 0, &value);
            DS_AttachProxy(&m_pProxy, DS_KIND_MAP, this, &value);
            // Legacy text is appended as it stands: a repeated key keeps both entries.
            Append(&key, &value, DsMap_HashKey(&key));
            RValue_Empty(&key);
            RValue_Empty(&value);
            if (*p == ':' || *p == ',')
                ++p;
        }
        return true;
    }
    CStream s(0);
    int32_t form = 0;
    if (!OpenText(&s, text, 400, false, &form))
        return false;
    Reader r(&s, form);
    int32_t n = r.CountField(8);
    // Keys and values alternate, pair i at indices 2i and 2i + 1, matching the order WriteText
    // emits.
    ValueList pairs(n * 2);
    pairs.Read(r);
    if (r.Failed())
        return false;
    for (int32_t i = 0; i < n; ++i)
        Add(&pairs.values[size_t(2 * i)], &pairs.values[size_t(2 * i + 1)]);
    return true;
}
