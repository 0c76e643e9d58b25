#pragma once
// Built-ins called by name as the interpreter calls them: numbers and texts in, the result read
// back as a number, a text or an array's items, or the runtime error it raised.
#include "vm/Error_Capture.h"

#include "vm/Code_Function.h"
#include "vm/Function_Table.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

// An argument: a number or a text.
struct Arg
{
    RValue value;
    Arg(double d) { RValue_SetReal(&value, d); }
    Arg(int i) { RValue_SetReal(&value, double(i)); }
    Arg(const char* text) { RValue_SetUndefined(&value); RValue_SetString(&value, text); }
};

struct Result
{
    RValue value;
    Result() { RValue_SetUndefined(&value); }
    Result(const Result&) = delete;
    ~Result() { RValue_Free(&value); }
    inline double Real() const { return value.val; }
    inline std::string Text() const { return RValue_Kind(&value) == VALUE_STRING ? RValue_GetString(&value) : "(not text)"; }
    // The elements of an array result as texts (numbers in %g).
    std::vector<std::string> Items() const
    {
        std::vector<std::string> items;
        if (RValue_Kind(&value) != VALUE_ARRAY) {
            items.push_back("(not an array)");
            return items;
        }
        for (int32_t i = 0; i < value.pArray->m_length; ++i) {
            const RValue& e = value.pArray->m_elements[i];
            if (RValue_Kind(&e) == VALUE_STRING) {
                items.push_back(RValue_GetString(&e));
            } else {
                char text[32];
                std::snprintf(text, sizeof text, "%g", e.val);
                items.push_back(text);
            }
        }
        return items;
    }
};

using Items = std::vector<std::string>;

// Calls the built routine of a name; the result is kept in out.
inline void CallInto(Result& out, const char* name, std::vector<Arg> args)
{
    TRoutine routine = Function_Implemented(name);
    ASSERT_NE(routine, nullptr) << name;
    // Released also when the routine raises an error.
    struct Values
    {
        std::vector<RValue> items;
        ~Values()
        {
            for (RValue& v : items)
                RValue_Free(&v);
        }
    } values;
    for (Arg& a : args)
        values.items.push_back(a.value);
    routine(out.value, nullptr, nullptr, int(values.items.size()), values.items.data());
}

inline double Real(const char* name, std::vector<Arg> args)
{
    Result r;
    CallInto(r, name, std::move(args));
    return r.Real();
}

inline std::string Text(const char* name, std::vector<Arg> args)
{
    Result r;
    CallInto(r, name, std::move(args));
    return r.Text();
}

inline Items ItemsOf(const char* name, std::vector<Arg> args)
{
    Result r;
    CallInto(r, name, std::move(args));
    return r.Items();
}

inline std::string ErrorOf(const char* name, std::vector<Arg> args)
{
    return RuntimeErrorOf([&] { Result r; CallInto(r, name, std::move(args)); });
}

