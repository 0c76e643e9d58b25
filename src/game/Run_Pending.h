#pragma once
// The frame's pending lists: instances whose object, activation or depth changed during the
// current update stage, applied and emptied between stages.

#include <cstdint>
#include <vector>

class CInstance;

extern std::vector<CInstance*> g_ObjectChangeList;
extern std::vector<CInstance*> g_ActivationChangeList;
extern std::vector<CInstance*> g_DepthChangeList;

// Appends unless the instance is listed already.
void PendingList_Add(std::vector<CInstance*>& list, CInstance* inst);
// Removes every entry of the instance, keeping the others in order.
void PendingList_Remove(std::vector<CInstance*>& list, CInstance* inst);
// Takes the instance out of all three lists.
void Run_ForgetInstance(CInstance* inst);

// Destruction bookkeeping.
extern int32_t g_DeadInstanceCount;
// Instances whose destruction a rollback game deferred (INST_DESTROY_DEFERRED).
extern int32_t g_DeferredDestroyCount;
extern bool g_ActiveInstancesStale;
extern bool g_DeactivatedInstancesStale;

void ObjectChangeList_Clear();
