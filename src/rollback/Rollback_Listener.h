#pragma once
// The runner's side of a rollback session: it saves, loads, reports and compares the game's
// states, re-simulates frames and turns the session's events into rollback events for scripts.
#include "rollback/Rollback_Backend.h"

#include <cstdint>
#include <vector>

class CInstance;

namespace Rollback {

class TQSessionListener : public SessionListener
{
public:
    bool SaveState(uint8_t** buffer, int* length, uint8_t** idList, int* idListLength) override;
    bool LoadState(const uint8_t* buffer, int length, uint8_t* idList, int idListLength) override;
    bool LogState(const char* fileName, const uint8_t* buffer, int length) override;
    bool CompareStates(const uint8_t* first, int firstLength, const uint8_t* second, int secondLength) override;
    void FreeState(void* buffer) override;
    bool StepFrame() override;
    void OnEvent(const RollbackEvent* event) override;
    bool PlayersReady() override;
};

// The one listener every session is opened with.
TQSessionListener* Listener();

} // namespace Rollback

// The managed instances a state holds: live instances of the room with flag 0x200000, in list order.
std::vector<CInstance*> CollectManagedInstances();
