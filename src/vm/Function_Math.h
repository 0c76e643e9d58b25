#pragma once
// Helpers of the numbers, strings, arrays and types family that other subsystems use.
#include "vm/RValue.h"

#include <cstdint>

// Appends a copy of value to the array that arrayValue holds; nothing for anything else.
void ArrayPushValue(RValue* arrayValue, RValue* value);
// Makes result a new array of count numbers, taken in order from the trailing doubles.
void CreateRealArray(RValue* result, int count, ...);
// The function id of a method value (a built-in's index, or 100000 + a script's slot), or -1.
int32_t Method_GetFunctionIndex(const RValue* method);

// Registers the family's built-ins (the order of the names fixes their ids).
void Function_Math_Init();
