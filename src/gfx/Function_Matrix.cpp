// Matrix builders, the renderer's view, projection and world matrices, and the scripts' matrix
// stack. Scripts hand matrices over as arrays of 16 reals; every product and builder works in
// single precision like the renderer itself.
#include "gfx/Function_D3D.h"

#include "gfx/Graphics_Functions.h"
#include "vm/Builtin_Args.h"
#include "vm/RValue.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <cmath>

// Entries 0 up to and including g_MatrixStackDepth are in use. Entry 0 is the base, and it remains
// when the stack counts as empty.
Matrix g_MatrixStack[MATRIX_STACK_SIZE];
// The index of the top entry, not a count: at 0 there is still a top matrix to read or replace.
int32_t g_MatrixStackDepth = 0;

namespace {

#define MATRIX_ROUTINE(name) void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)

constexpr float kDegToRad = 0.017453292f;

// Null means the value is not an array, so callers can test kind and length through one pointer.
const RefDynamicArrayOfRValue* ArrayOf(const RValue& value)
{
    return RValue_Kind(&value) == VALUE_ARRAY ? value.pArray : nullptr;
}

// Kept apart from HoldsMatrix() so that callers can report a wrong type and a wrong length with
// different messages.
bool IsArray(const RValue& value)
{
    return RValue_Kind(&value) == VALUE_ARRAY;
}

// True when the value is an array of exactly 16 elements.
bool HoldsMatrix(const RValue& value)
{
    const RefDynamicArrayOfRValue* array = ArrayOf(value);
    return array != nullptr && array->m_length == 16;
}

// The first 16 elements of an array that holds at least that many.
Matrix ToMatrix(const RValue& value)
{
    Matrix out;
    // Nothing is checked here: the caller must already have made sure of the kind and the length.
    // Elements keep their order and are narrowed from double to float.
    const RValue* elements = value.pArray->m_elements;
    for (int i = 0; i < 16; ++i)
        out.m[i] = static_cast<float>(RValue_ToReal(&elements[i]));
    return out;
}

void MatrixResult(RValue& result, const Matrix& matrix)
{
    RealArrayResult(result, matrix.m, 16);
}

void SinCos(float radians, float& s, float& c)
{
    // The sine and cosine are worked out in double and only the results are narrowed to float.
    s = static_cast<float>(std::sin(static_cast<double>(radians)));
    c = static_cast<float>(std::cos(static_cast<double>(radians)));
}

MATRIX_ROUTINE(F_MatrixGet)
{
    (void)argc;
    // As an unsigned number a negative type becomes huge, so the single comparison with
    // MATRIX_WORLD refuses both ends of the range.
    const uint32_t type = static_cast<uint32_t>(ZqGI32(args, 0));
    if (type > MATRIX_WORLD) {
        RuntimeError("Illegal matrix type");
        return;
    }
    Matrix m;
    GetMatrix(static_cast<int>(type), m.m);
    MatrixResult(result, m);
}

MATRIX_ROUTINE(F_MatrixSet)
{
    // The count is settled first because args[1] is read below.
    if (argc != 2) {
        RuntimeError("Illegal argument type, expecting matrix");
        return;
    }
    const uint32_t type = static_cast<uint32_t>(ZqGI32(args, 0));
    if (type > MATRIX_WORLD) {
        RuntimeError("Illegal matrix type");
        return;
    }
    if (!IsArray(args[1])) {
        RuntimeError("Illegal argument type, expecting matrix");
        return;
    }
    if (!HoldsMatrix(args[1])) {
        RuntimeError("Illegal matrix");
        return;
    }
    const Matrix m = ToMatrix(args[1]);
    // The renderer recomputes its combined matrices; a new world or view matrix also moves the
    // visible bounds in model space.
    SetMatrix(static_cast<int>(type), m.m);
}

MATRIX_ROUTINE(F_MatrixBuildIdentity)
{
    (void)argc;
    (void)args;
    Matrix m;
    MatrixIdentity(m);
    MatrixResult(result, m);
}

// Arguments are position, angles in degrees and scale, three reals each. For a row vector the
// result rotates about Y, then X, then Z, scales along the resulting axes, and finally translates.
// With a Z angle of 90 and scale (2, 3, 1), the point (1, 0, 0) first turns to (0, -1, 0) and then
// becomes (0, -3, 0): the y scale applies, not the x scale.
MATRIX_ROUTINE(F_MatrixBuild)
{
    if (argc != 9) {
        RuntimeError("Illegal argument count or type");
        return;
    }
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = ZqGF(args, i);
    float sa, ca, sb, cb, sc, cc;
    // Angles are negated before conversion, which sets the turning direction; the signs in the
    // products below depend on it.
    SinCos(-v[3] * kDegToRad, sa, ca);
    SinCos(-v[4] * kDegToRad, sb, cb);
    SinCos(-v[5] * kDegToRad, sc, cc);
    const float x = v[6], y = v[7], z = v[8];
    Matrix m;
    // Each scale factor multiplies a whole column: x goes into elements 0, 4 and 8, y into 1, 5
    // and 9, z into 2, 6 and 10. Moving the factors to rows would scale before rotating.
    m.m[0] = (cb * cc - sa * sb * sc) * x;
    m.m[1] = (cb * sc + sa * sb * cc) * y;
    m.m[2] = -sb * ca * z;
    m.m[3] = 0.0f;
    m.m[4] = -sc * ca * x;
    m.m[5] = ca * cc * y;
    m.m[6] = sa * z;
    m.m[7] = 0.0f;
    m.m[8] = (sa * cb * sc + sb * cc) * x;
    m.m[9] = (sb * sc - sa * cb * cc) * y;
    m.m[10] = ca * cb * z;
    m.m[11] = 0.0f;
    // The translation fills the last row unscaled, in the same elements 12 to 14 that
    // matrix_transform_vertex() adds to its result.
    m.m[12] = v[0];
    m.m[13] = v[1];
    m.m[14] = v[2];
    m.m[15] = 1.0f;
    MatrixResult(result, m);
}

MATRIX_ROUTINE(F_MatrixBuildLookAt)
{
    (void)argc;
    float v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = ZqGF(args, i);
    Matrix m;
    // The nine reals are taken in order as three vectors of three.
    MatrixLookAt(m, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    MatrixResult(result, m);
}

MATRIX_ROUTINE(F_MatrixBuildProjectionOrtho)
{
    (void)argc;
    const float w = ZqGF(args, 0), h = ZqGF(args, 1), n = ZqGF(args, 2), f = ZqGF(args, 3);
    Matrix m;
    MatrixOrtho(m, w, h, n, f);
    MatrixResult(result, m);
}

MATRIX_ROUTINE(F_MatrixBuildProjectionPerspective)
{
    (void)argc;
    const float w = ZqGF(args, 0), h = ZqGF(args, 1), n = ZqGF(args, 2), f = ZqGF(args, 3);
    // Refused before the builder runs, so the result is left unset when the error is raised.
    if (w == 0.0f || h == 0.0f) {
        RuntimeError("matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    Matrix m;
    MatrixPerspective(m, w, h, n, f);
    MatrixResult(result, m);
}

MATRIX_ROUTINE(F_MatrixBuildProjectionPerspectiveFov)
{
    (void)argc;
    const float fov = ZqGF(args, 0), aspect = ZqGF(args, 1), n = ZqGF(args, 2), f = ZqGF(args, 3);
    if (fov == 0.0f || aspect == 0.0f) {
        RuntimeError("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero");
        return;
    }
    Matrix m;
    // Scripts give the angle in degrees and the builder is handed radians: 60 becomes about
    // 1.0472.
    MatrixPerspectiveFov(m, fov * kDegToRad, aspect, n, f);
    MatrixResult(result, m);
}

MATRIX_ROUTINE(F_MatrixMultiply)
{
    if (argc != 2) {
        RuntimeError("Illegal argument count expected 2 got %d", argc);
        return;
    }
    if (!IsArray(args[0]) || !IsArray(args[1])) {
        RuntimeError("Illegal argument type expected array");
        return;
    }
    if (!HoldsMatrix(args[0]) || !HoldsMatrix(args[1])) {
        RuntimeError("Illegal matrix expected array with 16 elements");
        return;
    }
    Matrix product;
    // Both arguments are converted into temporaries first, so passing the same array twice works
    // and neither script array is modified.
    MatrixMultiply(product, ToMatrix(args[0]), ToMatrix(args[1]));
    MatrixResult(result, product);
}

MATRIX_ROUTINE(F_MatrixTransformVertex)
{
    (void)argc;
    // A short array would be read past its end: it is refused like any other non-matrix.
    const RefDynamicArrayOfRValue* array = ArrayOf(args[0]);
    // Longer arrays pass, since only the first 16 elements are read; matrix_set(),
    // matrix_multiply() and the stack built-ins insist on exactly 16.
    if (array == nullptr || array->m_length < 16) {
        RuntimeError("Illegal argument type");
        return;
    }
    const float x = ZqGF(args, 1), y = ZqGF(args, 2), z = ZqGF(args, 3);
    const Matrix matrix = ToMatrix(args[0]);
    const float* m = matrix.m;
    // The vertex is a row vector with an implied fourth component of 1. Elements 3, 7, 11 and 15
    // are not used and nothing is divided by w, so a projection matrix gives undivided
    // coordinates. With an identity matrix whose element 12 is 5, (1, 2, 3) becomes (6, 2, 3).
    const float out[3] = {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                          m[2] * x + m[6] * y + m[10] * z + m[14]};
    RealArrayResult(result, out, 3);
}

// The matrix stack.
MATRIX_ROUTINE(F_MatrixStackPush)
{
    (void)result;
    // The top index may reach MATRIX_STACK_SIZE - 1 at most, so one push fewer than the array size
    // fits above the base.
    if (g_MatrixStackDepth >= MATRIX_STACK_SIZE - 1) {
        RuntimeError("matrix_stack_push() - stack is full");
        return;
    }
    // The depth grows before the argument is checked: a refused matrix leaves the new top
    // holding whatever that entry held before.
    ++g_MatrixStackDepth;
    // After the increment the depth is at least 1, so the entry below exists.
    Matrix& top = g_MatrixStack[g_MatrixStackDepth];
    const Matrix& below = g_MatrixStack[g_MatrixStackDepth - 1];
    // Without an argument the current top is duplicated, so it can be changed and later popped
    // back.
    if (argc == 0) {
        top = below;
        return;
    }
    if (!IsArray(args[0])) {
        RuntimeError("matrix_stack_push() - argument must be matrix");
        return;
    }
    if (!HoldsMatrix(args[0])) {
        RuntimeError("matrix_stack_push() - matrix not valid");
        return;
    }
    // The argument is combined with the entry below, so each level already contains its parents.
    // The entry below is only read, which is why a pop needs no more than a lower depth.
    MatrixMultiply(top, ToMatrix(args[0]), below);
}

MATRIX_ROUTINE(F_MatrixStackPop)
{
    (void)result;
    (void)argc;
    (void)args;
    // Popping at depth 0 raises no error: the depth drops to -1 and the reset brings it back to 0
    // with an identity base, discarding anything matrix_stack_set() had put there.
    if (--g_MatrixStackDepth < 0)
        MatrixStack_Reset();
}

MATRIX_ROUTINE(F_MatrixStackSet)
{
    (void)result;
    if (argc != 1 || !IsArray(args[0])) {
        RuntimeError("matrix_stack_set() - expects matrix");
        return;
    }
    if (!HoldsMatrix(args[0])) {
        RuntimeError("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top as it is, with no product with the entry below and no change of depth.
    g_MatrixStack[g_MatrixStackDepth] = ToMatrix(args[0]);
}

MATRIX_ROUTINE(F_MatrixStackClear)
{
    (void)result;
    (void)argc;
    (void)args;
    MatrixStack_Reset();
}

MATRIX_ROUTINE(F_MatrixStackTop)
{
    (void)argc;
    (void)args;
    MatrixResult(result, g_MatrixStack[g_MatrixStackDepth]);
}

MATRIX_ROUTINE(F_MatrixStackIsEmpty)
{
    (void)argc;
    (void)args;
    // Looks at the depth alone, so the answer is 1 even when the base holds something other than
    // identity.
    RValue_SetReal(&result, g_MatrixStackDepth == 0 ? 1.0 : 0.0);
}

#undef MATRIX_ROUTINE

constexpr BuiltinRoutine kMatrixRoutines[] = {
    {"matrix_get", F_MatrixGet},
    {"matrix_set", F_MatrixSet},
    {"matrix_build_identity", F_MatrixBuildIdentity},
    {"matrix_build", F_MatrixBuild},
    {"matrix_build_lookat", F_MatrixBuildLookAt},
    {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho},
    {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov},
    {"matrix_multiply", F_MatrixMultiply},
    {"matrix_transform_vertex", F_MatrixTransformVertex},
};

// A table of its own because the stack built-ins are handed out through a separate accessor,
// MatrixStack_Routines().
constexpr BuiltinRoutine kMatrixStackRoutines[] = {
    {"matrix_stack_push", F_MatrixStackPush},   {"matrix_stack_pop", F_MatrixStackPop},
    {"matrix_stack_set", F_MatrixStackSet},     {"matrix_stack_clear", F_MatrixStackClear},
    {"matrix_stack_top", F_MatrixStackTop},     {"matrix_stack_is_empty", F_MatrixStackIsEmpty},
};

} // namespace

// Turns the result into a new array of count reals. The array has to be resized before the loop,
// which writes straight into its elements; values must hold at least count entries.
void RealArrayResult(RValue& result, const double* values, int count)
{
    result.pArray = CreateArrayRef();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    result.pArray->Resize(count);
    for (int i = 0; i < count; ++i)
        RValue_SetReal(&result.pArray->m_elements[i], values[i]);
}

void RealArrayResult(RValue& result, const float* values, int count)
{
    // The buffer fits one matrix, the largest result built here; a larger count is cut to 16 in
    // both the loop and the call.
    double widened[16];
    for (int i = 0; i < count && i < 16; ++i)
        widened[i] = values[i];
    RealArrayResult(result, widened, count < 16 ? count : 16);
}

void MatrixStack_Reset()
{
    // Entries above the base keep their old contents; lowering the depth is enough to take them
    // out of use.
    g_MatrixStackDepth = 0;
    MatrixIdentity(g_MatrixStack[0]);
}

BuiltinRoutines Matrix_Routines()
{
    return kMatrixRoutines;
}

BuiltinRoutines MatrixStack_Routines()
{
    return kMatrixStackRoutines;
}
