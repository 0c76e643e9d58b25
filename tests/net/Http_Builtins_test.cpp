// The http_* built-ins against the loopback server: their ids, result maps, buffer targets and the
// header text built from a map.
#include "Http_Fixture.h"

#include "data/Buffer_Table.h"
#include "net/Http_Builtins.h"
#include "data/Save_Area.h"
#include "support/Recording_Console.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>

namespace {

// Makes HTTP requests through the built-ins against the loopback server and checks the maps,
// buffers and files they leave. Call gives the request's id at once, and EventOf runs frames until
// the event with that id has come. Results are therefore checked after EventOf, while the hold on
// a target buffer is checked before it. A request that is turned down answers -1 and raises no
// error.
class HttpBuiltinTest : public HttpTest {
protected:
    static double Call(const char* name, std::vector<RValue> args)
    {
        // Neither an id nor the -1 of a refusal, so a built-in that sets no result is noticed.
        double value = -2;
        EXPECT_EQ(CallBuiltin(name, std::move(args), &value), "") << name;
        return value;
    }

    // Frames until the event of the request id has run; its map.
    std::map<std::string, std::string> EventOf(double id)
    {
        // Event maps hold text, so the id is turned into whole-number text first, 3 into "3".
        const std::string text = std::to_string(int64_t(id));
        std::map<std::string, std::string> found;
        EXPECT_TRUE(Frames([&] {
            // The list covers the whole test, so earlier requests are in it too. Events without
            // http_status are passed over before their id is looked up, as at() throws on a
            // missing key.
            for (const SeenAsync& seen : Seen())
                if (seen.values.count("http_status") && seen.values.at("id") == text) {
                    found = seen.values;
                    return true;
                }
            return false;
        }));
        // Empty when the frames ran out. Tests read it with [], which then gives "" and fails a
        // comparison instead of throwing.
        return found;
    }

    static int32_t BufferOf(const std::string& bytes)
    {
        const int32_t handle = Buffer_Create(int32_t(bytes.size()), 0, 1);
        std::memcpy(Buffer_Get(handle)->m_pData, bytes.data(), bytes.size());
        // Copying into m_pData does not touch this count, so it is set by hand to mark the whole
        // buffer as filled.
        Buffer_Get(handle)->m_UsedSize = int32_t(bytes.size());
        return handle;
    }
};

} // namespace

TEST_F(HttpBuiltinTest, OnlyLowerCaseHttpAndHttpsUrlsAreRequested)
{
    // The scheme is compared by case, so even "Https" is turned down, as is an address without a
    // scheme.
    for (const char* url : {"ftp://127.0.0.1/", "HTTP://127.0.0.1/", "Https://127.0.0.1/", "127.0.0.1"}) {
        EXPECT_EQ(Call("http_get", {Text(url)}), -1) << url;
        EXPECT_EQ(Call("http_post_string", {Text(url), Text("a")}), -1) << url;
    }
    EXPECT_EQ(Call("http_get", {Num(5)}), -1);
    // The refused calls left nothing in the list of requests.
    EXPECT_EQ(g_HttpRequests, nullptr);
}

TEST_F(HttpBuiltinTest, TheResultIsTheIdOfTheEventThatCarriesTheResponse)
{
    const double id = Call("http_get", {Text(m_server.Url("/missing"))});
    // Stops here on a refusal, as no event would ever carry that id.
    ASSERT_GE(id, 0);
    std::map<std::string, std::string> event = EventOf(id);
    EXPECT_EQ(event["url"], m_server.Url("/missing"));
    EXPECT_EQ(event["result"], "not here");
    EXPECT_EQ(event["http_status"], "404");
    // Stays "0" although the server answered 404: the HTTP code is told apart in http_status, and
    // the body still arrives as the result.
    EXPECT_EQ(event["status"], "0");
    EXPECT_TRUE(event.count("response_headers"));
    // The header map goes with the request.
    EXPECT_EQ(DsMap_Find(std::atoi(event["response_headers"].c_str())), nullptr);
}

