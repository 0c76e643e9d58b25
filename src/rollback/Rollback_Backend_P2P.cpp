/*
 * Runs a peer-to-peer session with one endpoint per player, plus spectators, over a single UDP
 * socket. Local input goes into _sync and out to the endpoints in use; remote input arrives as
 * link events during Poll and goes into _sync as well. Poll then works out the last frame
 * confirmed for the connected players, passes it to _sync and the spectators, and may advise the
 * game to wait. _local_connect_status, shared with the endpoints, holds each player's last frame
 * and whether that player is gone. In a relay session the endpoints are built only once the server
 * has assigned a player slot.
 */
#include "rollback/Rollback_Backend_P2P.h"

#include "rollback/Rollback_Address.h"
#include "rollback/Rollback_Events.h"
#include "rollback/Rollback_Log.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include <arpa/inet.h>

namespace {

// The library's largest frame: no player has confirmed anything beyond it.
constexpr int NO_FRAME_MAXIMUM = 0x0EFFFFFF;
// The fewest frames between two TimeSync events: after advice at frame 500, the next can come only
// once the frame count passes 740.
constexpr int RECOMMENDATION_INTERVAL = 240;

} // namespace

Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, const char* gameName, uint16_t localPort,
                                   int num_players, int inputSize, int extraA, int extraB)
    : _callbacks(listener), _input_size(inputSize)
{
    ROLLBACK_ASSERT(num_players <= UDP_MSG_MAX_PLAYERS);
    _udp.Attach(localPort, &_poll, this);
    MakeEndpoints(num_players);
}

Peer2PeerBackend::Peer2PeerBackend(SessionListener* listener, int inputSize, uint32_t relayValue,
                                   const char* relayHost, uint16_t relayPort, uint32_t joinA, uint32_t joinB)
    : _callbacks(listener), _input_size(inputSize), _relay_value(relayValue)
{
    // No players until the server answers; the frame count and saved frames work meanwhile.
    MakeEndpoints(0);
    _udp.Attach(0, &_poll, this);
    // A host that cannot be resolved does not stop construction; the session carries on with
    // address 0.
    if (!ParseAddress(relayHost, &_server_ip)) {
        RollbackLog("Failed to parse relay address %s\n", relayHost != nullptr ? relayHost : "");
        _server_ip = 0;
    }
    // The port is kept in network byte order from here on, so DelayedStart has to convert it back
    // for JoinPlayer, which converts it again.
    _server_port = htons(relayPort);
    _udp.SetRelayServer(_server_ip, _server_port);
    _relay = std::make_unique<UdpRelayProtocol>(&_udp, relayValue, _server_ip, _server_port, joinA, joinB);
    // Once registered, the relay protocol is driven by _poll.Pump(), which Poll calls even before
    // the server has answered.
    _poll.Register(_relay.get());
}

Peer2PeerBackend::~Peer2PeerBackend() = default;

// Runs once in a direct session and twice in a relay session: first with no players, then from
// DelayedStart with the real count. Each run configures _sync anew and replaces the endpoint
// array, so whatever was attached to the old endpoints is gone.
void Peer2PeerBackend::MakeEndpoints(int numPlayers)
{
    _num_players = numPlayers;
    Sync::Config config;
    config.listener = _callbacks;
    config.num_prediction_frames = 8;
    config.num_players = numPlayers;
    config.input_size = _input_size;
    _sync.Configure(config);
    // With no players there is no array at all. The loops over endpoints are bounded by
    // _num_players, so they never touch the null pointer.
    _endpoints.reset(numPlayers > 0 ? new UdpProtocol[static_cast<size_t>(numPlayers)] : nullptr);
    for (uint32_t& word : _local_connect_status)
        word = CONNECT_STATUS_FRESH;
}

