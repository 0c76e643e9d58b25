/*
 * Ties one UDP socket and one poll list to the player endpoints, a fixed array of spectator
 * endpoints and an optional relay link. The session owner drives it through the Backend overrides,
 * while the socket hands in traffic through the two datagram overrides. Poll work is split between
 * relay events, link events and separate paths for two and for more players. The connection status
 * array is shared with the Sync object, so a change to a player's status is visible to both.
 */
#pragma once
// Two to four players over UDP, each machine talking to every other one directly or through a
// relay server, with up to 32 spectators fed the confirmed inputs.
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Sync.h"
#include "rollback/Rollback_Udp.h"
#include "rollback/Rollback_Udp_Protocol.h"
#include "rollback/Rollback_Udp_Relay_Protocol.h"

#include <memory>

// Also the size of the _spectators array, so raising it enlarges each backend object by that many
// complete endpoints.
constexpr int ROLLBACK_MAX_SPECTATORS = 32;

class Peer2PeerBackend : public Backend, public Udp::Callbacks
{
public:
    // Direct: peers are added with JoinPlayer.
    Peer2PeerBackend(SessionListener* listener, const char* gameName, uint16_t localPort, int numPlayers,
                     int inputSize, int extraA, int extraB);
    // Through a relay server, which assigns the players (relayPort in host byte order).
    Peer2PeerBackend(SessionListener* listener, int inputSize, uint32_t relayValue, const char* relayHost,
                     uint16_t relayPort, uint32_t joinA, uint32_t joinB);
    ~Peer2PeerBackend() override;

    int Poll() override;
    int JoinPlayer(RollbackPlayer& player, int& handle) override;
    int PushLocalInput(int handle, const uint8_t* bytes, int size) override;
    int ReadInputs(uint8_t* out, int size, int& disconnectFlags) override;
    int FinishFrame() override;
    int DropPlayer(int handle) override;
    int QueryLinkStats(RollbackLinkStats& out, int handle) override;
    int SetInputDelay(int handle, int frames) override;
    int SetLinkTimeout(int ms) override;
    int SetLinkWarning(int ms) override;
    int SyncOnFrame() override;
    int StartGame() override;
    int SetUserToken(const char* token) override;
    int32_t ConfirmedFrame() override { return _sync.ConfirmedFrame(); }
    void SampleSessionStats(RollbackNetStats& stats) override;
    // The link event handlers are virtual, so a derived backend can replace them. The second
    // argument of each names a different thing: a player, a queue or a spectator index.
    virtual void OnLinkEvent(const UdpProtocol::Event& event, int player);
    virtual void OnPeerLinkEvent(const UdpProtocol::Event& event, int queue);
    virtual void OnSpectatorLinkEvent(const UdpProtocol::Event& event, int index);

    // Game messages and relay messages have different layouts, so the socket delivers them through
    // separate callbacks.
    void OnDatagram(const sockaddr_in& from, const UdpMsg& msg, int length) override;
    void OnRelayDatagram(const sockaddr_in& from, const UdpRelayMsg& msg, int length) override;

    uint16_t LocalPort() const { return _udp.Port(); }

private:
    void MakeEndpoints(int numPlayers);
    void DelayedStart(int numPlayers, int localPlayer);
    void PollRelayEvents();
    void PollLinkEvents();
    int PollTwoPlayers();
    int PollNPlayers();
    void PushToSpectators(int confirmed);
    void DisconnectPlayerQueue(int queue, int syncto);
    void DisconnectPeersNotInMask(uint32_t mask);
    void CheckInitialSync();
    // Player endpoints first, then spectators.
    template <typename Visit>
    void EachEndpointInUse(Visit visit);
    // With two players, handles 0 and 1 pass and 2 fails. While _num_players is still 0 no handle
    // passes.
    bool ValidHandle(int handle) const { return handle >= 0 && handle < _num_players; }
    bool Disconnected(int queue) const { return ConnectStatus_Disconnected(_local_connect_status[queue]); }
    int LastFrame(int queue) const { return ConnectStatus_LastFrame(_local_connect_status[queue]); }

    SessionListener* _callbacks;
    // Members are destroyed in reverse order of declaration, so the relay and the endpoints go
    // before the socket, and the socket before this poll list. Keep that order when adding
    // members.
    PollList _poll;
    Udp _udp;
    // One packed word per player, holding both the disconnected flag and the last frame. Read it
    // through the ConnectStatus helpers, not as a plain frame number. _sync is constructed on this
    // array and so sees changes made here.
    uint32_t _local_connect_status[UDP_MSG_MAX_PLAYERS];
    Sync _sync{_local_connect_status};
    std::unique_ptr<UdpProtocol[]> _endpoints;
    UdpProtocol _spectators[ROLLBACK_MAX_SPECTATORS];
    std::unique_ptr<UdpRelayProtocol> _relay;
    bool _synchronizing = true;
    int _num_players = 0;
    int _num_spectators = 0;
    int _input_size;
    int _next_spectator_frame = 0;
    // Milliseconds, as is the warning threshold below it. The defaults leave 4250 ms between the
    // warning at 750 and the timeout at 5000.
    int _disconnect_timeout = 5000;
    int _disconnect_notify_start = 750;
    uint32_t _relay_value = 0;
    uint32_t _server_ip = 0;
    // The relay constructor takes its port in host byte order, so it has to be converted before it
    // is kept or compared here. Port 7000 (0x1B58) reads as 0x581B on a little-endian machine.
    uint16_t _server_port = 0; // network byte order
    int _next_recommended_sleep = 0;
    int _frames_waited = 0;
    // The initial -1 fails ValidHandle, so it cannot be mistaken for player 0.
    int _local_player_handle = -1;
    // The generation of the last input taken from each peer: a new generation restarts its frames.
    int _remote_generation[UDP_MSG_MAX_PLAYERS] = {-1, -1, -1, -1};

    struct
    {
        bool started = false;
        uint32_t time = 0;
        uint32_t bytes_sent = 0;
        uint32_t bytes_received = 0;
        uint32_t packets_sent = 0;
        uint32_t packets_received = 0;
        int frame = 0;
    } _stats_sample;
};
