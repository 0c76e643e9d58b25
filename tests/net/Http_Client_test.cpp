// HTTP requests against a loopback server that the test runs: progress and completion events,
// what reaches the server, the thread limit, and URL splitting.
#include "Http_Fixture.h"

#include "support/Recording_Console.h"

namespace {

std::string SlowBody()
{
    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    return data;
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

} // namespace

TEST_F(HttpTest, ASlowBodyGivesRisingProgressThenTheExactBytesAndTheFirstOfARepeatedHeader)
{
    Outcome* slow = Get(m_server.Url("/slow"));
    ASSERT_TRUE(Frames([&] { return slow->done; }));
    EXPECT_EQ(slow->status, 200);
    EXPECT_EQ(slow->contentLength, 300000);
    EXPECT_TRUE(slow->data == SlowBody());
    EXPECT_EQ(slow->headers["X-Twice"], "first");

    ASSERT_GE(Seen().size(), 3u);
    double last = -1;
    int between = 0;
    for (size_t i = 0; i + 1 < Seen().size(); ++i) {
        std::map<std::string, std::string>& progress = Seen()[i].values;
        EXPECT_EQ(progress["status"], "1");
        EXPECT_EQ(progress["id"], std::to_string(slow->id));
        EXPECT_EQ(progress["url"], m_server.Url("/slow"));
        EXPECT_EQ(progress["contentLength"], "300000");
        const double size = std::atof(progress["sizeDownloaded"].c_str());
        EXPECT_GE(size, last);
        between += size > 0 && size < 300000;
        last = size;
    }
    EXPECT_GT(between, 0);
    EXPECT_EQ(Seen().back().values["status"], "0");
}

TEST_F(HttpTest, LengthsThatAreNotSoundAreUnknownAndBodiesAreReadToTheEnd)
{
    struct Case
    {
        const char* path;
        int32_t status, contentLength;
        size_t bytes;
    };
    const Case cases[] = {
        {"/nolength", 200, -1, 1000},       {"/length/99999999999", 200, -1, 100}, {"/length/-5", 200, -1, 100},
        {"/length/1x", 200, -1, 100},       {"/longer", 200, 10, 500},             {"/missing", 404, 8, 8},
        {"/redirect", 200, 5, 5},
    };
    std::vector<Outcome*> outcomes;
    for (const Case& c : cases)
        outcomes.push_back(Get(m_server.Url(c.path)));
    ASSERT_TRUE(Frames([&] {
        for (Outcome* outcome : outcomes)
            if (!outcome->done)
                return false;
        return true;
    }));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(outcomes[i]->status, cases[i].status);
        EXPECT_EQ(outcomes[i]->contentLength, cases[i].contentLength);
        EXPECT_EQ(outcomes[i]->data.size(), cases[i].bytes);
    }
    // A followed redirect leaves only the final response's headers.
    EXPECT_EQ(outcomes.back()->headers.count("X-First"), 0u);
    EXPECT_EQ(outcomes.back()->headers["X-Final"], "yes");
}

