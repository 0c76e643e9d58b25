// The ordering of two values of any kinds that every ds search, sort and lookup uses, and the
// sorts and shuffles built on it.
#include "data/Support_Data_Structures.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/Memory_Manager.h"
#include "core/Random_Numbers.h"
#include "vm/GC_Object.h"
#include "vm/Number_Text.h"
#include "vm/RuntimeError.h"

double g_DSPrecision = 1e-08;

namespace {
enum Class { C_NUM, C_BOOL, C_I32, C_REF, C_I64, C_STR, C_ARR, C_UNDEF, C_PTR, C_OBJ, C_UNSET, C_OTHER };

Class ClassOf(uint32_t kind)
{
    switch (kind) {
    case VALUE_REAL: return C_NUM;
    case VALUE_BOOL: return C_BOOL;
    case VALUE_INT32: return C_I32;
    case VALUE_REF: return C_REF;
    case VALUE_INT64: return C_I64;
    case VALUE_STRING: return C_STR;
    case VALUE_ARRAY: return C_ARR;
    case VALUE_UNDEFINED: return C_UNDEF;
    case VALUE_PTR: return C_PTR;
    case VALUE_OBJECT: return C_OBJ;
    case VALUE_UNSET: return C_UNSET;
    default: return C_OTHER;
    }
}

int Sign(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int WithPrecision(double d, double precision)
{
    if (std::fabs(d) <= precision)
        return 0;
    return d >= 0 ? 1 : -1;
}

// The exact sign of a - b; two infinities of one sign are equal.
int Exact(double a, double b)
{
    if (a == b)
        return 0;
    double d = a - b;
    return d >= 0 ? 1 : -1;
}

const char* Text(const RValue* v) { return RValue_GetString(v); }

bool TextToReal(const RValue* v, double* out)
{
    const char* text = Text(v);
    const char* end = nullptr;
    return text && ParseDecimalPrefix(text, out, &end);
}

bool TextToInt64(const RValue* v, int64_t* out)
{
    const char* text = Text(v);
    const char* end = nullptr;
    return text && ParseIntegerPrefix(text, 10, out, &end);
}

bool TextToBool(const RValue* v, int32_t* out)
{
    const char* text = Text(v);
    if (!text)
        return false;
    double d = 0;
    const char* end = nullptr;
    if (ParseDecimalPrefix(text, &d, &end)) {
        *out = d > 0.5 ? 1 : 0;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = 1;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = 0;
        return true;
    }
    return false;
}

int CompareTexts(const RValue* a, const RValue* b)
{
    const char* x = Text(a);
    const char* y = Text(b);
    if (!x || !y) {
        const char* present = x ? x : y;
        if (!present || *present == '\0')
            return 0;
        return 1;
    }
    int c = std::strcmp(x, y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A number's comparison with a string, either order; 1 when the text holds no number.
int NumberAgainstText(const RValue* a, const RValue* b, Class ca)
{
    const RValue* number = ca == C_STR ? b : a;
    const RValue* text = ca == C_STR ? a : b;
    Class cn = ClassOf(number->kind & KIND_MASK);
    if (cn == C_NUM) {
        double t = 0;
        if (!TextToReal(text, &t))
            return 1;
        return ca == C_STR ? Exact(t, number->val) : Exact(number->val, t);
    }
    if (cn == C_BOOL) {
        int32_t t = 0;
        if (!TextToBool(text, &t))
            return 1;
        int32_t n = TruncToInt32(number->val);
        return ca == C_STR ? Sign(t, n) : Sign(n, t);
    }
    int64_t t = 0;
    if (!TextToInt64(text, &t))
        return 1;
    int64_t n = cn == C_I64 ? number->v64 : int64_t(number->v32);
    if (cn != C_I64)
        t = int32_t(uint32_t(uint64_t(t)));
    return ca == C_STR ? Sign(t, n) : Sign(n, t);
}

// The 64-bit integer of a numeric value for the integer comparisons.
int64_t Integer64(const RValue* v, Class c)
{
    switch (c) {
    case C_I64: return v->v64;
    case C_BOOL: return TruncToInt64(v->val);
    default: return v->v32;
    }
}

bool IsNumeric(Class c) { return c == C_NUM || c == C_BOOL || c == C_I32 || c == C_REF || c == C_I64; }
} // namespace

int DS_CompareValues(const RValue* first, const RValue* second, double precision, bool raise)
{
    Class ca = ClassOf(first->kind & KIND_MASK);
    Class cb = ClassOf(second->kind & KIND_MASK);

    if (ca == C_UNSET || cb == C_UNSET) {
        Class other = ca == C_UNSET ? cb : ca;
        if (other == C_UNSET || IsNumeric(other) || other == C_ARR || other == C_OBJ) {
            RuntimeError("Cannot compare unset variables");
            return 1;
        }
        return ca == C_NUM ? -1 : 1;
    }

    bool na = ca == C_NUM || ca == C_BOOL;
    bool nb = cb == C_NUM || cb == C_BOOL;
    if (na && nb) {
        double d = first->val - second->val;
        if (std::isnan(d))
            d = (std::isinf(first->val) && std::isinf(second->val)) ? 0.0 : 2 * precision;
        return WithPrecision(d, precision);
    }
    if ((ca == C_NUM && (cb == C_I32 || cb == C_REF)) || ((ca == C_I32 || ca == C_REF) && cb == C_NUM)) {
        float x = ca == C_NUM ? float(first->val) : float(first->v32);
        float y = cb == C_NUM ? float(second->val) : float(second->v32);
        float d = x - y;
        if (std::fabs(d) <= precision)
            return 0;
        return d > 0 ? 1 : -1;
    }
    if ((ca == C_NUM && cb == C_I64) || (ca == C_I64 && cb == C_NUM)) {
        double x = ca == C_NUM ? first->val : double(first->v64);
        double y = cb == C_NUM ? second->val : double(second->v64);
        return WithPrecision(x - y, precision);
    }
    if (ca == C_I32 && cb == C_I32)
        return Sign(first->v32, second->v32);
    if (ca == C_REF && cb == C_REF)
        return Sign(first->v64, second->v64);
    if ((ca == C_I64 && (cb == C_I32 || cb == C_I64 || cb == C_BOOL || cb == C_REF)) ||
        (cb == C_I64 && (ca == C_I32 || ca == C_BOOL || ca == C_REF)))
        return Sign(Integer64(first, ca), Integer64(second, cb));
    if (((ca == C_I32 || ca == C_REF) && cb == C_BOOL) || (ca == C_BOOL && (cb == C_I32 || cb == C_REF))) {
        int32_t x = ca == C_BOOL ? TruncToInt32(first->val) : first->v32;
        int32_t y = cb == C_BOOL ? TruncToInt32(second->val) : second->v32;
        return Sign(x, y);
    }
    if (ca == C_STR && cb == C_STR)
        return CompareTexts(first, second);
    if ((ca == C_STR && IsNumeric(cb)) || (cb == C_STR && IsNumeric(ca)))
        return NumberAgainstText(first, second, ca);
    if (ca == C_ARR && cb == C_ARR)
        return (first->pArray && first->pArray == second->pArray) ? 0 : 1;
    if ((ca == C_ARR && (IsNumeric(cb) || cb == C_OBJ)) || (cb == C_ARR && (IsNumeric(ca) || ca == C_OBJ))) {
        if (raise)
            RuntimeError("Illegal array use");
        return 1;
    }
    if (ca == C_ARR && cb == C_UNDEF)
        return first->pArray ? 1 : 0;
    if (ca == C_UNDEF && cb == C_ARR)
        return second->pArray ? 1 : 0;
    if (ca == C_UNDEF && cb == C_UNDEF)
        return 0;
    if ((ca == C_UNDEF && (IsNumeric(cb) || cb == C_OBJ)) || (cb == C_UNDEF && (IsNumeric(ca) || ca == C_OBJ)))
        return -2;
    if ((ca == C_PTR && cb == C_PTR) || (ca == C_OBJ && cb == C_OBJ)) {
        auto x = reinterpret_cast<uintptr_t>(first->ptr);
        auto y = reinterpret_cast<uintptr_t>(second->ptr);
        if (x == y)
            return 0;
        return x < y ? 1 : -1;
    }
    return ca == C_NUM ? -1 : 1;
}

namespace {
// A stable merge sort of a permutation: any comparison, even an inconsistent one across kinds,
// stays inside the arrays, and a comparison that raises leaves the container untouched.
template <class Less> void SortIndices(std::vector<int32_t>& order, Less less)
{
    std::vector<int32_t> scratch(order.size());
    size_t n = order.size();
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi)
                scratch[k++] = less(order[j], order[i]) ? order[j++] : order[i++];
            while (i < mid)
                scratch[k++] = order[i++];
            while (j < hi)
                scratch[k++] = order[j++];
        }
        order.swap(scratch);
    }
}

// Moves records as raw 16-byte copies into the sorted order: no reference changes.
void Permute(RValue* records, int32_t count, int32_t stride, const std::vector<int32_t>& order)
{
    size_t bytes = sizeof(RValue) * size_t(count) * size_t(stride);
    auto* scratch = static_cast<RValue*>(MM_ALLOC(bytes, false));
    std::memcpy(scratch, records, bytes);
    for (int32_t j = 0; j < count; ++j)
        if (order[size_t(j)] != j)
            std::memcpy(&records[size_t(j) * size_t(stride)], &scratch[size_t(order[size_t(j)]) * size_t(stride)],
                        sizeof(RValue) * size_t(stride));
    MM_FREE(scratch);
}

std::vector<int32_t> Identity(int32_t count)
{
    std::vector<int32_t> order(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i)
        order[size_t(i)] = i;
    return order;
}
} // namespace

