#pragma once
// The interfaces between a rollback session, the backend that does its work and the game.
#include "rollback/Rollback_Types.h"

#include <cstdint>

// Implemented by the game: the library saves, loads and re-simulates frames through it.
class SessionListener
{
public:
    // The state of the current frame, in a buffer the listener allocated, and an auxiliary buffer
    // and integer that the library keeps with the frame without reading them.
    virtual bool SaveState(uint8_t** buffer, int* length, uint8_t** aux, int* auxValue) = 0;
    virtual bool LoadState(const uint8_t* buffer, int length, uint8_t* aux, int auxValue) = 0;
    virtual bool LogState(const char* fileName, const uint8_t* buffer, int length) = 0;
    virtual bool CompareStates(const uint8_t* first, int firstLength, const uint8_t* second, int secondLength) = 0;
    // Releases a buffer that SaveState produced (state and auxiliary alike).
    virtual void FreeState(void* buffer) = 0;
    // Simulates exactly one frame through ReadInputs and FinishFrame; false stops a re-simulation.
    virtual bool StepFrame() = 0;
    virtual void OnEvent(const RollbackEvent* event) = 0;
    // Asked before the peer-to-peer backend reports that the session runs.
    virtual bool PlayersReady() = 0;
    virtual ~SessionListener() = default;
};

// The work of a session; an operation that does not apply to a backend answers 5.
class Backend
{
public:
    virtual ~Backend() = default;
    virtual int Poll() { return ROLLBACK_OK; }
    virtual int JoinPlayer(RollbackPlayer& player, int& handle) = 0;
    virtual int PushLocalInput(int handle, const uint8_t* bytes, int size) = 0;
    // The inputs of all players for the current frame, input-size bytes each; bit i of the flags
    // is set when player i is disconnected (its bytes are then zero).
    virtual int ReadInputs(uint8_t* out, int size, int& disconnectFlags) = 0;
    virtual int FinishFrame() { return ROLLBACK_OK; }
    virtual int DropPlayer(int handle) { return ROLLBACK_OK; }
    virtual int QueryLinkStats(RollbackLinkStats& out, int handle) { return ROLLBACK_OK; }
    virtual int SetInputDelay(int handle, int frames) { return ROLLBACK_UNSUPPORTED; }
    virtual int SetLinkTimeout(int ms) { return ROLLBACK_UNSUPPORTED; }
    virtual int SetLinkWarning(int ms) { return ROLLBACK_UNSUPPORTED; }
    virtual int SetRandomInput(int on) { return ROLLBACK_UNSUPPORTED; }
    virtual int SyncOnFrame() { return ROLLBACK_UNSUPPORTED; }
    virtual int StartGame() { return ROLLBACK_UNSUPPORTED; }
    virtual int SetUserToken(const char* token) { return ROLLBACK_UNSUPPORTED; }
    virtual int32_t ConfirmedFrame() { return -1; }
    virtual void SampleSessionStats(RollbackNetStats& stats) {}
};