TEST_F(HttpTest, AClosedPortEndsWithAnErrorLineStatus200AndNoData)
{
    int closedPort;
    {
        // A port that was just free: nothing listens there.
        LoopbackServer probe;
        closedPort = probe.Port();
    }
    RecordingConsole console;
    Outcome* refused = Get("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    ASSERT_TRUE(Frames([&] { return refused->done; }));
    EXPECT_EQ(refused->status, 200);
    EXPECT_EQ(refused->data, "");
    EXPECT_TRUE(Has(console.text, "HttpError:InternetConnect: ")) << console.text;
}

TEST_F(HttpTest, EachKindOfRequestSendsItsMethodHeadersAndBody)
{
    const std::string binary("\x00\x01\xFF\r\n\x00zz", 8);
    Outcome* get = Get(m_server.Url("/echo"));
    Outcome* generalGet = General(m_server.Url("/echo"), "GET", "X-A: 1\r\n", "");
    Outcome* ownAccept = General(m_server.Url("/echo"), "GET", "Accept: text/plain\r\n", "");
    Outcome* form = NewOutcome();
    HttpRequestPostForm(m_server.Url("/echo").c_str(), "a=1&b=2", Capture, nullptr, form);
    Outcome* put = General(m_server.Url("/echo"), "PUT", "Content-Type: application/octet-stream\r\nX-Bin: yes\r\n",
                           binary);
    Outcome* lower = General(m_server.Url("/echo"), "post", "", "k=v");
    ASSERT_TRUE(Frames([&] { return get->done && generalGet->done && ownAccept->done && form->done && put->done &&
                                    lower->done; }));

    EXPECT_TRUE(Has(get->data, "GET /echo HTTP/1.1\r\n")) << get->data;
    EXPECT_TRUE(Has(get->data, "User-Agent: Tesserant HTTP")) << get->data;
    EXPECT_FALSE(Has(get->data, "Accept")) << get->data;
    EXPECT_FALSE(Has(generalGet->data, "Accept")) << generalGet->data;
    EXPECT_TRUE(Has(generalGet->data, "X-A: 1")) << generalGet->data;
    EXPECT_TRUE(Has(ownAccept->data, "Accept: text/plain")) << ownAccept->data;
    EXPECT_FALSE(Has(ownAccept->data, "*/*")) << ownAccept->data;

    EXPECT_TRUE(Has(form->data, "POST /echo HTTP/1.1\r\n")) << form->data;
    EXPECT_TRUE(Has(form->data, "Content-Type: application/x-www-form-urlencoded")) << form->data;
    EXPECT_TRUE(Has(form->data, "Accept: */*")) << form->data;
    EXPECT_TRUE(form->data.ends_with("\na=1&b=2")) << form->data;

    EXPECT_TRUE(Has(put->data, "PUT /echo HTTP/1.1\r\n")) << put->data;
    EXPECT_TRUE(Has(put->data, "X-Bin: yes")) << put->data;
    EXPECT_TRUE(Has(put->data, "Content-Type: application/octet-stream")) << put->data;
    EXPECT_TRUE(put->data.ends_with(binary));

    // Only "POST" in capitals is a POST: this one goes as written, with an accept type.
    EXPECT_TRUE(Has(lower->data, "post /echo HTTP/1.1\r\n")) << lower->data;
    EXPECT_TRUE(Has(lower->data, "Accept: */*")) << lower->data;
    EXPECT_TRUE(lower->data.ends_with("\nk=v")) << lower->data;
}

TEST_F(HttpTest, TheNinthAndTenthRequestsWaitAndTheNinthStartsFirst)
{
    std::vector<int32_t> ids;
    std::vector<Outcome*> outcomes;
    for (int i = 0; i < 10; ++i) {
        ids.push_back(g_NextRequestId);
        outcomes.push_back(Get(m_server.Url("/hold/" + std::to_string(i))));
    }
    EXPECT_EQ(g_HttpThreadCount, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(Find(ids[size_t(i)])->m_state.load(), HTTP_STATE_WAIT_GET) << i;
    EXPECT_EQ(Find(ids[8])->m_state.load(), HTTP_STATE_WAIT_GET);
    EXPECT_EQ(Find(ids[9])->m_state.load(), HTTP_STATE_WAIT_GET);

    m_server.Release(1);
    ASSERT_TRUE(Frames([&] { return Find(ids[8])->m_state.load() != HTTP_STATE_WAIT_GET; }));
    EXPECT_EQ(Find(ids[9])->m_state.load(), HTTP_STATE_WAIT_GET);

    m_server.Release(9);
    ASSERT_TRUE(Frames([&] {
        for (Outcome* outcome : outcomes)
            if (!outcome->done)
                return false;
        return true;
    }));
    for (Outcome* outcome : outcomes)
        EXPECT_EQ(outcome->data, "held");
}

TEST(HttpUrl, UrlsSplitIntoHostPortCredentialsAndPath)
{
    // Expected parts as Python's urllib.parse.urlsplit gives them (default ports filled in); the
    // last three show canonicalisation, which urlsplit does not do.
    struct Case
    {
        const char *url, *host;
        int port;
        const char *user, *password, *path;
        int scheme;
    };
    const Case cases[] = {
        {"http://example.com", "example.com", 80, nullptr, nullptr, "/", 3},
        {"https://example.com/a/b?x=1&y=2#frag", "example.com", 443, nullptr, nullptr, "/a/b?x=1&y=2#frag", 4},
        {"http://user:pa%20ss@example.com:8080/p", "example.com", 8080, "user", "pa%20ss", "/p", 3},
        {"http://user@example.com/", "example.com", 80, "user", nullptr, "/", 3},
        {"https://example.com:8443/secure", "example.com", 8443, nullptr, nullptr, "/secure", 4},
        {"http://127.0.0.1:65535/?q", "127.0.0.1", 65535, nullptr, nullptr, "/?q", 3},
        {"http://example.com/#only", "example.com", 80, nullptr, nullptr, "/#only", 3},
        {"http://example.com:80/a/./b/../c", "example.com", 80, nullptr, nullptr, "/a/c", 3},
        {"http://example.com/a/../../b/..", "example.com", 80, nullptr, nullptr, "/", 3},
        {"http://example.com/a b\x01\xC3\xA9?%41", "example.com", 80, nullptr, nullptr, "/a%20b%01%C3%A9?%41", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpUrlParts parts;
        CrackHttpUrl(c.url, &parts);
        ASSERT_NE(parts.host, nullptr);
        EXPECT_STREQ(parts.host, c.host);
        EXPECT_EQ(parts.port, c.port);
        EXPECT_STREQ(parts.userName, c.user);
        EXPECT_STREQ(parts.password, c.password);
        EXPECT_STREQ(parts.path, c.path);
        EXPECT_EQ(parts.scheme, c.scheme);
        HttpUrlParts_Free(&parts);
    }
    for (const char* bad : {"example.com/x", "ftp://example.com/", "http:///path", "http://host:99999/"}) {
        RecordingConsole console;
        HttpUrlParts parts;
        CrackHttpUrl(bad, &parts);
        EXPECT_EQ(parts.host, nullptr) << bad;
        EXPECT_EQ(console.text, "InternetCanonicalizeUrl: The URL is invalid.\n") << bad;
    }
}
