// A raw WebSocket server of the game against Python clients: the upgrade, frames of every length
// form, fragmented messages and pings.
#include "Net_Fixture.h"

namespace {

class WebSocketServerTest : public NetTest {};

} // namespace

TEST_F(WebSocketServerTest, MessagesOfEveryLengthArriveWholeWithTheirType)
{
    // Turned on before any client connects, so that no message's bytes are missed.
    KeepPayloads();
    const int port = FreePort();
    ASSERT_GE(Call("network_create_server_raw", {Num(6), Num(port), Num(4)}), 0);
    PeerProcess peer({"ws_client", std::to_string(port)});
    EXPECT_EQ(peer.Line(Frame), "PONG");
    ASSERT_TRUE(FramesUntil([] { return NetEventsOfType(3).size() >= 5; }));
    // Runs on past the fifth message, so that a surplus event, such as a ping or a lone fragment
    // passed on as data, would break the exact counts below.
    FramesFor(100);
    ASSERT_EQ(NetEventsOfType(1).size(), 1u);
    const auto data = NetEventsOfType(3);
    ASSERT_EQ(data.size(), 5u);
    // 126 and 65536 are the shortest payloads that need the 16-bit and the 64-bit length form;
    // "hello" fits the 7-bit one. "aabbcc" must come as one message.
    const std::vector<std::string> expected{"hello", std::string(126, 'm'), std::string(65536, 'n'), "aabbcc", "after"};
    EXPECT_EQ(Payloads(), expected);
    EXPECT_EQ(data[0].at("message_type"), "2");
    for (size_t i = 1; i < data.size(); ++i)
        EXPECT_EQ(data[i].at("message_type"), "1") << i;
    EXPECT_EQ(data[2].at("size"), "65536");
}

// Checks both sides of each boundary between the length forms, then parses the frame back.
TEST_F(WebSocketServerTest, AServerWritesTheLengthFormThatFits)
{
    struct Case
    {
        size_t length;
        size_t header;
        uint8_t lengthByte;
    };
    for (const Case& c : {Case{125, 2, 125}, Case{126, 4, 126}, Case{65535, 4, 126}, Case{65536, 10, 127}}) {
        const std::string payload(c.length, 'x');
        size_t size = 0;
        // Without a destination the writer only reports the size it needs and returns false; the
        // second call fills a buffer of that size.
        EXPECT_FALSE(WsFrame_Write(nullptr, &size, reinterpret_cast<const uint8_t*>(payload.data()), c.length, true));
        // For example, 126 bytes take a 4-byte header and so 130 in all, while 65536 take 10 and
        // so 65546.
        ASSERT_EQ(size, c.header + c.length);
        std::vector<uint8_t> frame(size);
        ASSERT_TRUE(WsFrame_Write(frame.data(), &size, reinterpret_cast<const uint8_t*>(payload.data()), c.length, true));
        // The final-fragment bit 0x80 together with opcode 1, text.
        EXPECT_EQ(frame[0], 0x81);
        // An exact match also shows that the mask bit, the top bit of this byte, is clear, as it
        // must be in a server's frames.
        EXPECT_EQ(frame[1], c.lengthByte) << c.length;
        WsFrameHeader header;
        ASSERT_EQ(WsFrame_ParseHeader(frame.data(), frame.size(), &header), WsParse::Frame);
        EXPECT_EQ(header.payloadLength, c.length);
    }
}

TEST_F(WebSocketServerTest, AnUpgradeWithoutACapitalisedConnectionHeaderIsDropped)
{
    const int port = FreePort();
    ASSERT_GE(Call("network_create_server_raw", {Num(6), Num(port), Num(4)}), 0);
    RecordingConsole console;
    PeerProcess peer({"raw_upgrade", std::to_string(port)});
    EXPECT_EQ(peer.Line(Frame), "CLOSED 0");
    // Gives a late event time to show up before the check that there were none: a failed upgrade
    // is not even announced as a connection.
    FramesFor(50);
    EXPECT_TRUE(NetEvents().empty());
    EXPECT_NE(console.text.find("WS handshake failed ('Connection' was not sent).\n"), std::string::npos)
        << console.text;
}

TEST_F(WebSocketServerTest, TheUpgradeParserNamesWhatIsWrong)
{
    // A wrong value is reported ahead of a missing header: the h2c row lacks the key as well, yet
    // Upgrade is what gets named. The last row succeeds, so lines may end in a bare CR or LF, the
    // headers may come in this other order and the last line needs no ending.
    const struct
    {
        const char* request;
        const char* failure;
    } cases[] = {
        {"GE", "first packet isn't a HTTP request"},
        {"POST / HTTP/1.1\r\n\r\n", "first packet isn't a HTTP request"},
        {"GET / HTTP/1.1\r\nUpgrade: h2c\r\n", "'Upgrade' is not 'websocket'"},
        {"GET / HTTP/1.1\r\nConnection: keep-alive\r\n", "'Connection' does not contain 'Upgrade'"},
        {"GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n", "'Sec-WebSocket-Key' was not sent"},
        {"GET / HTTP/1.1\r\nSec-WebSocket-Key: k\r\nUpgrade: websocket\r\n", "'Connection' was not sent"},
        {"GET / HTTP/1.1\r\nSec-WebSocket-Key: k\r\nConnection: Upgrade\r\n", "'Upgrade' was not sent"},
        {"GET / HTTP/1.1\nSec-WebSocket-Key: k\rConnection: Upgrade\nUpgrade: websocket", nullptr},
    };
    for (const auto& c : cases) {
        std::string key;
        const char* failure = WsUpgrade_Parse(c.request, std::strlen(c.request), &key);
        // EXPECT_STREQ treats two null pointers as equal and null as different from any string, so
        // the success row needs no case of its own.
        EXPECT_STREQ(failure, c.failure) << c.request;
    }
    // RFC 6455's own example.
    EXPECT_EQ(WsUpgrade_AcceptValue("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
}