TEST_F(HttpBuiltinTest, AnEmptyBufferBodyReceivesTheResponseAndIsHeldUntilTheEvent)
{
    const int32_t target = Buffer_Create(4, 1, 1);
    // Moves the cursor to 2, where the response is to start.
    Buffer_Get(target)->Seek(0, 2);
    const double id = Call("http_request", {Text(m_server.Url("/final")), Text("GET"), Num(-1), Num(target)});
    // Held while the request runs and let go by the time its event has been seen, as the last
    // check shows.
    EXPECT_EQ(Buffer_Get(target)->m_RefCount, 1);
    std::map<std::string, std::string> event = EventOf(id);
    // Counted from the start of the buffer: the 2 bytes before the cursor plus the 5 of "final".
    // The two lengths below count the response alone. The buffer had 4 bytes, so it also had to
    // grow.
    EXPECT_EQ(event["result"], "7");
    EXPECT_EQ(event["contentLength"], "5");
    EXPECT_EQ(event["sizeDownloaded"], "5");
    EXPECT_EQ(event["status"], "0");
    IBuffer* buffer = Buffer_Get(target);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer->m_pData) + 2, 5), "final");
    EXPECT_EQ(buffer->m_Cursor, 7);
    EXPECT_EQ(buffer->m_RefCount, 0);
}

TEST_F(HttpBuiltinTest, ContentLengthLowersABufferBodyAndLineBreaksNeverReachTheServer)
{
    const std::string hundred(100, 'b');
    struct Case
    {
        const char* length;
        size_t sent;
        const char* line;
    };
    // A length below the buffer's 100 bytes cuts the body, a larger one is lowered to 100, and a
    // negative one is ignored.
    const Case cases[] = {{"10", 10, "Content-Length: 10"}, {"500", 100, "Content-Length: 100"},
                          {"-5", 100, "Content-Length: 100"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // Each entry is a key, a number and a text; with a null text the number is the value, so
        // X-Good is sent as 7.
        const int32_t map = DsMap_CreateFromPairs(3, "Content-Length", 0.0, c.length, "X-Evil", 0.0,
                                                  "a\r\nX-Injected: 1", "X-Good", 7.0, nullptr);
        RecordingConsole console;
        const double id =
            Call("http_request", {Text(m_server.Url("/echo")), Text("PUT"), Num(map), Num(BufferOf(hundred))});
        std::map<std::string, std::string> event = EventOf(id);
        const std::string& echo = event["result"];
        EXPECT_TRUE(echo.find(c.line) != std::string::npos) << echo;
        // The line break before the body pins its length: with 10 expected, an eleventh 'b' would
        // stand between the break and the last ten.
        EXPECT_TRUE(echo.ends_with("\n" + std::string(c.sent, 'b'))) << echo;
        EXPECT_TRUE(echo.find("X-Good: 7") != std::string::npos) << echo;
        EXPECT_EQ(echo.find("X-Injected"), std::string::npos) << echo;
        // The header with the line break is dropped as a whole, not trimmed, and the console names
        // it.
        EXPECT_EQ(echo.find("X-Evil"), std::string::npos) << echo;
        EXPECT_TRUE(console.text.find("X-Evil") != std::string::npos) << console.text;
        // The map belongs to the test, which frees it in each round once the event has come.
        DsMap_DestroySlot(map);
    }
}

TEST_F(HttpBuiltinTest, PostStringSendsItsTextAsTheBody)
{
    const double post = Call("http_post_string", {Text(m_server.Url("/echo")), Text("k=v&w")});
    // The leading line break shows that the body is exactly this text, with = and & sent
    // unescaped.
    EXPECT_TRUE(EventOf(post)["result"].ends_with("\nk=v&w"));
}

TEST_F(HttpBuiltinTest, GetFileWritesTheResponseIntoTheSaveArea)
{
    TempDir dir;
    // This fixture sets up no save area, so the test redirects it before the request names its
    // file.
    setenv("XDG_DATA_HOME", (dir.Path() / "data").c_str(), 1);
    SaveArea_Forget();
    SaveArea_SetProjectName("H");
    const double id = Call("http_get_file", {Text(m_server.Url("/final")), Text("sub/got.txt")});
    std::map<std::string, std::string> event = EventOf(id);
    const std::filesystem::path expected = dir.Path() / "data" / "H" / "sub" / "got.txt";
    // For a file request the result is the full path. The test never makes "sub", so the request
    // has to.
    EXPECT_EQ(event["result"], expected.string());
    EXPECT_EQ(event["status"], "0");
    EXPECT_EQ(event["http_status"], "200");
    std::ifstream file(expected);
    std::string text;
    std::getline(file, text);
    EXPECT_EQ(text, "final");
    // The checks above are of the kind that carries on after a failure, so this clean-up runs even
    // when one of them fails.
    SaveArea_SetProjectName("");
    SaveArea_Forget();
    unsetenv("XDG_DATA_HOME");
}
