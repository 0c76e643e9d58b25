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
    static Key* AddKey(CKeyFrameStore<Key*>* store, float frame, float length = 1.0f)
    {
        auto* key = new Key();
        key->m_channel = 0;
        auto* channels = new KeyChannelMap(1);
        channels->Insert(0, key);
        EXPECT_TRUE(store->AddKeyframe(frame, length, false, channels));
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
    static RValue* Accessor(ZqObjectBase* obj, const char* name)
    {
        RValue* cell = obj->m_prototype ? obj->m_prototype->FindVarByName(name) : nullptr;
        EXPECT_NE(cell, nullptr) << name;
        return cell;
    }
};
