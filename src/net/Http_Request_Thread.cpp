// The request thread: one blocking exchange, the response read into the record's data block.
#include "net/Http_Client.h"

#include "platform/http/Http_Transport.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kErrorTextSize = 512;
// The announced length sizes the block up front only this far; beyond it the block grows as
// bytes arrive, so a false announcement cannot make the thread allocate it.
constexpr int64_t kLargestUpFrontBlock = 64 * 1024 * 1024;
// The record keeps its block size and received count in 32-bit signed integers, which sets this
// limit.
constexpr int64_t kLargestBlock = INT32_MAX;

enum class RequestKind { Get, PostForm, General };

// Uses one buffer per record, so a later error replaces an earlier one, and a long message is cut
// to 511 characters. The record's destructor frees it.
void RecordError(HTTP_REQ_CONTEXT_WIN32* record, const char* operation, const std::string& message)
{
    if (record->m_pErrorText == nullptr)
        record->m_pErrorText = static_cast<char*>(std::calloc(kErrorTextSize, 1));
    std::snprintf(record->m_pErrorText, kErrorTextSize, "%s: %s\n", operation, message.c_str());
}

// A valid non-negative decimal that fits 32 bits, else unknown (-1).
int32_t ParseContentLength(const std::string& rawHeaders)
{
    for (size_t at = 0; at < rawHeaders.size();) {
        size_t end = rawHeaders.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = rawHeaders.size();
        const std::string line = rawHeaders.substr(at, end - at);
        // For a CR LF pair this lands on the LF, which gives an empty line that the comparison
        // skips.
        at = end + 1;
        if (strncasecmp(line.c_str(), "Content-Length:", 15) != 0)
            continue;
        size_t p = 15;
        while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
            ++p;
        size_t q = line.size();
        while (q > p && (line[q - 1] == ' ' || line[q - 1] == '\t'))
            --q;
        // The first Content-Length line decides: an empty or malformed value ends the search as
        // unknown, even if another such line follows.
        if (p == q)
            return -1;
        int64_t value = 0;
        for (size_t i = p; i < q; ++i) {
            if (line[i] < '0' || line[i] > '9')
                return -1;
            value = value * 10 + (line[i] - '0');
            // Tested after each digit, so the value never passes 21474836479 and the 64-bit sum
            // cannot overflow, however many digits are sent.
            if (value > INT32_MAX)
                return -1;
        }
        return int32_t(value);
    }
    return -1;
}

// The sink that HttpTransport_Perform fills. The response goes into the same block that held the
// request body, and the block grows as needed.
class ResponseReader : public HttpTransportSink {
public:
    explicit ResponseReader(HTTP_REQ_CONTEXT_WIN32* record) : m_record(record) {}

    void OnResponseHeaders(int32_t status, const std::string& rawHeaders) override
    {
        m_record->m_httpStatus.store(status, std::memory_order_relaxed);
        HttpParseResponseHeaders(m_record, rawHeaders.c_str());
        const int32_t length = ParseContentLength(rawHeaders);
        m_record->m_contentLength.store(length, std::memory_order_relaxed);
        // An announced 1048576 bytes grows the starting block of 131072 to that size at once,
        // while 200000000 grows it only to 67108864. An unknown length of -1 leaves it alone.
        if (length > m_record->m_dataSize)
            Resize(std::min<int64_t>(length, kLargestUpFrontBlock));
        // Receiving is published last: the main thread reports progress once it sees it, and the
        // progress event must already carry the announced length.
        m_record->m_state.store(HTTP_STATE_RECEIVING, std::memory_order_release);
    }

    bool OnBody(const uint8_t* bytes, size_t count) override
    {
        const int64_t received = m_record->m_dataReceived.load(std::memory_order_relaxed);
        const int64_t needed = received + int64_t(count);
        if (needed > kLargestBlock) {
            m_tooLarge = true;
            return false;
        }
        // Grows by half until the bytes fit: from 131072 with 300000 needed, the sizes are 196608,
        // 294912 and 442368. The cap still leaves enough room, because needed was checked against
        // the same limit above.
        if (needed > m_record->m_dataSize) {
            int64_t size = m_record->m_dataSize;
            do
                size = size * 3 / 2;
            while (size < needed);
            Resize(std::min(size, kLargestBlock));
        }
        // The block pointer is read from the record here because Resize may have moved the block.
        std::memcpy(m_record->m_pData + received, bytes, count);
        m_record->m_dataReceived.store(int32_t(needed), std::memory_order_relaxed);
        return true;
    }

