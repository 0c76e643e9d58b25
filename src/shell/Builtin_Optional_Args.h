#pragma once
// Built-ins registered for any number of arguments read one the game did not pass as undefined,
// as if it had been passed, rather than past the arguments they were given.
#include "vm/RValue.h"

constexpr int OPTIONAL_ARGS_MAX = 4;

template <typename Getter>
auto OptionalArg(Getter get, int argc, const RValue* args, int index)
{
    if (index < argc)
        return get(args, index);
    RValue missing[OPTIONAL_ARGS_MAX];
    for (RValue& value : missing)
        RValue_SetUndefined(&value);
    return get(missing, index < OPTIONAL_ARGS_MAX ? index : OPTIONAL_ARGS_MAX - 1);
}
