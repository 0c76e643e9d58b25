#pragma once

#include "vm/RValue.h"

struct json_object;

// STAND-IN: the JSON writer of the data-structure functions; gives the JSON form of a value.
json_object* Json_WriteValue(const RValue* v);
