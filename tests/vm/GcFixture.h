#pragma once
// A game world for the collector tests: the global object and its container made as the game
// data reader makes them (generation 4, a root of every collection, the freeing thread started),
// and a shutdown that must free every object.

#include "core/Runner_State.h"
#include "shell/CommandLine.h"
#include "shell/Runner.h"
#include "vm/CScriptRef.h"
#include "vm/CWeakRef.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Main.h"
#include "vm/GC_Thread.h"
#include "vm/Method_Call.h"
#include "vm/Object_Property.h"
#include "vm/RefDynamicArrayOfRValue.h"

#include "support/Script_Objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class GcTest : public ::testing::Test {
public:
    void SetUp() override
    {
        g_GCEnabled = true;
        g_GarbageCollection = true;
        g_Headless = false;
        g_GCThreadedFreeing = g_GCThreadedFreeingSetting = true;
        g_GCTargetFrameTime = 100;
        g_MainLoopRunning = 0;
        // Tests of other suites in this program leave objects behind; the shutdown below must
        // answer for this test's objects only.
        ReleaseLeftovers();
        GC_Reset();
        GC_BeginGameDataLoad();
        g_pGlobalObject = AllocObject(0, static_cast<int32_t>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        GlobalObject_AddContainer(g_pGlobalObject);
        Struct_GetObjectPrototype();
        GC_EndGameDataLoad();
        baseObjects = ObjectSlotTable_Count();
    }

    void TearDown() override
    {
        g_GCStepCap = 0;
        ReleaseLeftovers();
        EXPECT_EQ(ObjectSlotTable_Count(), 0) << "the last collection leaves no object behind";
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
            if (ZqObjectBase* o = ObjectSlotTable_Get(i))
                ADD_FAILURE() << "left: slot " << i << " kind " << o->m_kind << " gen " << o->m_generation << " idx " << o->m_slotIndex << " class " << (o->m_class ? o->m_class : "-");
    }

    static void ReleaseLeftovers()
    {
        g_MainLoopRunning = 0;
        GC_Finish();
        GC_Collect();
        GC_Teardown();
    }

    static RValue Object(ZqObjectBase* obj) { return ObjectValue(obj); }
    static ZqObjectBase* NewStruct() { return NewPlainStruct(); }

    // Stores value at index of a new array kept under name in owner; answers the array object.
    static ZqObjectBase* StoreInNewArray(ZqObjectBase* owner, const char* name, ZqObjectBase* value, int index)
    {
        RValue array;
        RValue_SetUndefined(&array);
        RValue element = ObjectValue(value);
        RValue_SetIndexed(&array, &element, nullptr, index);
        SetVarRValue(owner, name, &array, RVF_DEFAULT_MEMBER);
        ZqObjectBase* arrayObject = array.pArray;
        RValue_Free(&array);
        return arrayObject;
    }

    static void Store(ZqObjectBase* owner, const char* name, ZqObjectBase* value)
    {
        RValue v = Object(value);
        SetVarRValue(owner, name, &v, RVF_DEFAULT_MEMBER);
    }
    static void Drop(ZqObjectBase* owner, const char* name) { SetVarReal(owner, name, 0.0, RVF_DEFAULT_MEMBER); }
    static void SetGlobal(const char* name, ZqObjectBase* value) { Store(g_pGlobalObject, name, value); }

    // Whether obj is still a live object (its slot still names it).
    static bool Alive(ZqObjectBase* obj) { return obj->m_slotIndex >= 0 && ObjectSlotTable_Get(obj->m_slotIndex) == obj; }

    // Ends every freeing pass and applies its results.
    static void SettleFreeing()
    {
        GC_WaitForFreeingThread();
        GC_ProcessFreeLists();
    }

    int32_t baseObjects = 0;
};

// A weak reference kept alive by the global container: its target reads null once freed.
inline CWeakRef* Watch(ZqObjectBase* target)
{
    CWeakRef* ref = new CWeakRef();
    ref->SetTarget(target);
    target->AddWeakRef(ref);
    GCContainerAdd(ref);
    return ref;
}

inline bool Freed(const CWeakRef* ref) { return ref->m_target == nullptr; }

// The member name "f<i>", kept for the run: the collector tests store under many numbered names.
inline const char* Field(int i)
{
    static std::vector<std::string> names;
    while (static_cast<int>(names.size()) <= i)
        names.push_back("f" + std::to_string(names.size()));
    return names[static_cast<size_t>(i)].c_str();
}
