#pragma once
// Built-in family: matrices, then (version-2 data) the matrix stack, GPU state and lights. The order fixes the ids.

void Function_D3D_Init();