void Peer2PeerBackend::DelayedStart(int numPlayers, int localPlayer)
{
    RollbackLog("Delayed Init num_players: %u, local_player: %u.\n", numPlayers, localPlayer);
    // The relay protocol refuses an answer outside these before it becomes an event.
    const int num_players = numPlayers;
    ROLLBACK_ASSERT(num_players > 0);
    ROLLBACK_ASSERT(num_players <= UDP_MSG_MAX_PLAYERS);
    _local_player_handle = localPlayer;
    MakeEndpoints(numPlayers);
    // Every slot, the local one included, is joined as a remote player at the server's address,
    // since all peers are reached through the relay.
    for (int i = 0; i < numPlayers; ++i) {
        RollbackPlayer player;
        player.kind = RollbackPlayer::Remote;
        player.playerNumber = i + 1;
        player.address = _server_ip;
        player.port = ntohs(_server_port);
        int handle = 0;
        JoinPlayer(player, handle);
    }
    // The local slot was attached along with the rest in the loop above. It is detached again
    // because that player's input comes through PushLocalInput and not over a link.
    _endpoints[static_cast<size_t>(localPlayer)].Detach();
    RaiseEvent(_callbacks, RollbackEvent::RelayPlayerAssigned, localPlayer, numPlayers);
}

int Peer2PeerBackend::Poll()
{
    // Until the server answers there are no endpoints to serve, so only the socket is pumped. The
    // answer itself is picked up by PollRelayEvents below.
    if (_relay != nullptr && _relay->JoinState() != UdpRelayProtocol::Answered) {
        _poll.Pump();
        return ROLLBACK_OK;
    }
    // FinishFrame calls Poll, and it also runs for re-simulated frames. Returning here keeps a
    // rollback in progress from handling network events or starting another rollback inside
    // itself.
    if (_sync.InRollback())
        return ROLLBACK_OK;
    _poll.Pump();
    // Relay events come first because kConnected replaces the endpoint array that PollLinkEvents
    // walks.
    PollRelayEvents();
    PollLinkEvents();
    // No frame is confirmed during synchronization. Even if CheckInitialSync starts the session
    // now, the work below waits for the next Poll.
    if (_synchronizing) {
        CheckInitialSync();
        return ROLLBACK_OK;
    }
    _sync.CheckSimulation();
    const int currentFrame = _sync.FrameCount();
    for (int i = 0; i < _num_players; ++i)
        _endpoints[static_cast<size_t>(i)].UpdateAdvantage(currentFrame);

    // With at most two players there is no third party whose view of a queue could differ, so the
    // shorter check is enough.
    const int total_min_confirmed = _num_players <= 2 ? PollTwoPlayers() : PollNPlayers();
    RollbackLog("last confirmed frame in p2p backend is %d.\n", total_min_confirmed);
    // A negative result means that some connected player has not delivered any input yet, so there
    // is nothing to confirm.
    if (total_min_confirmed >= 0) {
        ROLLBACK_ASSERT(total_min_confirmed != INT_MAX);
        if (_num_spectators > 0)
            PushToSpectators(total_min_confirmed);
        RollbackLog("setting confirmed frame in sync to %d.\n", total_min_confirmed);
        _sync.SetConfirmedFrame(total_min_confirmed);
    }

    // The longest wait advised by any endpoint wins. The interval restarts only when advice is
    // given, so a result of zero is tried again at the next Poll.
    if (currentFrame > _next_recommended_sleep) {
        int interval = 0;
        for (int i = 0; i < _num_players; ++i)
            interval = std::max(interval, _endpoints[static_cast<size_t>(i)].AdviseWait());
        if (interval > 0) {
            _frames_waited += interval;
            RaiseEvent(_callbacks, RollbackEvent::TimeSync, interval);
            _next_recommended_sleep = currentFrame + RECOMMENDATION_INTERVAL;
        }
    }
    return ROLLBACK_OK;
}

void Peer2PeerBackend::PushToSpectators(int confirmed)
{
    // Nothing is confirmed while every player is gone; there is nothing to send then.
    if (confirmed >= NO_FRAME_MAXIMUM)
        return;
    const int size = _input_size * _num_players;
    // Catches up on every newly confirmed frame in order: with 10 next and 12 confirmed, frames
    // 10, 11 and 12 go out and 13 is next.
    while (_next_spectator_frame <= confirmed) {
        RollbackLog("pushing frame %d to spectators.\n", _next_spectator_frame);
        GameInput input(nullptr, size);
        input.generation = -1;
        input.frame = _next_spectator_frame;
        _sync.ReadConfirmedInputs(input.bits, size, _next_spectator_frame);
        for (int i = 0; i < _num_spectators; ++i)
            _spectators[i].SendFrameInput(input);
        ++_next_spectator_frame;
    }
}

