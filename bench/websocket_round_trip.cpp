// The time a 4-byte WebSocket message takes from a peer through a game and back, with the real
// runner as the WebSocket client and as the WebSocket server. The builder makes a game that
// echoes every message from its networking event; this program is the peer (the server the game
// connects to, or the client of the game's server). Before each message it waits a random part of
// a frame, so that the messages meet the game's frames at every phase. Counters: the median and
// the 90th percentile in milliseconds (run the Release build).
#include "GameDataBuilder.h"
#include "GameDataJson.h"

#include "net/Network_Server.h"
#include "net/WebSocket_Frame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// An upper bound: RoundTrips stops at the first failed send or read, so fewer times can come back.
constexpr int kRoundTrips = 300;

// std::to_string gives six decimals, so 6 becomes "push.d 6.000000". The conversion to a variable
// follows because the calls here take variables.
std::string Number(double value)
{
    return "    push.d " + std::to_string(value) + "\n    conv.d.v\n";
}

// Leaves one value on the VM stack. Arguments are pushed last to first, so the key goes before the
// map; GameCode keeps the same order.
std::string Entry(const char* key)
{
    return std::string("    push.s \"") + key +
           "\"\n    conv.s.v\n    pushb.v builtin.async_load\n    call.i ds_map_find_value, 2\n";
}

// The game: the client connects to the peer, or the server waits for it; every message is sent
// back where it came from, and a 1-byte message ends the game.
std::string GameCode(bool gameIsClient, int port)
{
    // Read each call's pushes backwards: the connect call gets the socket, the URL and 0, since
    // the real port stands in the URL. The server call gets 6, the port and 4.
    std::string create = ".code create\n";
    if (gameIsClient)
        create += Number(6) + "    call.i network_create_socket, 1\n    pop.v.v global.sock\n" + Number(0) +
                  "    push.s \"ws://127.0.0.1:" + std::to_string(port) +
                  "/\"\n    conv.s.v\n    push.v global.sock\n    call.i network_connect_raw_async, 3\n    popz.v\n";
    else
        create += Number(4) + Number(port) + Number(6) + "    call.i network_create_server_raw, 3\n    popz.v\n";
    // Both tests branch when false: an event whose type is not 3 goes to done, and a size other
    // than 1 goes to echo. There the pushes make network_send_raw(id, buffer, size, 1), so the
    // reply has the length of the message.
    return create + ".code net\n" + Entry("type") + "    pushi.e 3\n    conv.i.v\n    set.v.v ==\n    bf done\n" +
           Entry("size") + "    pushi.e 1\n    conv.i.v\n    set.v.v ==\n    bf echo\n" + Number(0) +
           "    call.i game_end, 1\n    popz.v\n    b done\necho:\n" + Number(1) + Entry("size") + Entry("buffer") +
           Entry("id") + "    call.i network_send_raw, 4\n    popz.v\ndone:\n";
}

pid_t StartRunner(bool gameIsClient, int port, const std::filesystem::path& folder)
{
    tools::GameDataBuilder game;
    game.AddAssembly(GameCode(gameIsClient, port));
    // The events' code names must match the .code labels in GameCode. Speed 60 sets the frame
    // length that the random wait in RoundTrips is built on.
    tools::LoadGameDescription(game, R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 7, "subtype": 68, "code": "net"}]}],
        "rooms": [{"name": "r", "speed": 60, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })");
    const std::string path = (folder / "game.win").string();
    game.WriteFile(path);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0)
            _exit(127);
        // Set in the child before execl, so the runner inherits these while the benchmark's own
        // environment stays unchanged.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(RUNNER_EXE_PATH, RUNNER_EXE_PATH, "-game", path.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it copied from the benchmark.
        _exit(127);
    }
    return pid;
}

