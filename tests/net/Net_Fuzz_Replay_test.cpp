// Replays the network fuzz harness's seed corpus in every build (g++, with the sanitizers): every
// seed, every prefix and every single-byte change, since cut and damaged bytes are what peers send.
#include "../../fuzz/net/Net_Fuzz_Input.h"

#include "core/Little_Endian.h"
#include "support/Fuzz_Replay.h"
#include "support/Recording_Console.h"

TEST(NetFuzzReplay, TheSeedCorpusAndItsDamagedFormsAreReadSafely)
{
    RecordingConsole quiet;
    EXPECT_EQ(ReplayFuzzCorpus(FuzzCorpus("net"), NetFuzz_OneInput, 1), 6u);
}

TEST(NetFuzzReplay, AStreamIsCutIntoFramesDebuggerPacketsAndTheRest)
{
    const auto frame = [](const std::string& payload) {
        std::string bytes(12, '\0');
        Frame_WriteHeader(reinterpret_cast<uint8_t*>(bytes.data()), uint32_t(payload.size()));
        return bytes + payload;
    };
    const auto debugger = [](uint32_t total) {
        std::string bytes(12, '\0');
        WriteU32LE(reinterpret_cast<uint8_t*>(bytes.data()), kDebugPacketMagic);
        WriteU32LE(reinterpret_cast<uint8_t*>(bytes.data()) + 4, kDebugPacketWord);
        WriteU32LE(reinterpret_cast<uint8_t*>(bytes.data()) + 8, total);
        return bytes;
    };
    const struct
    {
        std::string bytes;
        TqsCut cut;
        size_t length;
    } cases[] = {
        {"", TqsCut::None, 0},
        {"12345", TqsCut::Packet, 5},
        {frame("abc") + "tail", TqsCut::Packet, 15},
        {frame("abc").substr(0, 14), TqsCut::Incomplete, 0},
        {debugger(16) + "ABCDxx", TqsCut::Packet, 16},
        // A debugger header announcing less than itself is any other start.
        {debugger(4) + "ABCD", TqsCut::Packet, 16},
        {"plain text of some length", TqsCut::Packet, 25},
    };
    for (const auto& c : cases) {
        size_t length = 0;
        const auto* begin = reinterpret_cast<const uint8_t*>(c.bytes.data());
        EXPECT_EQ(UnpackTQS(begin, begin + c.bytes.size(), &length), c.cut) << c.bytes.size();
        if (c.cut == TqsCut::Packet) {
            EXPECT_EQ(length, c.length) << c.bytes.size();
        }
    }
    // 12 plus the largest length does not wrap: the frame is too large for the sockets' sizes.
    std::string huge(12, '\0');
    Frame_WriteHeader(reinterpret_cast<uint8_t*>(huge.data()), 0xFFFFFFF8u);
    size_t length = 0;
    const auto* begin = reinterpret_cast<const uint8_t*>(huge.data());
    EXPECT_EQ(UnpackTQS(begin, begin + huge.size(), &length), TqsCut::TooLarge);
}