void Peer2PeerBackend::PollRelayEvents()
{
    if (_relay == nullptr)
        return;
    UdpRelayProtocol::Event event;
    while (_relay->NextRelayEvent(event)) {
        switch (event.type) {
        case UdpRelayProtocol::Event::kConnected: DelayedStart(event.room_size, event.player_index); break;
        case UdpRelayProtocol::Event::kConnectionRejected:
            RaiseEvent(_callbacks, RollbackEvent::RelayConnectionRejected);
            break;
        case UdpRelayProtocol::Event::kGameFull: RaiseEvent(_callbacks, RollbackEvent::RelayGameFull); break;
        case UdpRelayProtocol::Event::kStartGame:
            // A start message that arrives when the session already runs is ignored, so it cannot
            // cut off players in mid-game.
            if (_synchronizing) {
                DisconnectPeersNotInMask(static_cast<uint32_t>(event.mask));
                CheckInitialSync();
            }
            break;
        case UdpRelayProtocol::Event::kNotSupportedProtocolVersion: {
            RollbackEvent info;
            info.code = RollbackEvent::RelayProtocolNotSupported;
            info.u.notSupported.reason = event.reason;
            std::memcpy(info.u.notSupported.text, event.text, sizeof info.u.notSupported.text);
            // The text is copied as raw bytes, so the last one is forced to zero to end the string
            // whatever arrived.
            info.u.notSupported.text[sizeof info.u.notSupported.text - 1] = '\0';
            if (_callbacks != nullptr)
                _callbacks->OnEvent(&info);
            break;
        }
        }
    }
}

void Peer2PeerBackend::PollLinkEvents()
{
    UdpProtocol::Event event;
    for (int i = 0; i < _num_players; ++i)
        while (_endpoints[static_cast<size_t>(i)].NextLinkEvent(event))
            OnPeerLinkEvent(event, i);
    for (int i = 0; i < _num_spectators; ++i)
        while (_spectators[i].NextLinkEvent(event))
            OnSpectatorLinkEvent(event, i);
}

// Returns the lowest last frame among the connected players: 20 and 17 confirm frame 17. If both
// are gone the result stays at NO_FRAME_MAXIMUM, which PushToSpectators recognizes.
int Peer2PeerBackend::PollTwoPlayers()
{
    int total_min_confirmed = NO_FRAME_MAXIMUM;
    for (int i = 0; i < _num_players; ++i) {
        bool queue_connected = true;
        UdpProtocol& endpoint = _endpoints[static_cast<size_t>(i)];
        if (endpoint.IsRunning()) {
            int ignore = 0;
            // Endpoint i is asked about its own queue i: a peer that reports itself as
            // disconnected is dropped below. An endpoint that is not running has no say and counts
            // as connected.
            queue_connected = endpoint.PeerStatus(i, &ignore);
        }
        if (!Disconnected(i))
            total_min_confirmed = std::min(LastFrame(i), total_min_confirmed);
        RollbackLog("  local endp: connected = %d, last_received = %d, total_min_confirmed = %d.\n", !Disconnected(i),
                    LastFrame(i), total_min_confirmed);
        if (!queue_connected && !Disconnected(i)) {
            RollbackLog("disconnecting i %d by remote request.\n", i);
            DisconnectPlayerQueue(i, total_min_confirmed);
        }
        RollbackLog("  total_min_confirmed = %d.\n", total_min_confirmed);
    }
    return total_min_confirmed;
}

