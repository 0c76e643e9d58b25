#pragma once
// The session the engine holds: one backend at a time, and the statistics its Poll refreshes.
#include "rollback/Rollback_Backend.h"

#include <cstdint>

class RollbackSession
{
public:
    RollbackSession() = default;
    RollbackSession(const RollbackSession&) = delete;
    RollbackSession& operator=(const RollbackSession&) = delete;
    ~RollbackSession();

    // Each start deletes a backend the session still has before making its own.
    int OpenGame(SessionListener* listener, const char* gameName, int numPlayers, int inputSize, int localPort,
                 int extraA, int extraB);
    int OpenSyncTest(SessionListener* listener, const char* gameName, int numPlayers, int inputSize);
    int OpenRelayGame(SessionListener* listener, const char* name, int inputSize, uint32_t relayValue,
                      const char* relayHost, int relayPort, uint32_t joinA, uint32_t joinB, const char* userToken);
    int OpenSpectator(SessionListener* listener, const char* name, int numPlayers, int inputSize, int localPort,
                      const char* hostAddress, int hostPort);

    // Deletes the backend before the owner deletes the session. The pointer is cleared as well,
    // so that nothing can reach the deleted backend in between.
    void Close();
    // Deletes the backend and forgets it; 1 when there was none.
    int Discard();

    int Poll();
    int JoinPlayer(RollbackPlayer& player, int& handle);
    int PushLocalInput(int handle, const uint8_t* bytes, int size);
    int ReadInputs(uint8_t* out, int size, int& disconnectFlags);
    int FinishFrame();
    int DropPlayer(int handle);
    int QueryLinkStats(int handle, RollbackLinkStats& out);
    int SetInputDelay(int handle, int frames);
    int SetLinkTimeout(int ms);
    int SetLinkWarning(int ms);
    int SetRandomInput(int on);
    int SyncOnFrame();
    int StartGame();
    int32_t ConfirmedFrame();

    Backend* GetBackend() const { return m_backend; }
    const RollbackNetStats& NetStats() const { return m_stats; }

private:
    void Replace(Backend* backend);

    Backend* m_backend = nullptr;
    RollbackNetStats m_stats;
};