void CDS_List::Sort(bool ascending)
{
    if (m_count < 2)
        return;
    int direction = ascending ? 1 : -1;
    std::vector<int32_t> order = Identity(m_count);
    SortIndices(order, [&](int32_t a, int32_t b) {
        return DS_CompareValues(&m_pElements[a], &m_pElements[b], g_DSPrecision, false) * direction < 0;
    });
    Permute(m_pElements, m_count, 1, order);
}

void CDS_Grid::SortColumn(int32_t column, int32_t direction)
{
    if (column < 0 || column >= m_Width || m_Height < 2 || !m_pCells)
        return;
    std::vector<int32_t> rows = Identity(m_Height);
    SortIndices(rows, [&](int32_t r, int32_t s) {
        return DS_CompareValues(Cell(column, r), Cell(column, s), g_DSPrecision, false) * direction < 0;
    });
    Permute(m_pCells, m_Height, m_Width, rows);
}

void CDS_List::Shuffle()
{
    if (m_count <= 0)
        return;
    int64_t swaps = int64_t(m_count) * 8;
    for (int64_t i = 0; i < swaps; ++i) {
        int32_t a = RandomInt(m_count);
        int32_t b = RandomInt(m_count);
        RValue t = m_pElements[a];
        m_pElements[a] = m_pElements[b];
        m_pElements[b] = t;
    }
}

void CDS_Grid::Shuffle()
{
    if (m_Width <= 0 || m_Height <= 0 || !m_pCells)
        return;
    int64_t swaps = int64_t(m_Width) * m_Height * 8;
    for (int64_t i = 0; i < swaps; ++i) {
        int32_t x1 = RandomInt(m_Width);
        int32_t x2 = RandomInt(m_Width);
        int32_t y1 = RandomInt(m_Height);
        int32_t y2 = RandomInt(m_Height);
        if (x1 == x2 && y1 == y2)
            continue;
        // Whole records change places: the two values keep their references as they are.
        RValue t = *Cell(x1, y1);
        *Cell(x1, y1) = *Cell(x2, y2);
        *Cell(x2, y2) = t;
    }
}