// recv may deliver only part of what was asked, hence the loop. A closed connection or an error
// gives false; a count of 0 succeeds without touching the socket, which ReadFrame needs for short
// headers and empty payloads.
bool ReadExactly(int fd, uint8_t* bytes, size_t count)
{
    while (count > 0) {
        const ssize_t n = recv(fd, bytes, count, 0);
        if (n <= 0)
            return false;
        bytes += n;
        count -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* bytes, size_t count)
{
    const auto* at = static_cast<const uint8_t*>(bytes);
    while (count > 0) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
        // SIGPIPE would end the whole benchmark.
        const ssize_t n = send(fd, at, count, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += n;
        count -= size_t(n);
    }
    return true;
}

// The payload of the next whole frame (small frames only).
bool ReadFrame(int fd, std::vector<uint8_t>* payload)
{
    // The longest header: 2 fixed bytes, 8 of extended length and 4 of mask.
    uint8_t bytes[14];
    if (!ReadExactly(fd, bytes, 2))
        return false;
    // Works out the rest of the header from the second byte, so that no payload byte is read with
    // it. An unmasked 4-byte echo has 0x04 there and needs 0 more; a masked one has 0x84 and needs
    // 4.
    const size_t extra = ((bytes[1] & 0x7F) == 126 ? 2 : (bytes[1] & 0x7F) == 127 ? 8 : 0) + ((bytes[1] & 0x80) ? 4 : 0);
    if (!ReadExactly(fd, bytes + 2, extra))
        return false;
    WsFrameHeader header;
    WsFrame_ParseHeader(bytes, 2 + extra, &header);
    payload->resize(size_t(header.payloadLength));
    if (!ReadExactly(fd, payload->data(), payload->size()))
        return false;
    if (header.masked)
        WsFrame_Mask(payload->data(), payload->size(), header.mask);
    return true;
}

// The caller picks masked by role: the protocol requires a client's frames to be masked and a
// server's not to be.
bool WriteFrame(int fd, const uint8_t* data, size_t length, bool masked)
{
    const uint8_t mask[4] = {1, 2, 3, 4};
    size_t size = 0;
    // With no destination this call only yields the size, which the second call needs as its
    // buffer: 6 bytes for an unmasked 4-byte message, 10 for a masked one.
    WsFrame_WriteFrame(nullptr, &size, eWsOpcode_Binary, true, data, length, masked ? mask : nullptr);
    std::vector<uint8_t> frame(size);
    WsFrame_WriteFrame(frame.data(), &size, eWsOpcode_Binary, true, data, length, masked ? mask : nullptr);
    return WriteAll(fd, frame.data(), size);
}

// Reads one byte at a time so that nothing after the blank line is taken from the socket; those
// bytes already belong to frames. If the connection ends early, the partial head is returned and
// the caller has to judge it.
std::string ReadHead(int fd)
{
    std::string head;
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(fd, &c, 1, 0) == 1)
        head += c;
    return head;
}

sockaddr_in Loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// The peer's end of an open WebSocket connection with the game, or -1.
int OpenAsServer(int listener)
{
    // On Linux the receive timeout also bounds accept, so a runner that does not connect within 10
    // seconds gives -1 rather than a hang.
    timeval wait{10, 0};
    setsockopt(listener, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0)
        return -1;
    const std::string request = ReadHead(fd);
    std::string key;
    // A non-null result means the request was refused; null means that key is filled in for the
    // reply.
    if (WsUpgrade_Parse(request.c_str(), request.size(), &key) != nullptr) {
        close(fd);
        return -1;
    }
    const std::string reply = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                              "Sec-WebSocket-Accept: " +
                              WsUpgrade_AcceptValue(key) + "\r\n\r\n";
    WriteAll(fd, reply.data(), reply.size());
    return fd;
}

int OpenAsClient(int port)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The runner needs time to load and open its server, so early connects are refused. Each try
    // uses a new socket and pauses 50 ms after a failure.
    while (std::chrono::steady_clock::now() < end) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(port);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            const std::string request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: "
                                        "Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                                        "Sec-WebSocket-Version: 13\r\n\r\n";
            WriteAll(fd, request.data(), request.size());
            // rfind with position 0 tests only whether the head starts with this text.
            if (ReadHead(fd).rfind("HTTP/1.1 101", 0) == 0)
                return fd;
        }
        close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// Round-trip times in milliseconds; empty when the game could not be reached.
