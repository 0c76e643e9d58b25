// The real runner plays a game with a framed TCP server and a client of its own: the handshake,
// a packet, raw bytes and the client's going reach the game as networking events.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "Free_Port.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Field(const std::string& key, const std::string& global)
{
    return PushAsyncEntry(key) + "    pop.v.v global." + global + "\n";
}

// Runs body when global.name equals value.
std::string When(const std::string& name, int value, const std::string& body, const std::string& label)
{
    return "    push.v global." + name + "\n    pushi.e " + std::to_string(value) + "\n    conv.i.v\n    set.v.v ==\n"
           "    bf " + label + "\n" + body + label + ":\n";
}

} // namespace

TEST(NetworkRun, AFramedServerAndItsClientExchangeEventsInAGame)
{
    const std::string port = std::to_string(FreePort());
    const std::string code =
        ".code create\n" + CallKeep("network_create_server", {"0", port, "4"}, "server") +
        CallKeep("network_create_socket", {"0"}, "client") +
        CallDrop("network_connect_async", {"g:client", "s:127.0.0.1", port}) +
        CallKeep("buffer_create", {"100", "0", "1"}, "buf") + ".code net\n" + Field("type", "t") +
        Field("socket", "s") + Field("size", "n") +
        When("t", 1, CallShow("string", {"s:connect"}) + CallShow("string", {"g:s"}), "not_connect") +
        When("t", 4, CallDrop("network_send_packet", {"g:client", "g:buf", "100"}), "not_result") +
        When("t", 3, CallShow("string", {"s:data"}) + CallShow("string", {"g:n"}), "not_data") +
        When("n", 100, CallDrop("network_send_raw", {"g:client", "g:buf", "5"}), "not_100") +
        When("n", 5, CallDrop("network_destroy", {"g:client"}), "not_5") +
        When("t", 2, CallShow("string", {"s:disconnect"}) + CallShow("string", {"g:s"}) + CallDrop("game_end", {}),
             "not_gone");
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 200},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"},
                                             {"type": 7, "subtype": 68, "code": "net"}]}],
        "rooms": [{"name": "r", "speed": 200, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    // The server is slot 0 and the client slot 1, so the accepted socket is slot 2.
    ExpectLinesInOrder(result.err, {"connect", "2", "data", "100", "data", "5", "disconnect", "2"});
}
