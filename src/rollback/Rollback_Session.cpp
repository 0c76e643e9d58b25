/*
 * Owns at most one backend and forwards the game's calls to it. An Open call drops the old
 * backend, checks its sizes, then builds the kind of backend it stands for. After a refused size
 * there is no backend, and the forwarding calls answer ROLLBACK_NO_BACKEND, or -1 for the
 * confirmed frame, until another Open succeeds. The nothrow allocations give a null pointer when
 * memory runs out, which those calls treat the same way.
 */
#include "rollback/Rollback_Session.h"

#include "rollback/Rollback_Backend_P2P.h"
#include "rollback/Rollback_Backend_Single.h"
#include "rollback/Rollback_Backend_Spectator.h"
#include "rollback/Rollback_Backend_SyncTest.h"
#include "rollback/Rollback_Game_Input.h"
#include "rollback/Rollback_Sync.h"

#include <new>

namespace {

// What the backends are built for: the callers' values are checked here, once, so that a bad
// value is a refusal and never a broken invariant inside a backend.
bool PlayersFit(int numPlayers)
{
    return numPlayers >= 1 && numPlayers <= ROLLBACK_MAX_PLAYERS;
}

// The size is in bytes for one player; zero is refused.
bool InputFits(int inputSize)
{
    return inputSize >= 1 && inputSize <= GAMEINPUT_MAX_BYTES;
}

} // namespace

RollbackSession::~RollbackSession()
{
    delete m_backend;
}

// Deleting null does nothing, so this also works when there is no backend. A new backend is
// constructed as the argument, before this body runs; that is why the Open methods call
// Replace(nullptr) first, or the old and the new one would exist side by side.
void RollbackSession::Replace(Backend* backend)
{
    delete m_backend;
    m_backend = backend;
}

int RollbackSession::OpenGame(SessionListener* listener, const char* gameName, int numPlayers, int inputSize,
                              int localPort, int extraA, int extraB)
{
    // Comes before the checks, so a refused call ends the previous game too.
    Replace(nullptr);
    if (!PlayersFit(numPlayers))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (!InputFits(inputSize))
        return ROLLBACK_INPUT_REFUSED;
    // A game of one has no peers, so the name, the port and the extra values are not passed on.
    if (numPlayers == 1)
        Replace(new (std::nothrow) SinglePlayerBackend(listener, inputSize));
    else
        Replace(new (std::nothrow) Peer2PeerBackend(listener, gameName, static_cast<uint16_t>(localPort), numPlayers,
                                                    inputSize, extraA, extraB));
    return ROLLBACK_OK;
}

// Unlike OpenGame, one player gets the same backend here as several.
int RollbackSession::OpenSyncTest(SessionListener* listener, const char* gameName, int numPlayers, int inputSize)
{
    Replace(nullptr);
    if (!PlayersFit(numPlayers))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (!InputFits(inputSize))
        return ROLLBACK_INPUT_REFUSED;
    Replace(new (std::nothrow) SyncTestBackend(listener, gameName, numPlayers, inputSize));
    return ROLLBACK_OK;
}

int RollbackSession::OpenRelayGame(SessionListener* listener, const char* name, int inputSize, uint32_t relayValue,
                                   const char* relayHost, int relayPort, uint32_t joinA, uint32_t joinB,
                                   const char* userToken)
{
    Replace(nullptr);
    if (!InputFits(inputSize))
        return ROLLBACK_INPUT_REFUSED;
    Replace(new (std::nothrow) Peer2PeerBackend(listener, inputSize, relayValue, relayHost,
                                                static_cast<uint16_t>(relayPort), joinA, joinB));
    // The token's result becomes the result of the whole call; the backend stays in place whatever
    // it is.
    return m_backend != nullptr ? m_backend->SetUserToken(userToken) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::OpenSpectator(SessionListener* listener, const char* name, int numPlayers, int inputSize,
                                   int localPort, const char* hostAddress, int hostPort)
{
    Replace(nullptr);
    if (!PlayersFit(numPlayers))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    // The combined input of all players has its own limit. Both factors were bounded by the checks
    // before it, which keeps the product small.
    if (!InputFits(inputSize) || numPlayers * inputSize > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS)
        return ROLLBACK_INPUT_REFUSED;
    Replace(new (std::nothrow) SpectatorBackend(listener, name, numPlayers, inputSize,
                                                static_cast<uint16_t>(localPort), hostAddress,
                                                static_cast<uint16_t>(hostPort)));
    return ROLLBACK_OK;
}

void RollbackSession::Close()
{
    Replace(nullptr);
}

// Does what Close does, but tells the caller whether there was something to delete.
int RollbackSession::Discard()
{
    if (m_backend == nullptr)
        return ROLLBACK_NO_BACKEND;
    Replace(nullptr);
    return ROLLBACK_OK;
}

int RollbackSession::Poll()
{
    if (m_backend == nullptr)
        return ROLLBACK_NO_BACKEND;
    // The statistics are sampled after the poll, whatever its result, so they include what this
    // poll changed. Replacing the backend does not reset m_stats; NetStats keeps the last sample
    // until the next poll with a backend.
    const int result = m_backend->Poll();
    m_backend->SampleSessionStats(m_stats);
    return result;
}

int RollbackSession::JoinPlayer(RollbackPlayer& player, int& handle)
{
    return m_backend != nullptr ? m_backend->JoinPlayer(player, handle) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::PushLocalInput(int handle, const uint8_t* bytes, int size)
{
    return m_backend != nullptr ? m_backend->PushLocalInput(handle, bytes, size) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::ReadInputs(uint8_t* out, int size, int& disconnectFlags)
{
    return m_backend != nullptr ? m_backend->ReadInputs(out, size, disconnectFlags) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::FinishFrame()
{
    return m_backend != nullptr ? m_backend->FinishFrame() : ROLLBACK_NO_BACKEND;
}

int RollbackSession::DropPlayer(int handle)
{
    return m_backend != nullptr ? m_backend->DropPlayer(handle) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::QueryLinkStats(int handle, RollbackLinkStats& out)
{
    // The backend takes these two arguments in the opposite order.
    return m_backend != nullptr ? m_backend->QueryLinkStats(out, handle) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::SetInputDelay(int handle, int frames)
{
    return m_backend != nullptr ? m_backend->SetInputDelay(handle, frames) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::SetLinkTimeout(int ms)
{
    return m_backend != nullptr ? m_backend->SetLinkTimeout(ms) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::SetLinkWarning(int ms)
{
    return m_backend != nullptr ? m_backend->SetLinkWarning(ms) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::SetRandomInput(int on)
{
    return m_backend != nullptr ? m_backend->SetRandomInput(on) : ROLLBACK_NO_BACKEND;
}

int RollbackSession::SyncOnFrame()
{
    return m_backend != nullptr ? m_backend->SyncOnFrame() : ROLLBACK_NO_BACKEND;
}

int RollbackSession::StartGame()
{
    return m_backend != nullptr ? m_backend->StartGame() : ROLLBACK_NO_BACKEND;
}

int32_t RollbackSession::ConfirmedFrame()
{
    // The result is a frame number, so a missing backend gives -1 and not a status code that could
    // pass for a frame.
    return m_backend != nullptr ? m_backend->ConfirmedFrame() : -1;
}
