// The real runner plays a game with a framed server and a client of its own: the handshake,
// packets, raw bytes and the client's going reach the game as networking events.
#include "support/Output_Lines.h"
#include "support/Run_Built_Game.h"
#include "support/Script_Calls.h"
#include "support/TempDir.h"

#include "Free_Port.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Prints the text followed by the global's value, as one line.
std::string ShowLabelled(const std::string& text, const std::string& global)
{
    return "    push.s \"" + text + "\"\n    conv.s.v\n" + CallWith("string", {"g:" + global}) +
           "    add.v.v\n    call.i show_debug_message, 1\n    popz.v\n";
}

std::string AddOne(const std::string& global)
{
    return "    push.v global." + global + "\n    pushi.e 1\n    add.i.v\n    pop.v.v global." + global + "\n";
}

// The lines of the text that begin with the prefix, without it.
std::vector<std::string> LinesAfter(const std::string& text, const std::string& prefix)
{
    std::vector<std::string> found;
    for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size())
        if (at == 0 || text[at - 1] == '\n')
            found.push_back(text.substr(at + prefix.size(), text.find('\n', at) - at - prefix.size()));
    return found;
}

// Plays a game of one instance whose object has the code's create and networking events, and
// the further events given (each entry followed by a comma), at 200 frames a second; it must end
// by itself with exit code 0.
ProcessResult RunNetGame(const std::string& code, const std::string& moreEvents)
{
    const std::string json = R"({
        "header": {"room_order": [0], "game_speed": 200},
        "objects": [{"name": "o", "events": [{"type": 0, "subtype": 0, "code": "create"}, )" + moreEvents + R"(
                                             {"type": 7, "subtype": 68, "code": "net"}]}],
        "rooms": [{"name": "r", "speed": 200, "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })";
    TempDir dir;
    const ProcessResult result = RunBuiltGame(code, json, dir.Path().string());
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    return result;
}

struct EarlySendCase
{
    const char* name;
    int type;
    const char* scheme; // in front of the address the client connects to
    int sentResult;     // what a send of 100 bytes answers once the connection is up
};

class EarlySendRun : public ::testing::TestWithParam<EarlySendCase> {};

} // namespace

// The client sends in every Begin Step from the frame it starts connecting, before the frame's
// socket poll: a send while the connect or the handshake runs would reach the server ahead of
// the handshake reply and end the connection.
TEST_P(EarlySendRun, SendsBeforeTheHandshakeEndsAreRefusedAndLaterOnesArriveWhole)
{
    const EarlySendCase& c = GetParam();
    const std::string port = std::to_string(FreePort());
    const std::string type = std::to_string(c.type);
    const std::string code =
        ".code create\n" + CallKeep("network_create_server", {type, port, "4"}, "server") +
        CallKeep("network_create_socket", {type}, "client") +
        CallDrop("network_connect_async", {"g:client", std::string("s:") + c.scheme + "127.0.0.1", port}) +
        CallKeep("buffer_create", {"100", "0", "1"}, "buf") +
        "    pushi.e 0\n    pop.v.i global.sent\n    pushi.e 0\n    pop.v.i global.got\n"
        "    pushi.e 0\n    pop.v.i global.frames\n"
        ".code begin_step\n" + AddOne("frames") +
        "    push.v global.sent\n    pushi.e 5\n    set.i.v <\n    bf sent_all\n" +
        CallKeep("network_send_packet", {"g:client", "g:buf", "100"}, "r") + ShowLabelled("send:", "r") +
        "    push.v global.r\n    pushi.e 0\n    set.i.v >\n    bf sent_all\n" + AddOne("sent") + "sent_all:\n" +
        When("frames", 2000, CallShow("string", {"s:gave up"}) + CallDrop("game_end", {}), "going") +
        ".code net\n" + Field("type", "t") + Field("id", "id") + Field("size", "n") + Field("succeeded", "ok") +
        When("t", 4, ShowLabelled("connected:", "ok"), "not_result") +
        When("t", 2, CallShow("string", {"s:disconnect"}), "not_gone") +
        "    push.v global.t\n    pushi.e 3\n    set.i.v ==\n    bf not_data\n"
        "    push.v global.id\n    push.v global.client\n    set.v.v ==\n    bf at_server\n" +
        CallShow("string", {"s:reply"}) + CallDrop("game_end", {}) + "    b not_data\nat_server:\n" +
        ShowLabelled("data:", "n") + AddOne("got") +
        When("got", 5, CallDrop("network_send_packet", {"g:id", "g:buf", "100"}), "not_all") + "not_data:\n";
    const ProcessResult result = RunNetGame(code, R"({"type": 3, "subtype": 1, "code": "begin_step"},)");
    // Each send before the connect event was refused, each after it went; the first frames' sends
    // were all before it.
    const std::vector<std::string> sends = LinesAfter(result.err, "send:");
    const size_t connectedAt = result.err.find("connected:1\n");
    ASSERT_NE(connectedAt, std::string::npos) << result.err;
    const std::vector<std::string> early = LinesAfter(result.err.substr(0, connectedAt), "send:");
    ASSERT_GE(early.size(), 2u) << result.err;
    EXPECT_EQ(early, std::vector<std::string>(early.size(), "-1")) << result.err;
    const std::vector<std::string> later(sends.begin() + std::ptrdiff_t(early.size()), sends.end());
    EXPECT_EQ(later, std::vector<std::string>(5, std::to_string(c.sentResult))) << result.err;
    EXPECT_EQ(LinesAfter(result.err, "data:"), std::vector<std::string>(5, "100")) << result.err;
    ExpectLinesInOrder(result.err, {"connected:1", "reply"});
    for (const char* fault : {"login failed", "disconnect", "gave up"})
        EXPECT_EQ(result.err.find(fault), std::string::npos) << fault << "\n" << result.err;
}

INSTANTIATE_TEST_SUITE_P(TcpAndWebSocket, EarlySendRun,
                         ::testing::Values(EarlySendCase{"Tcp", 0, "", 112},
                                           EarlySendCase{"WebSocket", 6, "ws://", 100}),
                         [](const ::testing::TestParamInfo<EarlySendCase>& info) {
                             return std::string(info.param.name);
                         });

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
    const ProcessResult result = RunNetGame(code, "");
    // The server is slot 0 and the client slot 1, so the accepted socket is slot 2.
    ExpectLinesInOrder(result.err, {"connect", "2", "data", "100", "data", "5", "disconnect", "2"});
}
