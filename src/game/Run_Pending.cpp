/*
 * Holds the instances awaiting an object, activation or depth change as raw pointers, each list
 * free of duplicates while additions go through PendingList_Add. An instance must pass through
 * Run_ForgetInstance before it is deleted, or a later pass over a list would follow a dangling
 * pointer.
 */
#include "game/Run_Pending.h"


#include <algorithm>
#include <cstdint>

std::vector<CInstance*> g_ObjectChangeList;
std::vector<CInstance*> g_ActivationChangeList;
std::vector<CInstance*> g_DepthChangeList;
int32_t g_DeadInstanceCount = 0;
int32_t g_DeferredDestroyCount = 0;
bool g_ActiveInstancesStale = false;
bool g_DeactivatedInstancesStale = false;

void PendingList_Add(std::vector<CInstance*>& list, CInstance* inst)
{
    if (std::find(list.begin(), list.end(), inst) == list.end())
        list.push_back(inst);
}

void PendingList_Remove(std::vector<CInstance*>& list, CInstance* inst)
{
    list.erase(std::remove(list.begin(), list.end(), inst), list.end());
}

void Run_ForgetInstance(CInstance* inst)
{
    PendingList_Remove(g_ObjectChangeList, inst);
    PendingList_Remove(g_ActivationChangeList, inst);
    PendingList_Remove(g_DepthChangeList, inst);
}

void ObjectChangeList_Clear()
{
    // Swapping with an empty temporary also gives up the vector's storage, which clear() would
    // keep.
    std::vector<CInstance*>().swap(g_ObjectChangeList);
    std::vector<CInstance*>().swap(g_ActivationChangeList);
    std::vector<CInstance*>().swap(g_DepthChangeList);
}
