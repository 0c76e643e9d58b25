/*
 * Replays a hosted game from the inputs its host sends. Poll pumps the socket, whose datagrams go
 * to the host endpoint, then turns that endpoint's events into session events and stored inputs.
 * Inputs wait in a ring indexed by frame number until ReadInputs takes them strictly in order.
 * Reading is refused until the host link has synchronized.
 */
#include "rollback/Rollback_Backend_Spectator.h"

#include "rollback/Rollback_Address.h"
#include "rollback/Rollback_Events.h"
#include "rollback/Rollback_Log.h"

#include <cstring>

#include <arpa/inet.h>

SpectatorBackend::SpectatorBackend(SessionListener* listener, const char* name, int numPlayers, int inputSize,
                                   uint16_t localPort, const char* hostAddress, uint16_t hostPort)
    : _callbacks(listener), _num_players(numPlayers), _input_size(inputSize)
{
    _udp.Attach(localPort, &_poll, this);
    uint32_t address = 0;
    if (!ParseAddress(hostAddress, &address))
        RollbackLog("Failed to parse host address %s\n", hostAddress != nullptr ? hostAddress : "");
    // One input from the host carries the bytes of all players side by side, so its size is the
    // product: two players with 4 bytes each make 8 bytes per frame.
    _host.Attach(&_udp, &_poll, 0, address, htons(hostPort), nullptr, 0, inputSize * numPlayers);
    _host.StartSync();
}

int SpectatorBackend::Poll()
{
    _poll.Pump();
    PollUdpProtocolEvents();
    return ROLLBACK_OK;
}

int SpectatorBackend::ReadInputs(uint8_t* out, int size, int& disconnectFlags)
{
    if (_synchronizing)
        return ROLLBACK_NOT_SYNCHRONIZED;
    // The slot's own frame number tells what it holds. When frame 3 is wanted, slot 3 holding an
    // older frame means the input has not arrived, while frame 67 there means the ring has wrapped
    // and frame 3 is lost.
    const GameInput& input = _inputs[_next_input_to_send % SPECTATOR_FRAME_BUFFER_SIZE];
    if (input.frame < _next_input_to_send)
        return ROLLBACK_INPUT_REFUSED;
    if (input.frame > _next_input_to_send)
        return ROLLBACK_FRAME_OVERWRITTEN;
    const int needed = _input_size * _num_players;
    if (size < needed)
        return ROLLBACK_INPUT_REFUSED;
    std::memcpy(out, input.bits, static_cast<size_t>(needed));
    disconnectFlags = 0;
    // Advances only on success, so after a refusal the next call asks for the same frame again.
    ++_next_input_to_send;
    return ROLLBACK_OK;
}

int SpectatorBackend::FinishFrame()
{
    // ReadInputs has already moved the counter on, so the frame just played is one less.
    RollbackLog("End of frame (%d)...\n", _next_input_to_send - 1);
    Poll();
    PollUdpProtocolEvents();
    return ROLLBACK_OK;
}

void SpectatorBackend::PollUdpProtocolEvents()
{
    UdpProtocol::Event event;
    while (_host.NextLinkEvent(event))
        OnUdpProtocolEvent(event);
}

void SpectatorBackend::OnUdpProtocolEvent(const UdpProtocol::Event& event)
{
    switch (event.type) {
    case UdpProtocol::Event::Connected: RaiseEvent(_callbacks, RollbackEvent::ConnectedToPeer, 0); break;
    case UdpProtocol::Event::Synchronizing:
        RaiseEvent(_callbacks, RollbackEvent::SynchronizingWithPeer, 0, event.synchronizing.count,
                   event.synchronizing.total);
        break;
    case UdpProtocol::Event::Synchronized:
        // The guard lets Running go out only once, even if the link reports Synchronized again.
        // The flag is cleared after the events, so a ReadInputs call from inside those handlers is
        // still refused.
        if (_synchronizing) {
            RaiseEvent(_callbacks, RollbackEvent::SynchronizedWithPeer, 0);
            RaiseEvent(_callbacks, RollbackEvent::Running);
            _synchronizing = false;
        }
        break;
    case UdpProtocol::Event::Input:
        // The acknowledgement goes out when the input is taken from the event queue, not when the
        // game reads it. Storing does not check whether the slot's old input was read; ReadInputs
        // detects that from the frame number.
        _host.UpdateAdvantage(event.input.frame);
        _host.SendAck();
        _inputs[event.input.frame % SPECTATOR_FRAME_BUFFER_SIZE] = event.input;
        break;
    case UdpProtocol::Event::Disconnected: RaiseEvent(_callbacks, RollbackEvent::DisconnectedFromPeer, 0); break;
    case UdpProtocol::Event::NetworkInterrupted:
        RaiseEvent(_callbacks, RollbackEvent::ConnectionInterrupted, 0, event.disconnect_timeout);
        break;
    case UdpProtocol::Event::NetworkResumed: RaiseEvent(_callbacks, RollbackEvent::ConnectionResumed, 0); break;
    default: break;
    }
}

void SpectatorBackend::OnDatagram(const sockaddr_in& from, const UdpMsg& msg, int length)
{
    // Datagrams that the host endpoint does not recognise as its own are dropped here.
    if (_host.Owns(from, msg))
        _host.HandleMessage(msg, length);
}
