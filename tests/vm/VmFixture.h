#pragma once
// A small object world for the value and object tests: a global object container and global
// object, and helpers to make structs and read members.

#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RefString.h"
#include "vm/RuntimeError.h"

#include "support/Script_Objects.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

class VmTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_pGCObjectContainer)
            g_pGCObjectContainer = new GCObjectContainer(0, static_cast<int32_t>(VALUE_UNSET));
        // One slot, as a game with global variables has: a global object without slots holds no globals.
        if (!g_pGlobalObject)
            g_pGlobalObject = AllocObject(1, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        g_GCEnabled = true;
        g_ArrayCopyOnWrite = true;
        g_CurrentArrayOwner = 0;
        g_CurrentReadOwner = nullptr;
        g_IndexError = IndexErrorRecord{};
        PopContextStack(GetContextStackDepth());
    }

    static RValue Number(double d)
    {
        RValue v;
        RValue_SetReal(&v, d);
        return v;
    }

    static RValue Text(const char* s)
    {
        RValue v;
        v.flags = 0;
        RValue_InitString(&v, s);
        return v;
    }

    static RValue Object(ZqObjectBase* obj) { return ObjectValue(obj); }

    static RValue Undefined()
    {
        RValue v;
        RValue_SetUndefined(&v);
        return v;
    }

    static ZqObjectBase* NewStruct() { return NewPlainStruct(); }

    static RValue* Member(ZqObjectBase* obj, const char* name) { return obj->FindOwnVar(Variable_FindId(name)); }

    static std::string StringOf(const RValue* v)
    {
        const char* s = RValue_GetString(v);
        return s ? s : "<null>";
    }
};
