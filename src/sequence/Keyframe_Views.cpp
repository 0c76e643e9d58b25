// What scripts see of keyframes ("SequenceKeyframe": timing and the channel keys) and of keyframe
// stores (a plain struct whose own "keyframes" member reads and replaces its keyframes), and the
// whole-array keyframe write that stores, sequences and tracks share.
#include "sequence/Keyframe_Store.h"

#include "core/Memory_Manager.h"
#include "sequence/Sequence_View_Support.h"
#include "vm/Code_Main.h"
#include "vm/GCObjectContainer.h"
#include "vm/GC_Object.h"
#include "vm/RefDynamicArrayOfRValue.h"
#include "vm/RuntimeError.h"
#include "vm/Value_Convert.h"

#include <iterator>
#include <vector>

namespace {

ZqObjectBase* g_pKeyframePrototype = nullptr;
// Every store's "keyframes" member holds this one accessor: it is bound to no store, so it reads
// whichever store it is reached through, and a store deleted by its owner leaves nothing behind.
ZqObjectBase* g_pStoreKeyframesAccessor = nullptr;

CKeyframeBase* KeyframeOf(CInstance* self) { return static_cast<CKeyframeBase*>(View_Self(self)); }

// A keyframe written a new frame keeps its place in its store: only a store's add operation orders
// by frame.

// ---- channels ----

// The keys in the map's slot order.
std::vector<CTrackKeyBase*> KeysInSlotOrder(const CKeyframeBase* keyframe)
{
    std::vector<CTrackKeyBase*> keys;
    int32_t pos = 0;
    while (KeyChannelMap::Element* e = keyframe->m_pChannels->Next(&pos))
        keys.push_back(e->value);
    return keys;
}

void GetChannels(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    std::vector<CTrackKeyBase*> keys = KeysInSlotOrder(KeyframeOf(self));
    const int32_t count = int32_t(keys.size());
    const int32_t index = View_IndexArg(args, 0);
    if (index == ARRAY_INDEX_NONE) {
        // Exchange passes keep keys of equal channels in slot order.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int32_t i = 0; i + 1 < count; ++i) {
                if (keys[size_t(i) + 1]->m_channel < keys[size_t(i)]->m_channel) {
                    std::swap(keys[size_t(i)], keys[size_t(i) + 1]);
                    swapped = true;
                }
            }
        }
    }
    View_GiveObjects(result, keys.data(), count, index, kViewIndexMessage);
}

bool IsKey(ZqObjectBase* obj) { return obj->m_kind == OBJECT_KIND_SEQUENCE_KEY; }

void SetChannels(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    CKeyframeBase* keyframe = KeyframeOf(self);
    std::vector<ZqObjectBase*> objects;
    if (!View_ObjectsFromArray(args[0], View_IndexArg(args, 1), "channels", "an keyframe channel", IsKey, objects))
        return;
    std::vector<CTrackKeyBase*> old = KeysInSlotOrder(keyframe);
    View_DeleteLeftOut(old.data(), int32_t(old.size()), objects);
    auto* channels = new KeyChannelMap(keyframe->m_pChannels->m_capacity);
    for (CTrackKeyBase* key : View_As<CTrackKeyBase>(objects)) {
        // A later key of the same channel replaces the earlier one.
        channels->Remove(key->m_channel);
        channels->Insert(key->m_channel, key);
    }
    keyframe->SetChannels(channels);
}

const NativeMember kKeyframeMembers[] = {
    {"frame", View_GetNumber<CKeyframeBase, &CKeyframeBase::m_frame>,
     View_SetFloat<CKeyframeBase, &CKeyframeBase::m_frame>},
    {"length", View_GetNumber<CKeyframeBase, &CKeyframeBase::m_length>,
     View_SetFloat<CKeyframeBase, &CKeyframeBase::m_length>},
    {"stretch", View_GetFlag<CKeyframeBase, &CKeyframeBase::m_stretch>,
     View_SetFlag<CKeyframeBase, &CKeyframeBase::m_stretch>},
    {"disabled", View_GetFlag<CKeyframeBase, &CKeyframeBase::m_disabled>,
     View_SetFlag<CKeyframeBase, &CKeyframeBase::m_disabled>},
    {"channels", GetChannels, SetChannels},
};

// ---- store ----

IKeyframeStore* StoreOf(CInstance* self) { return static_cast<IKeyframeStore*>(View_Self(self)); }

void GetStoreKeyframes(RValue& result, CInstance* self, CInstance*, int, RValue** args)
{
    KeyframeStore_GiveKeyframes(result, StoreOf(self), View_IndexArg(args, 0));
}

void SetStoreKeyframes(RValue&, CInstance* self, CInstance*, int, RValue** args)
{
    KeyframeStore_WriteKeyframes(StoreOf(self), args[0], View_IndexArg(args, 1), nullptr);
}

bool IsKeyframe(ZqObjectBase* obj) { return obj->m_kind == OBJECT_KIND_KEYFRAME; }

} // namespace

void KeyframeStore_GiveKeyframes(RValue& result, IKeyframeStore* store, int32_t index)
{
    if (!store) {
        RValue_SetReal(&result, -1.0);
        return;
    }
    View_GiveObjects(result, store->m_pKeyframes, store->m_count, index, kViewIndexMessage);
}

void KeyframeStore_WriteKeyframes(IKeyframeStore* store, const RValue* value, int32_t index,
                                  const char* missingStoreMessage)
{
    if (index != ARRAY_INDEX_NONE)
        RuntimeError("Can't currently set an individual element of the keyframes property");
    if (!store)
        RuntimeError("%s", missingStoreMessage);
    if (RValue_Kind(value) != VALUE_ARRAY || !value->pArray || !value->pArray->m_elements)
        return;
    const RefDynamicArrayOfRValue* array = value->pArray;
    std::vector<CKeyframeBase*> keyframes;
    for (int32_t i = 0; i < array->m_length; ++i) {
        const RValue* entry = &array->m_elements[i];
        if (RValue_Kind(entry) != VALUE_OBJECT || !entry->pObj || !IsKeyframe(entry->pObj))
            RuntimeError("Invalid value found in keyframe array passed to keyframes property");
        keyframes.push_back(static_cast<CKeyframeBase*>(entry->pObj));
    }
    store->ReplaceKeyframes(keyframes.data(), int32_t(keyframes.size()));
}

void Keyframe_BuildScriptView(CKeyframeBase* keyframe)
{
    Sequence_InitNativeClass(keyframe, &g_pKeyframePrototype, "SequenceKeyframe", "SequenceKeyframePrototype",
                             kKeyframeMembers, int(std::size(kKeyframeMembers)));
}

void KeyframeStore_BuildScriptView(IKeyframeStore* store)
{
    RValue value;
    value.pObj = store;
    value.flags = 0;
    value.kind = VALUE_OBJECT;
    Struct_InitPrototype(&value);
    store->m_class = "SequenceKeyframeStore";
    if (!g_pStoreKeyframesAccessor) {
        g_pStoreKeyframesAccessor = CreatePropertyObject(nullptr, GetStoreKeyframes, SetStoreKeyframes);
        GCContainerAdd(g_pStoreKeyframesAccessor);
        Sequence_RememberShared(&g_pStoreKeyframesAccessor);
    }
    SetVarObject(store, "keyframes", g_pStoreKeyframesAccessor, 0);
}