// For each queue, takes the lowest frame that this side and all running peers have received from
// that player. The total is the minimum over the queues that everyone still sees as connected,
// because a frame is final only when nobody lacks an input for it.
int Peer2PeerBackend::PollNPlayers()
{
    int total_min_confirmed = NO_FRAME_MAXIMUM;
    for (int queue = 0; queue < _num_players; ++queue) {
        bool queue_connected = true;
        int queue_min_confirmed = NO_FRAME_MAXIMUM;
        RollbackLog("considering queue %d.\n", queue);
        for (int i = 0; i < _num_players; ++i) {
            UdpProtocol& endpoint = _endpoints[static_cast<size_t>(i)];
            if (!endpoint.IsRunning()) {
                RollbackLog("  endpoint %d: ignoring... not running.\n", i);
                continue;
            }
            int last_received = 0;
            const bool connected = endpoint.PeerStatus(queue, &last_received);
            queue_connected = queue_connected && connected;
            queue_min_confirmed = std::min(last_received, queue_min_confirmed);
            RollbackLog("  endpoint %d: connected = %d, last_received = %d, queue_min_confirmed = %d.\n", i, connected,
                        last_received, queue_min_confirmed);
        }
        // Once the player is disconnected here, the local last frame no longer limits the result;
        // only the peers' reports do.
        if (!Disconnected(queue))
            queue_min_confirmed = std::min(LastFrame(queue), queue_min_confirmed);
        RollbackLog("  local endp: connected = %d, last_received = %d, queue_min_confirmed = %d.\n",
                    !Disconnected(queue), LastFrame(queue), queue_min_confirmed);
        if (queue_connected) {
            total_min_confirmed = std::min(queue_min_confirmed, total_min_confirmed);
        } else if (!Disconnected(queue) || LastFrame(queue) > queue_min_confirmed) {
            RollbackLog("disconnecting queue %d by remote request.\n", queue);
            DisconnectPlayerQueue(queue, queue_min_confirmed);
        }
        RollbackLog("  total_min_confirmed = %d.\n", total_min_confirmed);
    }
    return total_min_confirmed;
}

int Peer2PeerBackend::JoinPlayer(RollbackPlayer& player, int& handle)
{
    if (player.kind == RollbackPlayer::Spectator) {
        if (_num_spectators == ROLLBACK_MAX_SPECTATORS)
            return ROLLBACK_TOO_MANY_SPECTATORS;
        // Spectators can join only before the session runs, because they are sent the frames from
        // the first one on.
        if (!_synchronizing)
            return ROLLBACK_SESSION_RUNNING;
        // A spectator's frames carry every player's input in one record.
        if (_input_size * _num_players > GAMEINPUT_MAX_BYTES * GAMEINPUT_MAX_PLAYERS)
            return ROLLBACK_UNSUPPORTED;
        // The handle argument is left untouched for a spectator; its events carry
        // ROLLBACK_SPECTATOR_HANDLE_BASE plus this index.
        const int index = _num_spectators++;
        UdpProtocol& spectator = _spectators[index];
        spectator.Attach(&_udp, &_poll, ROLLBACK_SPECTATOR_HANDLE_BASE + index, player.address, htons(player.port),
                         _local_connect_status, _relay_value, _input_size * _num_players);
        spectator.SetLinkTimeout(_disconnect_timeout);
        spectator.SetLinkWarning(_disconnect_notify_start);
        spectator.StartSync();
        return ROLLBACK_OK;
    }
    if (player.playerNumber < 1 || player.playerNumber > _num_players)
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    // Player numbers count from 1 and handles from 0, so player 2 gets handle 1.
    handle = player.playerNumber - 1;
    if (player.kind == RollbackPlayer::Remote) {
        // A remote player puts the session into its synchronizing state, which holds back local
        // input and ReadInputs until CheckInitialSync clears it.
        _synchronizing = true;
        UdpProtocol& endpoint = _endpoints[static_cast<size_t>(handle)];
        endpoint.Attach(&_udp, &_poll, handle, player.address, htons(player.port), _local_connect_status, _relay_value,
                        _input_size);
        endpoint.SetLinkTimeout(_disconnect_timeout);
        endpoint.SetLinkWarning(_disconnect_notify_start);
        endpoint.StartSync();
    } else {
        // No endpoint is attached for a local player; an endpoint not in use is how DropPlayer
        // recognizes one.
        _local_player_handle = handle;
    }
    return ROLLBACK_OK;
}

