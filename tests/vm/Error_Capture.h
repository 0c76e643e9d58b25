#pragma once

#include <string>

#include "vm/RuntimeError.h"

// The message of the runtime error that f raises, or "" when it raises none.
template <class F> std::string RuntimeErrorOf(F&& f)
{
    try {
        f();
    } catch (const ZqTQLException& e) {
        return e.what();
    }
    return "";
}
