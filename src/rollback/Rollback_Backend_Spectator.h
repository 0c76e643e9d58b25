#pragma once
// Watches a game hosted by a peer-to-peer session: receives the confirmed inputs of all players
// from the host and hands them out frame by frame, never sending inputs of its own.
#include "rollback/Rollback_Backend.h"
#include "rollback/Rollback_Udp.h"
#include "rollback/Rollback_Udp_Protocol.h"

constexpr int SPECTATOR_FRAME_BUFFER_SIZE = 64;

class SpectatorBackend : public Backend, public Udp::Callbacks
{
public:
    // hostPort in host byte order.
    SpectatorBackend(SessionListener* listener, const char* name, int numPlayers, int inputSize, uint16_t localPort,
                     const char* hostAddress, uint16_t hostPort);

    int Poll() override;
    int JoinPlayer(RollbackPlayer& player, int& handle) override { return ROLLBACK_UNSUPPORTED; }
    int PushLocalInput(int handle, const uint8_t* bytes, int size) override { return ROLLBACK_OK; }
    int ReadInputs(uint8_t* out, int size, int& disconnectFlags) override;
    int FinishFrame() override;
    int DropPlayer(int handle) override { return ROLLBACK_UNSUPPORTED; }
    int QueryLinkStats(RollbackLinkStats& out, int handle) override { return ROLLBACK_UNSUPPORTED; }
    int SetInputDelay(int handle, int frames) override { return ROLLBACK_UNSUPPORTED; }
    int SetLinkTimeout(int ms) override { return ROLLBACK_UNSUPPORTED; }
    int SetLinkWarning(int ms) override { return ROLLBACK_UNSUPPORTED; }

    void OnDatagram(const sockaddr_in& from, const UdpMsg& msg, int length) override;
    void OnRelayDatagram(const sockaddr_in& from, const UdpRelayMsg& msg, int length) override {}

    uint16_t LocalPort() const { return _udp.Port(); }

private:
    void PollUdpProtocolEvents();
    void OnUdpProtocolEvent(const UdpProtocol::Event& event);

    SessionListener* _callbacks;
    PollList _poll;
    Udp _udp;
    UdpProtocol _host;
    int _num_players;
    int _input_size;
    bool _synchronizing = true;
    int _next_input_to_send = 0;
    GameInput _inputs[SPECTATOR_FRAME_BUFFER_SIZE];
};