std::vector<double> RoundTrips(bool gameIsClient)
{
    // The process id keeps benchmarks running at the same time out of each other's folders.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_websocket_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int listener = -1, port = 0;
    if (gameIsClient) {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        // Listening begins before the runner starts, so the game's connect can queue even if
        // accept has not been called yet.
        listen(listener, 1);
        // Binding to port 0 lets the kernel choose, so the real port is known only from here.
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    } else {
        // A free port: the kernel's choice for a socket closed at once.
        const int probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        socklen_t size = sizeof address;
        bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        // Has to come before StartRunner, because the game binds this same port.
        close(probe);
    }
    const pid_t runner = StartRunner(gameIsClient, port, folder);
    const int fd = gameIsClient ? OpenAsServer(listener) : OpenAsClient(port);
    std::vector<double> times;
    if (fd >= 0) {
        const int on = 1;
        // Without this, Nagle's algorithm could hold a small frame back and add its delay to the
        // measured time.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // The fixed seed repeats the same waits on each run with the same standard library.
        std::mt19937 random(7);
        // In microseconds: one frame at 60 per second is 1000000 / 60, about 16667. Change it
        // together with the room speed.
        std::uniform_int_distribution<int> phase(0, 16667);
        const uint8_t message[4] = {'p', 'i', 'n', 'g'};
        std::vector<uint8_t> echo;
        for (int i = 0; i < kRoundTrips; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(phase(random)));
            // Taken after the sleep, so the random wait is not counted.
            const auto start = std::chrono::steady_clock::now();
            if (!WriteFrame(fd, message, sizeof message, !gameIsClient) || !ReadFrame(fd, &echo))
                break;
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        const uint8_t end = 0;
        // One byte long, so it takes the game_end branch in GameCode; the measured messages must
        // therefore never have that length.
        WriteFrame(fd, &end, 1, !gameIsClient);
        close(fd);
    }
    if (listener >= 0)
        close(listener);
    int status = 0;
    // With WNOHANG, 0 means the runner is still going. It gets 2 seconds to end by itself, then is
    // killed, and the last waitpid blocks until it is reaped. A game that was never reached got no
    // end message and normally ends this way.
    if (waitpid(runner, &status, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::seconds(2));
        if (waitpid(runner, &status, WNOHANG) == 0) {
            kill(runner, SIGKILL);
            waitpid(runner, &status, 0);
        }
    }
    // Done after the runner is gone, since the folder is its working directory and holds its game
    // file.
    std::filesystem::remove_all(folder);
    return times;
}

// Sorts its own copy, so the caller's order stays. Of 300 times, 0.5 picks index 150 and 0.9 index
// 270; the clamp keeps a fraction of 1 inside the array. No times give -1, which no real time can
// be.
double Percentile(std::vector<double> times, double fraction)
{
    if (times.empty())
        return -1;
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, size_t(fraction * double(times.size())))];
}

void RoundTrip(benchmark::State& state, bool gameIsClient)
{
    std::vector<double> times;
    // Each pass replaces times, so the counters describe the last one; the registrations below ask
    // for a single iteration.
    for (auto _ : state)
        times = RoundTrips(gameIsClient);
    state.counters["median_ms"] = Percentile(times, 0.5);
    state.counters["p90_ms"] = Percentile(times, 0.9);
    // Below kRoundTrips when the exchange broke off early, and 0 when no connection was made.
    state.counters["round_trips"] = double(times.size());
}

void BM_WebSocketRoundTrip_GameAsServer(benchmark::State& state)
{
    RoundTrip(state, false);
}
// The benchmark's own time covers runner start-up and shutdown too, so the latency is in the
// counters. Real time is used because this process mostly sleeps or waits on the socket, which CPU
// time would not show.
BENCHMARK(BM_WebSocketRoundTrip_GameAsServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_WebSocketRoundTrip_GameAsClient(benchmark::State& state)
{
    RoundTrip(state, true);
}
BENCHMARK(BM_WebSocketRoundTrip_GameAsClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