int Peer2PeerBackend::PushLocalInput(int handle, const uint8_t* bytes, int size)
{
    // Frames being re-simulated replay inputs already recorded, so new local input is refused
    // meanwhile.
    if (_sync.InRollback())
        return ROLLBACK_IN_ROLLBACK;
    if (_synchronizing)
        return ROLLBACK_NOT_SYNCHRONIZED;
    if (!ValidHandle(handle))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (size != _input_size)
        return ROLLBACK_INPUT_REFUSED;
    GameInput input(bytes, size);
    if (!_sync.PushLocalInput(handle, input))
        return ROLLBACK_INPUT_REFUSED;
    // The frame is looked at after the push, and a NullFrame means there is nothing to announce or
    // send.
    if (input.frame != GameInput::NullFrame) {
        RollbackLog("setting local connect status for local queue %d to %d.\n", handle, input.frame);
        // The status is updated before the sends because the endpoints were attached with this
        // same array.
        _local_connect_status[handle] = ConnectStatus_Make(Disconnected(handle), input.frame);
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[static_cast<size_t>(i)].IsInUse())
                _endpoints[static_cast<size_t>(i)].SendFrameInput(input);
    }
    return ROLLBACK_OK;
}

int Peer2PeerBackend::ReadInputs(uint8_t* out, int size, int& disconnectFlags)
{
    // Unlike PushLocalInput, this does not refuse during a rollback: re-simulated frames read
    // their inputs through here too.
    if (_synchronizing)
        return ROLLBACK_NOT_SYNCHRONIZED;
    if (size < _num_players * _input_size)
        return ROLLBACK_INPUT_REFUSED;
    disconnectFlags = _sync.ReadAllInputs(out, size);
    return ROLLBACK_OK;
}

int Peer2PeerBackend::FinishFrame()
{
    RollbackLog("End of frame (%d)...\n", _sync.FrameCount());
    _sync.NextFrame();
    Poll();
    return ROLLBACK_OK;
}

int Peer2PeerBackend::DropPlayer(int handle)
{
    if (!ValidHandle(handle))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    if (Disconnected(handle))
        return ROLLBACK_ALREADY_DISCONNECTED;
    if (_endpoints[static_cast<size_t>(handle)].IsInUse()) {
        RollbackLog("Disconnecting queue %d at frame %d by user request.\n", handle, LastFrame(handle));
        DisconnectPlayerQueue(handle, LastFrame(handle));
    } else {
        // Dropping the local player means leaving everybody: each remote link in use is closed at
        // the current frame.
        const int currentFrame = _sync.FrameCount();
        RollbackLog("Disconnecting local player %d at frame %d by user request.\n", handle, currentFrame);
        for (int i = 0; i < _num_players; ++i)
            if (_endpoints[static_cast<size_t>(i)].IsInUse())
                DisconnectPlayerQueue(i, currentFrame);
    }
    return ROLLBACK_OK;
}

// Closes the link, marks the player as gone after frame syncto, and corrects frames already
// simulated with that player's predicted input.
void Peer2PeerBackend::DisconnectPlayerQueue(int queue, int syncto)
{
    const int framecount = _sync.FrameCount();
    _endpoints[static_cast<size_t>(queue)].Shutdown();
    RollbackLog("Changing queue %d local connect status for last frame from %d to %d on disconnect request (current: "
                "%d).\n",
                queue, LastFrame(queue), syncto, framecount);
    _local_connect_status[queue] = ConnectStatus_Make(true, syncto);
    // With syncto 95 and the frame count at 100, the simulation is redone from 95. A syncto of -1
    // means that no input ever arrived, and one at the current frame leaves nothing to redo.
    if (syncto >= 0 && syncto < framecount) {
        RollbackLog("adjusting simulation to account for the fact that %d disconnected @ %d.\n", queue, syncto);
        _sync.AdjustSimulation(syncto);
        RollbackLog("finished adjusting simulation.\n");
    }
    RaiseEvent(_callbacks, RollbackEvent::DisconnectedFromPeer, queue);
    // The session may have been waiting for just this player, so the check is repeated now.
    CheckInitialSync();
}

