/*
 * Runs one HTTP exchange through libcurl, whose functions are looked up at run time and called
 * through one shared table. HttpTransport_Open must succeed before HttpTransport_Perform, since
 * the table is null until then. During a transfer libcurl calls back with header lines and pieces
 * of the body; both callbacks share an Exchange, which gathers a header block, decides whether it
 * is the final one and passes it to the sink ahead of the body. Afterwards the flags in the
 * Exchange help tell at which stage a failure happened.
 */
#include "platform/http/Http_Transport.h"

#include "platform/library/Platform_Library.h"

// The library's own type checks would name its functions, which this file reaches only through
// the table below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstring>

namespace {

// The HTTP library is opened with the first session rather than linked: linking loads it, and the
// thirty libraries it needs (TLS, Kerberos, LDAP...), at every start of a game that may never use
// the network, which costs more than the rest of start-up.
#define CURL_API_FUNCTIONS(X)                                                                        \
    X(curl_global_init)                                                                              \
    X(curl_easy_strerror)                                                                            \
    X(curl_easy_init)                                                                                \
    X(curl_easy_setopt)                                                                              \
    X(curl_easy_perform)                                                                             \
    X(curl_easy_getinfo)                                                                             \
    X(curl_easy_cleanup)                                                                             \
    X(curl_slist_append)                                                                             \
    X(curl_slist_free_all)

// decltype takes each pointer type from curl.h without referring to the function itself, so
// nothing has to be linked.
struct CurlApi
{
#define CURL_API_MEMBER(name) decltype(&::name) name = nullptr;
    CURL_API_FUNCTIONS(CURL_API_MEMBER)
#undef CURL_API_MEMBER
};

CurlApi s_curl;

// Fills a local table and copies it to s_curl only when every name was found, so a non-null
// curl_global_init proves the whole table usable and a repeated call returns at once.
bool LoadCurl(std::string* error)
{
    if (s_curl.curl_global_init != nullptr)
        return true;
    void* library = PlatformLibrary_Open("libcurl.so.4", error);
    if (library == nullptr)
        return false;
    CurlApi api;
    bool complete = true;
// After the first missing name the && skips the remaining lookups, so *error keeps that name.
#define CURL_API_LOAD(name) complete = complete && PlatformLibrary_Resolve(library, #name, api.name, error);
    CURL_API_FUNCTIONS(CURL_API_LOAD)
#undef CURL_API_LOAD
    if (!complete) {
        PlatformLibrary_Close(library);
        return false;
    }
    s_curl = api;
    return true;
}

constexpr const char* kUserAgent = "Tesserant HTTP";

// State of one transfer, handed to both callbacks as their user pointer. headersDone is set right
// before the sink gets its headers and checked first, so the sink receives them at most once.
struct Exchange
{
    HttpTransportSink* sink;
    std::string block;       // header lines of the response being received
    bool headersDone = false;
    bool sinkStopped = false;
};

bool StartsWithNoCase(const std::string& line, const char* prefix)
{
    return strncasecmp(line.c_str(), prefix, std::strlen(prefix)) == 0;
}

// "HTTP/1.1 404 Not Found" gives 404, as strtol stops at the next space. A block without a space,
// an empty one included, gives 0.
int32_t StatusOf(const std::string& block)
{
    // "HTTP/1.1 200 OK"
    const size_t space = block.find(' ');
    return space == std::string::npos ? 0 : int32_t(std::strtol(block.c_str() + space + 1, nullptr, 10));
}

// A block that a followed redirect or an interim answer replaces is not the response's.
bool IsFinalBlock(const std::string& block, int32_t status)
{
    if (status >= 100 && status < 200)
        return false;
    // A redirect is passed over only when a Location header says where to go; a 302 without one
    // has nothing to follow and is the final response.
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
        for (size_t at = 0; (at = block.find("\r\n", at)) != std::string::npos;) {
            // Past the CR LF stands the start of the next header line; nine characters are the
            // length of "Location:".
            at += 2;
            if (StartsWithNoCase(block.substr(at, 9), "Location:"))
                return false;
        }
    }
    return true;
}

// Called by libcurl for each complete header line of each response in the transfer. A block that
// is not final is dropped when the next status line arrives: with a 302 that has a Location and
// then a 200, the "HTTP/" line of the 200 clears the block, and only the 200 reaches the sink.
size_t OnHeaderLine(char* text, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t length = size * count;
    if (exchange->headersDone)
        return length; // trailers
    const std::string line(text, length);
    if (StartsWithNoCase(line, "HTTP/"))
        exchange->block.clear();
    exchange->block += line;
    if (line == "\r\n" || line == "\n") {
        const int32_t status = StatusOf(exchange->block);
        if (IsFinalBlock(exchange->block, status)) {
            exchange->headersDone = true;
            exchange->sink->OnResponseHeaders(status, exchange->block);
        }
    }
    return length;
}

// Returning a count other than length makes libcurl abort with a write error. That is how a sink
// returning false ends the exchange, and sinkStopped lets HttpTransport_Perform tell this from a
// network failure.
size_t OnBodyBytes(char* bytes, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    const size_t length = size * count;
    // If body bytes arrive while no block has been judged final, the sink still gets the last
    // block first, so OnResponseHeaders precedes OnBody.
    if (!exchange->headersDone) {
        exchange->headersDone = true;
        exchange->sink->OnResponseHeaders(StatusOf(exchange->block), exchange->block);
    }
    // Zero equals length here, so this does not abort the transfer.
    if (length == 0)
        return 0;
    if (!exchange->sink->OnBody(reinterpret_cast<const uint8_t*>(bytes), length)) {
        exchange->sinkStopped = true;
        return 0;
    }
    return length;
}

