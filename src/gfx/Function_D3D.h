#pragma once
// The matrix, matrix-stack, GPU-state and light built-ins of the 3D family, and the front-end
// copies of the lights that scripts read back.
#include "core/Matrix.h"
#include "vm/Function_Table.h"

#include <cstdint>

constexpr int MATRIX_STACK_SIZE = 51;
constexpr int LIGHT_COUNT = 8;

// The scripts' own matrix stack: nothing in the renderer reads it.
extern Matrix g_MatrixStack[MATRIX_STACK_SIZE];
extern int32_t g_MatrixStackDepth;

// What scripts last defined for each light; the back end keeps its own copies for the shaders.
extern float g_LightEnabled[LIGHT_COUNT];
extern int32_t g_LightType[LIGHT_COUNT];         // 0 directional, 1 point
extern float g_LightDirection[LIGHT_COUNT][4];   // negated unit direction and 1.0
extern float g_LightPosition[LIGHT_COUNT][4];    // x, y, z and range
extern float g_LightColour[LIGHT_COUNT][4];      // red, green, blue, alpha, 0..1
// The ambient colour as scripts gave it (engine colour); all bits set until one is given.
extern uint32_t g_LightAmbientColour;
extern bool g_LightingEnabled;

// Depth 0 with the identity as its only entry.
void MatrixStack_Reset();

// Registers the family: matrices, then (version-2 data) the matrix stack, GPU state and lights.
// The order fixes the ids.
void Function_D3D_Init();

BuiltinRoutines Matrix_Routines();
BuiltinRoutines MatrixStack_Routines();
BuiltinRoutines Light_Routines();
BuiltinRoutines GPUState_Routines();

struct RValue;
// Makes result a new array of count reals.
void RealArrayResult(RValue& result, const double* values, int count);
void RealArrayResult(RValue& result, const float* values, int count);
