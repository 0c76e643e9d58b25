/*
 * Reads a builtin's arguments out of its value array as C++ types, converting between kinds where
 * the requested type allows it. Most numeric readers first bring the argument to a number kind
 * through NumericView, then narrow or widen it by their own rules. A kind that does not fit raises
 * an error naming the builtin and the argument, and a fallback value follows. Texts made from
 * non-string values live in a shared scratch buffer, so they last only until ArgScratch_Release.
 */
#include "vm/Builtin_Args.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "vm/Number_Text.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"
#include "vm/Value_Text.h"

const char* g_CurrentBuiltinName = "";
// True from the first ArgScratch_Alloc until the next ArgScratch_Release.
bool g_ArgScratchInUse = false;

namespace {

struct ArgScratch {
    std::unique_ptr<char[]> base;
    size_t used = 0;
    size_t capacity = 0;
    // Blocks outgrown during the current call: texts handed out from them stay valid until reset.
    std::vector<std::unique_ptr<char[]>> retired;
};

ArgScratch& Scratch()
{
    static ArgScratch scratch;
    return scratch;
}

const char* BuiltinName()
{
    // A null name must not reach the %s in RaiseType.
    return g_CurrentBuiltinName != nullptr ? g_CurrentBuiltinName : "";
}

void RaiseType(const RValue* arg, int index, const char* expecting)
{
    // Indexes count from 0 but messages from 1, so index 0 is reported as argument 1.
    RuntimeError("%s argument %d incorrect type (%s) expecting a %s", BuiltinName(), index + 1, RValue_KindName(arg),
                 expecting);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsNumericString(const RValue* arg)
{
    const char* text = RValue_GetString(arg);
    // Only the first character is tested: "12abc" passes on to the conversion, while "", ".5" and
    // " 5" are refused.
    return text != nullptr && IsDigit(text[0]);
}

bool IsNegativeNumericString(const RValue* arg)
{
    const char* text = RValue_GetString(arg);
    return text != nullptr && text[0] == '-' && IsDigit(text[1]);
}

// The argument as a number-kind value (number, bool, int32, int64 or ref): numeric strings and
// objects go through the runtime's number conversion. False when the kind has no number.
bool NumericView(const RValue* arg, RValue* out, bool allowNegativeText, int int64Flag)
{
    switch (RValue_Kind(arg)) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        *out = *arg;
        return true;
    case VALUE_OBJECT:
        RValue_NumberOf(out, arg, int64Flag);
        return true;
    case VALUE_STRING:
        if (IsNumericString(arg) || (allowNegativeText && IsNegativeNumericString(arg))) {
            RValue_NumberOf(out, arg, int64Flag);
            return true;
        }
        return false;
    default:
        return false;
    }
}

// A number-kind value as a double.
double Widen(const RValue* n)
{
    switch (RValue_Kind(n)) {
    case VALUE_INT32:
    case VALUE_REF:
        return double(n->v32);
    case VALUE_INT64:
        return double(n->v64);
    default:
        return n->val;
    }
}

uint32_t Low32(const RValue* v)
{
    // Reads v64 for 32-bit kinds and pointers as well, so it relies on their payload lying in its
    // low half. Higher bits are dropped.
    return static_cast<uint32_t>(static_cast<uint64_t>(v->v64));
}

} // namespace

bool ZqGB(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    switch (RValue_Kind(arg)) {
    case VALUE_REAL:
        // A real needs more than 0.5, so 0.5 and -1.0 are both false; the integer kinds below
        // likewise count negatives as false.
        return arg->val > 0.5;
    case VALUE_BOOL:
        return arg->val != 0.0; // NaN counts as true
    case VALUE_PTR:
    case VALUE_OBJECT:
        return arg->ptr != nullptr;
    case VALUE_INT32:
    case VALUE_REF:
        return arg->v32 > 0;
    case VALUE_INT64:
        return arg->v64 > 0;
    case VALUE_UNDEFINED:
        return false;
    default:
        RaiseType(arg, index, "Boolean (ZqGB)");
        return false;
    }
}

float ZqGF(const RValue* args, int index)
{
    RValue n;
    // Unlike the other number readers, this one accepts text with a leading minus: "-5" is
    // converted here but raises a type error in ArgAsRealConverted.
    if (!NumericView(&args[index], &n, true, 0)) {
        RaiseType(&args[index], index, "Number (ZqGF)");
        return 0.0f;
    }
    return float(Widen(&n));
}

double ArgAsRealConverted(const RValue* args, int index)
{
    RValue n;
    if (!NumericView(&args[index], &n, false, 0)) {
        RaiseType(&args[index], index, "Number (ZqGR)");
        return 0.0;
    }
    return Widen(&n);
}

