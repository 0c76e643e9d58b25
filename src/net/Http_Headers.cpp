// Response headers into a request's map.
#include "net/Async_Events.h"

#include "data/DS_Native.h"

#include <cstring>
#include <string>

// Runs of CR and LF count as one break. "Content-Type: text/html" gives the key "Content-Type" and
// the value "text/html"; a line without ": ", such as the status line, is skipped.
void HttpParseResponseHeaders(HTTP_REQ_CONTEXT* record, const char* text)
{
    if (text == nullptr)
        return;
    // Held for the whole text, since this runs on a request thread.
    DsMutexScope lock;
    const char* p = text;
    while (*p != '\0') {
        const char* end = p + std::strcspn(p, "\r\n");
        const std::string line(p, end);
        p = end + std::strspn(end, "\r\n");
        const size_t separator = line.find(": ");
        if (separator == std::string::npos)
            continue;
        // The map keeps a key's first value.
        DsMapAddString(record->m_headerMap, line.substr(0, separator).c_str(), line.c_str() + separator + 2);
    }
}