void Peer2PeerBackend::DisconnectPeersNotInMask(uint32_t mask)
{
    // The mask comes from the server: one that would cut off a peer whose input is already in
    // play is refused whole.
    for (int i = 0; i < _num_players; ++i) {
        // Bit i stands for player i, and a last frame of -1 means no input yet. The whole mask is
        // tested before the second loop changes anything, so a refusal leaves every link as it
        // was.
        if ((mask & (1u << i)) == 0 && LastFrame(i) != -1) {
            RollbackLog("Ignoring start-game mask %u: queue %d has already sent input.\n", mask, i);
            return;
        }
    }
    for (int i = 0; i < _num_players; ++i) {
        if ((mask & (1u << i)) != 0)
            continue;
        RollbackLog("Disconnecting endpoint: %u.\n", i);
        // Nobody cut off here has input in play, so no re-simulation is needed. Unlike
        // DisconnectPlayerQueue, this raises no DisconnectedFromPeer event.
        _endpoints[static_cast<size_t>(i)].Shutdown();
        _local_connect_status[i] = ConnectStatus_Make(true, LastFrame(i));
    }
}

void Peer2PeerBackend::CheckInitialSync()
{
    // A relay session that the server turned away has no players: it never runs.
    if (!_synchronizing || _num_players == 0)
        return;
    for (int i = 0; i < _num_players; ++i) {
        const UdpProtocol& endpoint = _endpoints[static_cast<size_t>(i)];
        // Slots not in use, such as the local player's, and disconnected players do not hold up
        // the start.
        if (endpoint.IsInUse() && !endpoint.IsSynchronized() && !Disconnected(i))
            return;
    }
    for (int i = 0; i < _num_spectators; ++i)
        if (_spectators[i].IsInUse() && !_spectators[i].IsSynchronized())
            return;
    // The listener is asked last. A refusal leaves _synchronizing set, so Poll asks again next
    // time.
    if (_callbacks != nullptr && !_callbacks->PlayersReady())
        return;
    // The event goes out while _synchronizing is still set, so a handler that pushes local input
    // at once is answered with ROLLBACK_NOT_SYNCHRONIZED.
    RaiseEvent(_callbacks, RollbackEvent::Running);
    _synchronizing = false;
}

// Translates the link events that players and spectators share. Input and Disconnected fall to the
// default because the two callers treat them differently.
void Peer2PeerBackend::OnLinkEvent(const UdpProtocol::Event& event, int player)
{
    switch (event.type) {
    case UdpProtocol::Event::Connected: RaiseEvent(_callbacks, RollbackEvent::ConnectedToPeer, player); break;
    case UdpProtocol::Event::Synchronizing:
        RaiseEvent(_callbacks, RollbackEvent::SynchronizingWithPeer, player, event.synchronizing.count,
                   event.synchronizing.total);
        break;
    case UdpProtocol::Event::Synchronized:
        RaiseEvent(_callbacks, RollbackEvent::SynchronizedWithPeer, player);
        CheckInitialSync();
        break;
    case UdpProtocol::Event::NetworkInterrupted:
        RaiseEvent(_callbacks, RollbackEvent::ConnectionInterrupted, player, event.disconnect_timeout);
        break;
    case UdpProtocol::Event::NetworkResumed: RaiseEvent(_callbacks, RollbackEvent::ConnectionResumed, player); break;
    default: break;
    }
}

void Peer2PeerBackend::OnPeerLinkEvent(const UdpProtocol::Event& event, int queue)
{
    OnLinkEvent(event, queue);
    if (event.type == UdpProtocol::Event::Input) {
        // Input still queued from a player who was dropped must not reopen that player's status.
        if (Disconnected(queue))
            return;
        const int current_remote_frame = LastFrame(queue);
        const int new_remote_frame = event.input.frame;
        const bool newGeneration = event.input.generation != _remote_generation[queue];
        // Within a generation, frames must follow on without a gap: after frame 41 only 42 is
        // taken, while 41 and 43 are dropped. The first input of a queue and the first of a new
        // generation may carry any frame.
        if (!newGeneration && !(current_remote_frame == -1 || new_remote_frame == (current_remote_frame + 1))) {
            RollbackLog("dropping input (%d, %d) from queue %d: expected frame %d.\n", event.input.generation,
                        new_remote_frame, queue, current_remote_frame + 1);
            return;
        }
        _remote_generation[queue] = event.input.generation;
        GameInput input = event.input;
        _sync.PushRemoteInput(queue, input);
        RollbackLog("setting remote connect status for queue %d to %d\n", queue, new_remote_frame);
        _local_connect_status[queue] = ConnectStatus_Make(false, new_remote_frame);
    } else if (event.type == UdpProtocol::Event::Disconnected) {
        // DropPlayer closes the queue at its last received frame. If it is closed already, the
        // call changes nothing.
        DropPlayer(queue);
    }
}

