#pragma once
// A collector world for the sequence objects (the collector tests' one), whose shutdown first
// lets the sequence tables and the curve table go; every object a test made must be freed then.
// Objects that games loaded by other suites of this program leave behind are not counted.
#include "vm/GcFixture.h"

#include "sequence/Anim_Curve.h"
#include "sequence/Keyframe_Store.h"
#include "sequence/Sequence_Class.h"
#include "sequence/Sequence_Manager.h"
#include "sequence/Sequence_Table.h"
#include "sequence/Sequence_Track.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/Variable_Builtin.h"

#include <unordered_set>

class SequenceTest : public GcTest
{
public:
    void SetUp() override
    {
        // Tables that other suites filled go before the collector forgets everything.
        Sequence_FreeAll();
        ReleaseLeftovers();
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
            if (ZqObjectBase* obj = ObjectSlotTable_Get(i))
                m_foreign.insert(obj);
        GcTest::SetUp();
    }

    void TearDown() override
    {
        g_GCEnabled = true;
        Sequence_FreeAll();
        ReleaseLeftovers();
        for (int32_t i = 0; i < ObjectSlotTable_Capacity(); ++i)
            if (ZqObjectBase* obj = ObjectSlotTable_Get(i); obj && !m_foreign.count(obj))
                ADD_FAILURE() << "left: slot " << i << " kind " << obj->m_kind << " class "
                              << (obj->m_class ? obj->m_class : "-");
    }

    std::unordered_set<ZqObjectBase*> m_foreign;

    // A keyframe of one key on channel 0 added to a store.
    template <class Key>
    static Key* AddKey(CKeyFrameStore<Key*>* store, float frame, float length = 1.0f, bool stretch = false)
    {
        auto* key = new Key();
        key->m_channel = 0;
        auto* channels = new KeyChannelMap(1);
        channels->Insert(0, key);
        EXPECT_TRUE(store->AddKeyframe(frame, length, stretch, channels));
        return key;
    }

    template <class Track>
    static CKeyFrameStore<typename Track::StoreType::Key*>* GiveStore(Track* track)
    {
        auto* store = new typename Track::StoreType();
        *track->KeyframeStoreSlot() = store;
        GCWriteBarrier(track, store);
        return store;
    }

    // A property of a script view read and written as scripts do, through its accessor.
    static RValue Read(ZqObjectBase* obj, const char* name, int32_t index = ARRAY_INDEX_NONE)
    {
        RValue out;
        RValue_SetUndefined(&out);
        RValue_GetIndexed(&out, Accessor(obj, name), AsInstance(obj), index, false, false);
        return out;
    }
    static void Write(ZqObjectBase* obj, const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE)
    {
        RValue_SetIndexed(Accessor(obj, name), &value, AsInstance(obj), index);
        RValue_Free(&value);
    }
    // The accessor of a property: the object's own member, else its prototype's; names of
    // built-in variables ("visible") have their built-in ids there.
    static RValue* Accessor(ZqObjectBase* obj, const char* name)
    {
        int32_t id = FindBuiltinVariable(name);
        if (id < 0)
            id = Variable_Lookup(name);
        RValue* cell = id >= 0 ? obj->FindOwnVar(id) : nullptr;
        if (!cell && id >= 0 && obj->m_prototype)
            cell = obj->m_prototype->FindOwnVar(id);
        EXPECT_NE(cell, nullptr) << name;
        return cell;
    }

    static RValue Num(double d)
    {
        RValue v;
        RValue_SetReal(&v, d);
        return v;
    }
    static RValue Str(const char* text)
    {
        RValue v;
        v.flags = 0;
        RValue_InitString(&v, text);
        return v;
    }
    // A new array of the values, which it takes over.
    static RValue ArrayOf(std::initializer_list<RValue> values)
    {
        RValue v;
        RValue_SetUndefined(&v);
        int32_t i = 0;
        for (RValue element : values) {
            RValue_SetIndexed(&v, &element, nullptr, i++);
            RValue_Free(&element);
        }
        return v;
    }
    static RValue ArrayOf(std::initializer_list<ZqObjectBase*> objects)
    {
        RValue v;
        RValue_SetUndefined(&v);
        int32_t i = 0;
        for (ZqObjectBase* obj : objects) {
            RValue element = ObjectValue(obj);
            RValue_SetIndexed(&v, &element, nullptr, i++);
        }
        return v;
    }
};
