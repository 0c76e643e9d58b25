#pragma once
// Calls registered built-ins by name, the way the interpreter does, for the built-in tests.

#include "VmFixture.h"

#include "vm/Builtin_Args.h"
#include "vm/Code_Function.h"
#include "vm/Function_Math.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

class BuiltinTest : public VmTest {
protected:
    void SetUp() override
    {
        VmTest::SetUp();
        // Text and date results are checked in the C locale.
        setenv("LANG", "C", 1);
        unsetenv("LC_ALL");
        Function_Clear();
        Function_Math_Init();
    }

    void TearDown() override
    {
        Function_Clear();
        ArgScratch_Reset();
    }

    // Holds the arguments and the result of one call and releases them after.
    struct Call {
        std::vector<RValue> args;
        RValue result;
        std::string error; // the runtime error's message, empty when none

        Call() { RValue_SetUndefined(&result); }
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        ~Call()
        {
            for (RValue& v : args)
                RValue_Free(&v);
            RValue_Free(&result);
        }
    };

    // Runs the built-in name over the arguments already in call; a runtime error's message goes
    // to call.error.
    // The routine registered under name, null when none is; found gets the registered name.
    static TRoutine RoutineOf(const char* name, const char** found = nullptr)
    {
        int32_t id = -1;
        if (!Function_Find(name, &id))
            return nullptr;
        const char* registered = nullptr;
        TRoutine routine = nullptr;
        int32_t count = 0;
        Function_GetByIndex(id, &registered, &routine, &count);
        if (found != nullptr)
            *found = registered;
        return routine;
    }

    static void Run(Call& call, const char* name)
    {
        const char* found = nullptr;
        TRoutine routine = RoutineOf(name, &found);
        if (routine == nullptr) {
            call.error = std::string("no built-in ") + name;
            return;
        }
        g_CurrentBuiltinName = found;
        try {
            routine(call.result, nullptr, nullptr, static_cast<int>(call.args.size()), call.args.data());
        } catch (const ZqTQLException& e) {
            call.error = e.what();
        }
        ArgScratch_Reset();
    }

    // Calls name with copies of args (the caller's values stay theirs to release).
    static void Invoke(Call& call, const char* name, std::initializer_list<RValue> args)
    {
        for (const RValue& v : args) {
            RValue copy;
            copy.kind = v.kind;
            copy.flags = v.flags;
            RValue_Copy(&copy, &v);
            call.args.push_back(copy);
        }
        Run(call, name);
    }

    // The number a call gives (NaN with a failure when it gives something else).
    static double Num(const char* name, std::initializer_list<RValue> args)
    {
        Call call;
        Invoke(call, name, args);
        EXPECT_EQ(call.error, "") << name;
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_REAL) << name;
        return call.result.val;
    }

    // Runs a built-in for its effect; it must raise nothing.
    static void Act(const char* name, std::initializer_list<RValue> args)
    {
        Call call;
        Invoke(call, name, args);
        EXPECT_EQ(call.error, "") << name;
    }

    static std::string Str(const char* name, std::initializer_list<RValue> args)
    {
        Call call;
        Invoke(call, name, args);
        EXPECT_EQ(call.error, "") << name;
        EXPECT_EQ(RValue_Kind(&call.result), VALUE_STRING) << name;
        return StringOf(&call.result);
    }

    static std::string Error(const char* name, std::initializer_list<RValue> args)
    {
        Call call;
        Invoke(call, name, args);
        return call.error;
    }

    // A temporary that the test releases itself.
    struct Held {
        RValue v;
        explicit Held(RValue value) : v(value) {}
        Held(const Held&) = delete;
        Held& operator=(const Held&) = delete;
        ~Held() { RValue_Free(&v); }
        operator const RValue&() const { return v; }
    };
};