void Peer2PeerBackend::OnSpectatorLinkEvent(const UdpProtocol::Event& event, int index)
{
    OnLinkEvent(event, ROLLBACK_SPECTATOR_HANDLE_BASE + index);
    // A spectator contributes no input, so its loss needs no change to the simulation, only a
    // shutdown and an event.
    if (event.type == UdpProtocol::Event::Disconnected) {
        _spectators[index].Shutdown();
        RaiseEvent(_callbacks, RollbackEvent::DisconnectedFromPeer, ROLLBACK_SPECTATOR_HANDLE_BASE + index);
    }
}

int Peer2PeerBackend::QueryLinkStats(RollbackLinkStats& out, int handle)
{
    if (!ValidHandle(handle))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    out = RollbackLinkStats();
    _endpoints[static_cast<size_t>(handle)].QueryLinkStats(out);
    return ROLLBACK_OK;
}

int Peer2PeerBackend::SetInputDelay(int handle, int frames)
{
    if (!ValidHandle(handle))
        return ROLLBACK_PLAYER_OUT_OF_RANGE;
    _sync.SetDelay(handle, frames);
    return ROLLBACK_OK;
}

// Visits players first and then spectators, skipping slots not in use. SampleSessionStats relies
// on two passes visiting the same endpoints, one to count and one to fill.
template <typename Visit>
void Peer2PeerBackend::EachEndpointInUse(Visit visit)
{
    for (int i = 0; i < _num_players; ++i)
        if (_endpoints[static_cast<size_t>(i)].IsInUse())
            visit(_endpoints[static_cast<size_t>(i)]);
    for (int i = 0; i < _num_spectators; ++i)
        if (_spectators[i].IsInUse())
            visit(_spectators[i]);
}

int Peer2PeerBackend::SetLinkTimeout(int ms)
{
    // The value is also stored so that endpoints attached later by JoinPlayer receive it.
    _disconnect_timeout = ms;
    EachEndpointInUse([ms](UdpProtocol& endpoint) { endpoint.SetLinkTimeout(ms); });
    return ROLLBACK_OK;
}

int Peer2PeerBackend::SetLinkWarning(int ms)
{
    _disconnect_notify_start = ms;
    EachEndpointInUse([ms](UdpProtocol& endpoint) { endpoint.SetLinkWarning(ms); });
    return ROLLBACK_OK;
}

int Peer2PeerBackend::SyncOnFrame()
{
    std::vector<bool> active(static_cast<size_t>(_num_players));
    for (int i = 0; i < _num_players; ++i)
        active[static_cast<size_t>(i)] = _endpoints[static_cast<size_t>(i)].IsRunning();
    // On failure the endpoints are not told of a new generation, so they carry on with the current
    // one.
    if (!_sync.SyncOnFrame(active))
        return ROLLBACK_SYNC_NOT_POSSIBLE;
    for (int i = 0; i < _num_players; ++i)
        _endpoints[static_cast<size_t>(i)].OnNewGeneration(_sync.Generation());
    return ROLLBACK_OK;
}

int Peer2PeerBackend::StartGame()
{
    // Asking a running session to start is answered as a success and changes nothing.
    if (!_synchronizing)
        return ROLLBACK_OK;
    if (_relay == nullptr)
        return ROLLBACK_UNSUPPORTED;
    uint32_t mask = 0;
    for (int i = 0; i < _num_players; ++i) {
        const UdpProtocol& endpoint = _endpoints[static_cast<size_t>(i)];
        // Includes slots not in use, such as the local player's, and peers whose link has
        // connected. With four players, local player 0 and peers 1 and 3 connected, the mask is 1
        // + 2 + 8 = 11.
        if (!endpoint.IsInUse() || endpoint.ConnectedEventSent())
            mask |= 1u << i;
    }
    DisconnectPeersNotInMask(mask);
    _relay->SendStartGameRequest(mask);
    return ROLLBACK_OK;
}

