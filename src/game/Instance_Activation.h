#pragma once
// The cached lists of the current room's active and deactivated instances, the region tests
// that the region built-ins run over them, and activation by target.

#include <cstdint>
#include <vector>

class CInstance;

struct ActivationRegion
{
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
    bool inside = false;
};
extern ActivationRegion g_ActivationRegion;

// Called on each instance a collector puts in its list.
using InstanceListTest = void (*)(CInstance* inst);

// Without a test the cached list is returned as it is unless it is stale; with one it is always
// rebuilt, the test running on each instance as it is added. The list stays valid until the
// next request.
const std::vector<CInstance*>& CollectActiveInstances(InstanceListTest test = nullptr);
const std::vector<CInstance*>& CollectDeactivatedInstances(InstanceListTest test = nullptr);

// The region tests, reading g_ActivationRegion.
void DeactivateIfInRegion(CInstance* inst);
void ActivateIfInRegion(CInstance* inst);

void ActivateInstances(CInstance* self, CInstance* other, int32_t target);
