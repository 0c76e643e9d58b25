// The network built-ins' argument checks, the slot table, name resolution and the size of sends.
#include "Net_Fixture.h"

namespace {

class SocketBuiltinTest : public NetTest {};

} // namespace

// Each row names a built-in, its numeric arguments and a part of the error it must raise.
TEST_F(SocketBuiltinTest, BadArgumentsRaiseTheirErrors)
{
    // A live TCP socket, so that the network_send_raw rows name a valid socket and it is their
    // options that are refused.
    const double tcp = Call("network_create_socket", {Num(0)});
    const double buffer = BufferOf("abc");
    struct Case
    {
        const char* name;
        std::vector<double> args;
        // Looked for as a substring, so text around the message does not matter.
        const char* error;
    };
    // The client counts 0 and 1015 lie just outside the range; the server created after the loop
    // shows that 1014 is still taken. For network_send_raw, options 3 is 1 and 2 combined, which
    // exclude each other, while 4 is no known option, and 1 and 2 alone fail because the socket is
    // not a WebSocket.
    const Case cases[] = {
        {"network_create_socket", {2}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {0, 0, 1015}, "Maximum number of clients for server must be less than 1014 on this platform"},
        {"network_create_server", {0, 0, 0}, "Maximum number of clients for server cannot be less than 1"},
        {"network_create_server", {2, 0, 5}, "Error: Bluetooth not yet implemented"},
        {"network_create_server", {7, 0, 5}, "Error: WSS not yet implemented"},
        {"network_send_raw", {tcp, buffer, 3, 3}, "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {"network_send_raw", {tcp, buffer, 3, 4}, "network_send_raw() - Invalid 'options' parameter"},
        {"network_send_raw", {tcp, buffer, 3, 1}, "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
        {"network_send_raw", {tcp, buffer, 3, 2}, "network_send_raw() - Invalid use of network_send_text option with non-WebSocket socket"},
        {"network_send_broadcast", {tcp, 9, 999, 3}, "Illegal Buffer ID"},
        {"network_set_config", {5, 0}, "network_set_config : unknown parameter"},
        {"network_connect", {tcp, 1}, "Illegal argument count"},
        {"network_connect_async", {tcp, 1}, "Illegal argument count"},
        // A free slot, one past the table and a negative one are all refused.
        {"network_connect_raw", {500, 0, 1}, "Illegal socket index"},
        {"network_connect", {1024, 0, 1}, "Illegal socket index"},
        {"network_connect_async", {-1, 0, 1}, "Illegal socket index"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RValue> args;
        for (double value : c.args)
            args.push_back(Num(value));
        const std::string error = CallBuiltin(c.name, std::move(args));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
    // The highest client count that is accepted. The server must really exist, because its handle
    // is then used to show that setting 2 is refused for servers.
    const double server = Call("network_create_server", {Num(1), Num(0), Num(1014)});
    EXPECT_GE(server, 0);
    EXPECT_NE(CallBuiltin("network_set_config", {Num(2), Num(server)}).find("unable to enable reliable UDP on a server"),
              std::string::npos);
}

TEST_F(SocketBuiltinTest, SlotsAreTakenLowestFirstUntilTheTableIsFull)
{
    // Counts on an empty table at the start: the first socket must get slot 0, the next 1, and so
    // on. A wrong slot stops the test, since the steps below destroy slots by number.
    for (int i = 0; i < kSocketSlotCount; ++i)
        ASSERT_EQ(Call("network_create_socket", {Num(0)}), i);
    // Sockets and servers draw on the same table, so both are refused once it is full, each with
    // its own wording.
    EXPECT_NE(CallBuiltin("network_create_socket", {Num(0)}).find("Cannot allocate any more sockets"), std::string::npos);
    EXPECT_NE(CallBuiltin("network_create_server", {Num(0), Num(0), Num(4)}).find("Cannot allocate anymore sockets"),
              std::string::npos);
    // The higher slot is freed first. A table that reused slots in the order they were freed would
    // give 700 before 30.
    Call("network_destroy", {Num(700)});
    Call("network_destroy", {Num(30)});
    EXPECT_EQ(Call("network_create_socket", {Num(0)}), 30);
    EXPECT_EQ(Call("network_create_socket", {Num(0)}), 700);
    RecordingConsole console;
    // Slots run from 0 to 1023, so 1024 is the first invalid one. Destroying it only prints a line
    // and raises no error.
    Call("network_destroy", {Num(1024)});
    EXPECT_EQ(console.text, "FreeSocket: Specified socket 1024 invalid\n");
}

TEST_F(SocketBuiltinTest, NamesResolveToDottedAddresses)
{
    // The .invalid domain is reserved and never resolves, and a failed lookup gives an empty
    // string, not an error.
    const char* cases[][2] = {{"localhost", "127.0.0.1"}, {"127.0.0.9", "127.0.0.9"}, {"no.such.host.invalid", ""}};
    for (const auto& c : cases) {
        RValue result;
        RValue_SetUndefined(&result);
        RValue arg = Text(c[0]);
        // Called directly because the result is a string, which the test must read from the RValue
        // and then free itself.
        Function_Implemented("network_resolve")(result, nullptr, nullptr, 1, &arg);
        EXPECT_STREQ(RValue_StringPtr(&result), c[1]) << c[0];
        // Freed only after the comparison, which reads the string through a pointer into the
        // result.
        RValue_Free(&result);
        RValue_Free(&arg);
    }
}

TEST_F(SocketBuiltinTest, ASendSizeIsCutToTheBufferAndANegativeOneSendsNothing)
{
    PeerProcess peer({"udp_recv"});
    const int port = peer.Number();
    const double udp = Call("network_create_socket", {Num(1)});
    const double buffer = BufferOf(std::string(10, 'q'));
    // Sent before the good datagram, so that anything it let out would reach the peer first and
    // spoil the "LEN 10" expected below.
    EXPECT_EQ(Call("network_send_udp_raw", {Num(udp), Text("127.0.0.1"), Num(port), Num(buffer), Num(-1)}), -1);
    // Asks for 5000 bytes of a 10-byte buffer; the result counts the 10 that were sent.
    EXPECT_EQ(Call("network_send_udp_raw", {Num(udp), Text("127.0.0.1"), Num(port), Num(buffer), Num(5000)}), 10);
    EXPECT_EQ(peer.Line(), "LEN 10");
}

TEST_F(SocketBuiltinTest, FramedDatagramsCarryTheHeaderAndArriveAsTheirPayload)
{
    PeerProcess peer({"udp_recv"});
    const int port = peer.Number();
    const double udp = Call("network_create_socket", {Num(1)});
    // The framed send puts 12 bytes ahead of the payload and counts them in its result: 12 + 5 =
    // 17, the length the peer sees too.
    EXPECT_EQ(Call("network_send_udp", {Num(udp), Text("localhost"), Num(port), Num(BufferOf("hello")), Num(5)}), 17);
    EXPECT_EQ(peer.Line(), "LEN 17");

    // A datagram of 100 bytes from 127.0.0.7 reaches a bound socket with its sender.
    KeepPayloads();
    const int local = FreePort();
    const double bound = Call("network_create_socket_ext", {Num(1), Num(local)});
    ASSERT_GE(bound, 0);
    PeerProcess sender({"udp_send", std::to_string(local), "100", "127.0.0.7"});
    // The sender reports the port it sends from, which the event must repeat.
    const int from = sender.Number();
    ASSERT_TRUE(FramesUntil([] { return !NetEventsOfType(3).empty(); }));
    auto event = NetEventsOfType(3)[0];
    // The id is the game's own receiving socket, while the address and port are the sender's.
    EXPECT_EQ(event["id"], std::to_string(int(bound)));
    EXPECT_EQ(event["ip"], "127.0.0.7");
    EXPECT_EQ(event["port"], std::to_string(from));
    EXPECT_EQ(event["size"], "100");
    EXPECT_EQ(Payloads().at(0), std::string(100, 'u'));
}
