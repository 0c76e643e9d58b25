#pragma once
// The instance section of a saved rollback state: one record per managed instance with its
// built-in fields and its own variables, and the encoding of every value kind inside it.
// Objects and arrays are written in full once and then by reference id, so shared and cyclic
// structures keep their shape; references to saved instances travel as positions in the list
// of saved instances.
#include "rollback/Rollback_Bytes.h"
#include "vm/RValue.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

class CInstance;
class ZqObjectBase;

// Reference markers in front of an object's or array's content.
enum RollbackRefMarker : uint8_t
{
    ROLLBACK_REF_NEW = 0,
    ROLLBACK_REF_SEEN = 1,
    ROLLBACK_REF_SELF = 2,
    ROLLBACK_REF_NULL_ARRAY = 3,
};

class RollbackStateWriter
{
public:
    explicit RollbackStateWriter(const std::vector<CInstance*>& instances);

    void WriteInstanceRecord(RollbackWriteBuffer& out, CInstance* inst);
    void SerializeRValue(RollbackWriteBuffer& out, CInstance* self, const RValue& value, int depth);
    void WriteObject(RollbackWriteBuffer& out, CInstance* self, ZqObjectBase* obj, int depth);
    void WriteVariables(RollbackWriteBuffer& out, CInstance* self, ZqObjectBase* obj, int depth);

private:
    // True when obj was written before (its marker and id are then written).
    bool WriteMarker(RollbackWriteBuffer& out, const void* obj);
    void WriteCurveContent(RollbackWriteBuffer& out, ZqObjectBase* obj);

    std::map<int32_t, int32_t> m_instanceIndex;
    std::unordered_map<const void*, int32_t> m_refIds;
    int32_t m_nextRefId = 0;
    std::vector<std::pair<int32_t, const RValue*>> m_sortScratch;
};

// int32 n, then each instance's record.
bool WriteInstanceSection(RollbackWriteBuffer& out, const std::vector<CInstance*>& instances);

class RollbackStateReader
{
public:
    // The saved id list: its first word is the count n, the n ids follow.
    RollbackStateReader(const int32_t* idList, int32_t words);

    bool ReadInstanceRecord(RollbackReadBuffer& in, CInstance* inst, bool applyObjectIndex);
    bool ReadValue(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out);
    bool ReadObject(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out);
    // Complete: out holds the object; content follows: out holds the new object, whose content
    // and variables come next; failed: the input ended.
    enum class Reference { Complete, ContentFollows, Failed };
    Reference ReadReference(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out,
                            int32_t objectKind);
    bool ReadVariable(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* obj);
    void ResolveInstanceFixups();

private:
    // Where a value being read will be stored, for instance references resolved afterwards.
    struct Place
    {
        ZqObjectBase* holder = nullptr; // owner of the variable, or the array
        int32_t key = -1;               // variable id, or element index
        bool element = false;
    };
    struct Fixup
    {
        Place place;
        int32_t id;
        int32_t objectIndex;
    };
    bool ReadArray(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* container, RValue* out);
    bool ReadVariables(RollbackReadBuffer& in, CInstance* self, ZqObjectBase* obj);
    // The object of a first appearance, with the content that comes before its variables.
    bool CreateObject(RollbackReadBuffer& in, ZqObjectBase* container, int32_t objectKind, RValue* out);

    std::vector<int32_t> m_ids;
    // Reference ids count up from 0 in order of first appearance.
    std::vector<ZqObjectBase*> m_refs;
    void Remember(int32_t id, ZqObjectBase* obj);
    ZqObjectBase* Recall(int32_t id) const;
    std::vector<Fixup> m_fixups;
    Place m_place;
    bool m_detached = false;
    friend bool ReadInstancesDetached(RollbackReadBuffer& in, std::vector<CInstance*>& out);
};

// Reads int32 n and n records into new instances that belong to no room, with their object
// index applied; instance references stay unresolved. The caller releases them
// (ReleaseDetachedInstances).
bool ReadInstancesDetached(RollbackReadBuffer& in, std::vector<CInstance*>& out);
void ReleaseDetachedInstances(std::vector<CInstance*>& instances);
