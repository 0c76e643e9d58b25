#pragma once
// One blocking HTTP exchange on the calling thread, over libcurl: the request goes out, the final
// response's status and raw headers are handed over once they are complete, then its body in
// pieces as it arrives. Redirects are followed.
#include <cstddef>
#include <cstdint>
#include <string>

// Once, on the main thread, before the first exchange; false with the library's text on failure.
bool HttpTransport_Open(std::string* error);

struct HttpTransportRequest
{
    std::string url; // scheme, host, port and path; no credentials
    const char* method = "GET";
    const char* userName = nullptr;
    const char* password = nullptr;
    // false: no Accept header at all (the library sends "*/*" of its own unless told not to).
    bool sendAccept = false;
    // Extra header lines, each ended by CR LF.
    std::string headers;
    const uint8_t* body = nullptr; // copied before the exchange starts
    size_t bodyLength = 0;
    bool hasBody = false;
};

class HttpTransportSink
{
public:
    virtual ~HttpTransportSink() = default;
    // The final response's status and its header block (status line included, CR LF lines).
    virtual void OnResponseHeaders(int32_t status, const std::string& rawHeaders) = 0;
    // False stops the exchange; the error is then the sink's own.
    virtual bool OnBody(const uint8_t* bytes, size_t count) = 0;
};

// Where an exchange stopped.
enum class HttpTransportStage
{
    None,    // finished
    Connect, // no connection was made
    Send,    // connected, no complete response headers
    Read,    // while reading the body
};

struct HttpTransportResult
{
    HttpTransportStage failedAt = HttpTransportStage::None;
    std::string error;
};

HttpTransportResult HttpTransport_Perform(const HttpTransportRequest& request, HttpTransportSink& sink);