    bool TooLarge() const { return m_tooLarge; }

private:
    // Bytes already received survive the move, but pointers into the old block do not.
    void Resize(int64_t size)
    {
        m_record->m_pData = static_cast<uint8_t*>(std::realloc(m_record->m_pData, size_t(size)));
        m_record->m_dataSize = int32_t(size);
    }

    HTTP_REQ_CONTEXT_WIN32* m_record;
    bool m_tooLarge = false;
};

std::string RebuildUrl(const HttpUrlParts& parts)
{
    // Port 443 selects HTTPS even when the URL said HTTP; an HTTPS URL stays so on any port. The
    // port is always written out.
    const bool secure = parts.port == 443 || parts.scheme == HTTP_SCHEME_HTTPS;
    return std::string(secure ? "https://" : "http://") + parts.host + ":" + std::to_string(parts.port) + parts.path;
}

void RunRequest(HTTP_REQ_CONTEXT_WIN32* record, RequestKind kind)
{
    HttpUrlParts parts;
    CrackHttpUrl(record->m_pURL, &parts);
    // CrackHttpUrl leaves the parts as they were on failure, so a host that is still null marks a
    // URL that could not be split.
    if (parts.host == nullptr) {
        RecordError(record, "InternetConnect", "The URL is invalid.");
    } else {
        HttpTransportRequest request;
        request.url = RebuildUrl(parts);
        request.userName = parts.userName;
        request.password = parts.password;
        switch (kind) {
        case RequestKind::Get:
            request.method = "GET";
            record->m_state.store(HTTP_STATE_OPENED, std::memory_order_relaxed);
            break;
        case RequestKind::PostForm:
            request.method = "POST";
            request.sendAccept = true;
            request.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
            // Set even for an empty form, which then goes out as a body of length 0; a general
            // request of length 0 has no body.
            request.hasBody = true;
            record->m_state.store(HTTP_STATE_OPENED, std::memory_order_relaxed);
            break;
        case RequestKind::General: {
            auto* full = static_cast<HTTP_REQ_CONTEXT_FULL*>(record);
            request.method = full->m_pMethod != nullptr ? full->m_pMethod : "GET";
            if (std::strcmp(request.method, "POST") == 0)
                record->m_state.store(HTTP_STATE_OPENED_POST, std::memory_order_relaxed);
            else if (std::strcmp(request.method, "GET") == 0)
                record->m_state.store(HTTP_STATE_OPENED, std::memory_order_relaxed);
            // Reads back the state stored just above: GET goes without the accept setting and POST
            // with it. Another method, such as PUT, stores nothing and goes by the state the
            // record already had.
            request.sendAccept = record->m_state.load(std::memory_order_relaxed) != HTTP_STATE_OPENED;
            if (full->m_pHeaders != nullptr)
                request.headers = full->m_pHeaders;
            request.hasBody = record->m_bodyLength > 0;
            break;
        }
        }
        if (request.hasBody) {
            request.body = record->m_pData;
            request.bodyLength = size_t(record->m_bodyLength);
        }
        ResponseReader reader(record);
        const HttpTransportResult result = HttpTransport_Perform(request, reader);
        // Tested before the transport's own result, so a body refused by OnBody gets the size
        // message whatever stage the transport reports.
        if (reader.TooLarge())
            RecordError(record, "InternetReadFile", "The response is larger than 2147483647 bytes.");
        else if (result.failedAt == HttpTransportStage::Connect)
            RecordError(record, "InternetConnect", result.error);
        else if (result.failedAt == HttpTransportStage::Send)
            RecordError(record, "HttpSendRequest", result.error);
        else if (result.failedAt == HttpTransportStage::Read)
            RecordError(record, "InternetReadFile", result.error);
    }
    // Freed only after the exchange, which uses the user name and password taken from these parts.
    HttpUrlParts_Free(&parts);
    // Has to be the last use of the record, because the main thread may reap it as soon as the
    // flag is seen. The invalid URL path comes here too; without the flag its thread slot would
    // stay taken.
    record->m_threadEnded.store(true, std::memory_order_release);
}

} // namespace

void HttpGetThread(HTTP_REQ_CONTEXT_WIN32* record)
{
    RunRequest(record, RequestKind::Get);
}

void HttpPostFormThread(HTTP_REQ_CONTEXT_WIN32* record)
{
    RunRequest(record, RequestKind::PostForm);
}

// The record must be an HTTP_REQ_CONTEXT_FULL, as HttpRequestGeneral makes it.
void HttpGeneralThread(HTTP_REQ_CONTEXT_WIN32* record)
{
    RunRequest(record, RequestKind::General);
}
