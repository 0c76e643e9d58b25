#pragma once
// The routines of the file family's built-ins (files, INI, JSON, CSV, zip), registered in one table
// by the family's registration.
#include "vm/Code_Function.h"

#define FILE_ROUTINE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

FILE_ROUTINE(F_JsonEncode);
FILE_ROUTINE(F_JsonDecode);
FILE_ROUTINE(F_JsonStringify);
FILE_ROUTINE(F_JsonParse);