int32_t ArgAsInt32Converted(const RValue* args, int index)
{
    RValue n;
    if (!NumericView(&args[index], &n, false, 0)) {
        RaiseType(&args[index], index, "Number (ZqGI32)");
        return 0;
    }
    switch (RValue_Kind(&n)) {
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        // Keeps the low 32 bits without clamping, so an int64 of 4294967297 gives 1, matching the
        // real case below.
        return static_cast<int32_t>(Low32(&n));
    default:
        // Through 64 bits: 4294967297.0 gives 1.
        return static_cast<int32_t>(static_cast<uint64_t>(TruncToInt64(n.val)));
    }
}

uint32_t ZqGU32(const RValue* args, int index)
{
    RValue n;
    if (!NumericView(&args[index], &n, false, 0)) {
        RaiseType(&args[index], index, "Number (ZqGU32)");
        return 0;
    }
    switch (RValue_Kind(&n)) {
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        return Low32(&n);
    default:
        // Converting a double outside the target's range straight to unsigned is undefined, hence
        // three routes: -1.0 goes through int32 and gives 4294967295, 3000000000.0 converts
        // directly, and 4294967297.0 goes through int64 and wraps to 1. NaN fails both tests and
        // takes the last route.
        if (n.val < 0)
            return static_cast<uint32_t>(TruncToInt32(n.val));
        if (n.val < 4294967296.0)
            return static_cast<uint32_t>(n.val);
        return static_cast<uint32_t>(static_cast<uint64_t>(TruncToInt64(n.val)));
    }
}

int64_t ArgAsInt64(const RValue* args, int index)
{
    RValue n;
    // Passes 1 as int64Flag where the other readers pass 0. An int64 argument is returned as it
    // is, never through a double, which would turn 9007199254740993 into 9007199254740992.
    if (!NumericView(&args[index], &n, false, 1)) {
        RaiseType(&args[index], index, "Number");
        return 0;
    }
    switch (RValue_Kind(&n)) {
    case VALUE_INT32:
    case VALUE_REF:
        return int64_t(n.v32);
    case VALUE_INT64:
        return n.v64;
    default:
        return TruncToInt64(n.val);
    }
}

uintptr_t ArgAsPointer(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    if (RValue_Kind(arg) != VALUE_PTR) {
        RaiseType(arg, index, "Pointer");
        return 0;
    }
    return reinterpret_cast<uintptr_t>(arg->ptr);
}

int32_t ArgAsPointerOrNumber(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    switch (RValue_Kind(arg)) {
    case VALUE_REAL:
        return TruncToInt32(arg->val);
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        // A pointer is cut to its low 32 bits here; ArgAsPointer returns it whole.
        return static_cast<int32_t>(Low32(arg));
    default:
        RaiseType(arg, index, "Number or Pointer");
        return -1;
    }
}

const char* ZqGS(const RValue* args, int index)
{
    const RValue* arg = &args[index];
    switch (RValue_Kind(arg)) {
    case VALUE_STRING: {
        // A string argument is handed out as its own text, without a scratch copy.
        const char* text = RValue_GetString(arg);
        return text != nullptr ? text : "";
    }
    case VALUE_REAL:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF: {
        int32_t capacity = 16;
        char* block = static_cast<char*>(std::malloc(size_t(capacity)));
        if (block == nullptr)
            return "";
        block[0] = '\0';
        char* cursor = block;
        // Holds the address of the block variable, not its value, so whichever block
        // RValue_ToString leaves there is the one freed, on every way out.
        struct FreeBlock {
            char** block;
            ~FreeBlock() { std::free(*block); }
        } release{&block};
        RValue_ToString(&cursor, &block, &capacity, arg);
        const size_t length = size_t(cursor - block);
        // The malloc block is freed on return, so the text moves to scratch memory to outlive this
        // call.
        char* copy = ArgScratch_Alloc(length + 1);
        std::memcpy(copy, block, length);
        copy[length] = '\0';
        return copy;
    }
    default:
        RaiseType(arg, index, "String (ZqGS)");
        return "";
    }
}

char* ArgScratch_Alloc(size_t bytes)
{
    ArgScratch& s = Scratch();
    if (s.capacity < s.used + bytes) {
        // Grows by half, or to one and a half times the need if that is still too small. From
        // empty, 10 bytes give a capacity of 15; another 10 need 20, so a block of 22 replaces it
        // and the first text stays in the retired one.
        size_t grown = s.capacity + s.capacity / 2;
        if (grown < s.used + bytes)
            grown = (s.used + bytes) + (s.used + bytes) / 2;
        if (s.base)
            s.retired.push_back(std::move(s.base));
        s.base.reset(new char[grown]);
        s.capacity = grown;
        // Texts in the outgrown block stay where they are; the new block starts empty.
        s.used = 0;
    }
    char* at = s.base.get() + s.used;
    s.used += bytes;
    g_ArgScratchInUse = true;
    return at;
}

void ArgScratch_Release()
{
    ArgScratch& s = Scratch();
    // The current block and its capacity are kept for reuse, so the next allocation overwrites
    // earlier texts. Pointers from ArgScratch_Alloc, and converted texts from ZqGS, must not be
    // used after this.
    s.used = 0;
    s.retired.clear();
    g_ArgScratchInUse = false;
}