// Owns the header list given to the handle. libcurl does not copy that list, so this object must
// outlive the transfer.
struct HeaderList
{
    curl_slist* list = nullptr;
    ~HeaderList() { s_curl.curl_slist_free_all(list); }
    void Add(const std::string& line) { list = s_curl.curl_slist_append(list, line.c_str()); }
    bool Has(const std::string& name) const
    {
        // The colon must follow the name directly, so "Content-Type" does not match
        // "Content-Type-X: 1". The index stays in range because a match means the line is at least
        // as long as the name.
        for (const curl_slist* node = list; node != nullptr; node = node->next)
            if (strncasecmp(node->data, name.c_str(), name.size()) == 0 && node->data[name.size()] == ':')
                return true;
        return false;
    }
};

} // namespace

bool HttpTransport_Open(std::string* error)
{
    if (!LoadCurl(error))
        return false;
    const CURLcode code = s_curl.curl_global_init(CURL_GLOBAL_DEFAULT);
    if (code != CURLE_OK) {
        *error = s_curl.curl_easy_strerror(code);
        return false;
    }
    return true;
}

HttpTransportResult HttpTransport_Perform(const HttpTransportRequest& request, HttpTransportSink& sink)
{
    HttpTransportResult result;
    CURL* curl = s_curl.curl_easy_init();
    if (curl == nullptr) {
        result.failedAt = HttpTransportStage::Connect;
        result.error = "out of memory";
        return result;
    }
    Exchange exchange{&sink};
    char errorText[CURL_ERROR_SIZE] = {};

    HeaderList headers;
    if (!request.sendAccept)
        headers.Add("Accept:"); // removes the library's own "Accept: */*"
    // Splits at CR or LF and skips empty pieces: in "A: 1\r\nB: 2\r\n" the first piece ends at 4,
    // the LF at 5 gives an empty one, and the next line starts at 6. A last line without a line
    // end is taken too.
    for (size_t at = 0; at < request.headers.size();) {
        size_t end = request.headers.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = request.headers.size();
        if (end > at)
            headers.Add(request.headers.substr(at, end - at));
        at = end + 1;
    }
    // The body goes as given: no content type or expectation of the library's own.
    if (request.hasBody && !headers.Has("Content-Type"))
        headers.Add("Content-Type:");
    headers.Add("Expect:");
    // The announced length is read from the headers by the caller, who reads to the end of the
    // stream; each exchange has its own connection, which the server closes after answering.
    headers.Add("Connection: close");

    s_curl.curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals, which would affect the whole process and not just the
    // calling thread.
    s_curl.curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    s_curl.curl_easy_setopt(curl, CURLOPT_USERAGENT, kUserAgent);
    s_curl.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    s_curl.curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    s_curl.curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    s_curl.curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Makes libcurl read until the server closes the connection instead of stopping at the
    // announced length.
    s_curl.curl_easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    s_curl.curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    s_curl.curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    s_curl.curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    s_curl.curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBodyBytes);
    s_curl.curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    if (request.userName != nullptr)
        s_curl.curl_easy_setopt(curl, CURLOPT_USERNAME, request.userName);
    if (request.password != nullptr)
        s_curl.curl_easy_setopt(curl, CURLOPT_PASSWORD, request.password);
    if (request.hasBody) {
        // The size has to be set before the body: CURLOPT_COPYPOSTFIELDS copies at once and would
        // otherwise stop at the first zero byte.
        s_curl.curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.bodyLength));
        s_curl.curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, request.bodyLength > 0 ? reinterpret_cast<const char*>(request.body) : "");
    }
    // Post fields already make the request a POST, so a POST with a body needs nothing here. Apart
    // from a plain GET, other combinations name their method outright, such as a PUT or a GET with
    // a body.
    if (std::strcmp(request.method, "GET") == 0 && !request.hasBody)
        s_curl.curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    else if (std::strcmp(request.method, "POST") != 0 || !request.hasBody)
        s_curl.curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method);
    s_curl.curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);

    const CURLcode code = s_curl.curl_easy_perform(curl);
    // A sink that stopped also makes curl_easy_perform fail; it is kept out here and gets stage
    // Read with an empty error text.
    if (code != CURLE_OK && !exchange.sinkStopped) {
        curl_off_t connectTime = 0;
        s_curl.curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connectTime);
        // Headers already handed over mean the body was being read; otherwise a connect time above
        // zero means a connection was made.
        result.failedAt = exchange.headersDone ? HttpTransportStage::Read
                          : connectTime > 0     ? HttpTransportStage::Send
                                                : HttpTransportStage::Connect;
        result.error = errorText[0] != '\0' ? errorText : s_curl.curl_easy_strerror(code);
    } else if (exchange.sinkStopped) {
        result.failedAt = HttpTransportStage::Read;
    } else if (!exchange.headersDone) {
        // The transfer succeeded but no block was judged final and no body came; the sink still
        // gets the last block.
        exchange.headersDone = true;
        sink.OnResponseHeaders(StatusOf(exchange.block), exchange.block);
    }
    s_curl.curl_easy_cleanup(curl);
    return result;
}