int Peer2PeerBackend::SetUserToken(const char* token)
{
    return _relay != nullptr ? _relay->SetUserToken(token) : ROLLBACK_UNSUPPORTED;
}

void Peer2PeerBackend::SampleSessionStats(RollbackNetStats& stats)
{
    const uint32_t now = RollbackClock();
    auto& sample = _stats_sample;
    // Rates are refreshed at most every half second; an earlier call leaves stats as it is. The
    // unsigned subtraction stays correct when the clock wraps: 100 minus 4294967196 gives 200.
    if (sample.started && now - sample.time < 500)
        return;
    // The first call has no earlier sample to compare with, so it only records the baseline below.
    if (sample.started) {
        const double seconds = (now - sample.time) / 1000.0;
        // For example, 64000 bytes in half a second are 500 kbits, or 1000 per second.
        stats.kbitsSentPerSecond = static_cast<int32_t>((_udp.bytes_sent - sample.bytes_sent) * 8.0 / 1024.0 / seconds);
        stats.kbitsReceivedPerSecond =
            static_cast<int32_t>((_udp.bytes_received - sample.bytes_received) * 8.0 / 1024.0 / seconds);
        stats.packetsSentPerSecond = static_cast<int32_t>((_udp.packets_sent - sample.packets_sent) / seconds);
        stats.packetsReceivedPerSecond =
            static_cast<int32_t>((_udp.packets_received - sample.packets_received) / seconds);
        stats.framesPerSecond = static_cast<int32_t>((_sync.FrameCount() - sample.frame) / seconds);
        stats.framesResimulated = _sync.FramesResimulated();
        stats.localInputDelay = _local_player_handle >= 0 && _local_player_handle < _num_players
                                    ? _sync.Delay(_local_player_handle)
                                    : 0;
        stats.framesWaited = _frames_waited;
        int count = 0;
        EachEndpointInUse([&count](UdpProtocol&) { ++count; });
        // The array from the previous sample is released here, so on entry stats.peers must be
        // null or an array allocated with new[].
        delete[] stats.peers;
        stats.peers = count > 0 ? new RollbackPeerStats[static_cast<size_t>(count)] : nullptr;
        stats.peerCount = count;
        int at = 0;
        EachEndpointInUse([&](UdpProtocol& endpoint) {
            stats.peers[at++] = RollbackPeerStats{endpoint.LocalAdvantage(), endpoint.RemoteAdvantage(),
                                                  endpoint.RoundTripTime()};
        });
    }
    sample.started = true;
    sample.time = now;
    sample.bytes_sent = _udp.bytes_sent;
    sample.bytes_received = _udp.bytes_received;
    sample.packets_sent = _udp.packets_sent;
    sample.packets_received = _udp.packets_received;
    sample.frame = _sync.FrameCount();
}

void Peer2PeerBackend::OnDatagram(const sockaddr_in& from, const UdpMsg& msg, int length)
{
    // The first endpoint that claims the datagram handles it, players before spectators. One that
    // nobody claims is dropped silently.
    for (int i = 0; i < _num_players; ++i) {
        if (_endpoints[static_cast<size_t>(i)].Owns(from, msg)) {
            _endpoints[static_cast<size_t>(i)].HandleMessage(msg, length);
            return;
        }
    }
    for (int i = 0; i < _num_spectators; ++i) {
        if (_spectators[i].Owns(from, msg)) {
            _spectators[i].HandleMessage(msg, length);
            return;
        }
    }
}

void Peer2PeerBackend::OnRelayDatagram(const sockaddr_in& from, const UdpRelayMsg& msg, int length)
{
    RollbackLog("Received relay msg: %u, type: %u.\n", msg.message_id, static_cast<unsigned>(msg.type));
    // In a direct session there is no relay protocol, so such a message is logged and ignored.
    if (_relay != nullptr)
        _relay->HandleRelayMessage(msg);
}
