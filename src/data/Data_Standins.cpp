// STAND-IN: text files, buffers and ds containers, until the data subsystem is built.
#include "shell/Runner_Services.h"

void FileText_CloseAll() {}
void Buffer_FreeAll() {}
void DS_FreeAll() {}

#include "data/DsCompare_StandIn.h"

#include <cmath>
#include <cstring>

// STAND-IN: see the declaration. Numbers compare within the tolerance, strings by their bytes,
// everything else as equal only when kind and payload match.
int DS_CompareValues(const RValue* a, const RValue* b, double tolerance)
{
    uint32_t kindA = RValue_Kind(a);
    uint32_t kindB = RValue_Kind(b);
    auto isNumber = [](uint32_t kind) {
        return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
    };
    auto numberOf = [](const RValue* v) {
        switch (RValue_Kind(v)) {
        case VALUE_INT32: return double(v->v32);
        case VALUE_INT64: return double(v->v64);
        default: return v->val;
        }
    };
    if (isNumber(kindA) && isNumber(kindB)) {
        double difference = numberOf(a) - numberOf(b);
        if (std::fabs(difference) <= tolerance)
            return 0;
        return difference < 0 ? -1 : 1;
    }
    if (kindA == VALUE_STRING && kindB == VALUE_STRING) {
        const char* x = RValue_GetString(a);
        const char* y = RValue_GetString(b);
        int order = strcmp(x != nullptr ? x : "", y != nullptr ? y : "");
        return order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    if (kindA != kindB)
        return kindA < kindB ? -1 : 1;
    return a->v64 == b->v64 ? 0 : (a->v64 < b->v64 ? -1 : 1);
}
