#pragma once
// Making the running game's managed instances those of a saved frame.
#include "rollback/Rollback_Bytes.h"

#include <cstdint>
#include <vector>

class RollbackStateReader;

// The buffer stands after the frame field; ids is the saved id list (count first).
bool RestoreInstances(RollbackReadBuffer& in, const std::vector<int32_t>& ids);
// Brings back an instance that the live game no longer has, from its record.
void ResurrectInstance(int32_t id, RollbackReadBuffer& in, RollbackStateReader& reader);
