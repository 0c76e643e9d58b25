// URLs of HTTP requests: canonicalised as a browser would send them, then split into parts.
#include "net/Http_Client.h"

#include "core/Console.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The limit applies after escaping, when one unsafe byte already counts as three. A canonical URL
// of 2047 bytes passes and one of 2048 is refused.
constexpr size_t kCanonicalLimit = 2048;

// Allocates with malloc because HttpUrlParts_Free releases with free. The terminating zero is
// copied too, so an empty string still gives a one-byte block and not null.
char* Owned(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Bytes that cannot travel in a request line are escaped; escapes already there stay.
std::string EscapeUnsafe(const std::string& url)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 0x7F positive, so c >> 4 stays a valid index into kHex.
    // Byte 0xC3 becomes "%C3".
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// "." and ".." segments of the path collapse; ".." never climbs above the root.
std::string CollapseDots(const std::string& path)
{
    std::vector<std::string> segments;
    size_t at = 1; // past the leading '/'
    bool endsAsFolder = false;
    // The test is <= so that a trailing slash gets one more pass with an empty segment, which puts
    // the slash back: "/a/" yields "a" and "", joined again as "/a/".
    while (at <= path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos)
            end = path.size();
        const std::string segment = path.substr(at, end - at);
        // Overwritten on each pass, so after the loop it describes the last segment alone.
        endsAsFolder = segment == "." || segment == "..";
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (segment != ".") {
            segments.push_back(segment);
        }
        at = end + 1;
    }
    std::string out;
    for (const std::string& segment : segments)
        out += "/" + segment;
    // A path ending in a dot segment names a folder: "/a/b/.." leaves "a" and comes out as "/a/".
    // With no segments left, the result is "/".
    if (out.empty() || endsAsFolder)
        out += "/";
    return out;
}

// Five digits at most keep the sum below 100000, so it cannot overflow before the range test.
// 65535 is accepted and 65536 is not. On failure *port keeps its value.
bool ParsePort(const std::string& text, uint16_t* port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
        value = value * 10 + unsigned(c - '0');
    }
    if (value > 65535)
        return false;
    *port = uint16_t(value);
    return true;
}

// Works from left to right on local copies and fills parts only after the last check, so a false
// result leaves parts untouched.
bool Crack(const std::string& url, HttpUrlParts* parts)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return false;
    std::string scheme = url.substr(0, schemeEnd);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    int32_t schemeNumber;
    uint16_t port;
    if (scheme == "http") {
        schemeNumber = HTTP_SCHEME_HTTP;
        port = 80;
    } else if (scheme == "https") {
        schemeNumber = HTTP_SCHEME_HTTPS;
        port = 443;
    } else {
        return false;
    }
    const size_t authorityStart = schemeEnd + 3;
    size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    if (authorityEnd == std::string::npos)
        authorityEnd = url.size();
    std::string authority = url.substr(authorityStart, authorityEnd - authorityStart);
    std::string userName, password;
    bool hasUser = false, hasPassword = false;
    // The last '@' separates the host, so a password may contain one: "me:p@q@host" gives user
    // "me", password "p@q" and host "host".
    const size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        const std::string userInfo = authority.substr(0, at);
        authority.erase(0, at + 1);
        const size_t colon = userInfo.find(':');
        hasUser = true;
        userName = userInfo.substr(0, colon);
        if (colon != std::string::npos) {
            hasPassword = true;
            password = userInfo.substr(colon + 1);
        }
    }
    std::string host = authority;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    // Colons inside brackets belong to an IPv6 address. In "[::1]:8080" the last colon comes after
    // the bracket and starts the port; in "[::1]" it comes before, so the scheme's default port
    // stays.
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        if (colon + 1 < authority.size() && !ParsePort(authority.substr(colon + 1), &port))
            return false;
    }
    if (host.empty())
        return false;
    std::string rest = url.substr(authorityEnd);
    // The query and fragment are set aside before the dots collapse, since ".." there is plain
    // data.
    const size_t extra = rest.find_first_of("?#");
    std::string path = rest.substr(0, extra);
    path = CollapseDots(path.empty() ? "/" : path);
    if (extra != std::string::npos)
        path += rest.substr(extra);

    parts->host = Owned(host);
    parts->path = Owned(path);
    parts->userName = hasUser ? Owned(userName) : nullptr;
    parts->password = hasPassword ? Owned(password) : nullptr;
    parts->port = port;
    parts->scheme = schemeNumber;
    return true;
}

} // namespace

// There is no return value: a refused URL prints the console line and leaves parts as the caller
// set it. A null url is read as an empty one.
void CrackHttpUrl(const char* url, HttpUrlParts* parts)
{
    const std::string canonical = EscapeUnsafe(url != nullptr ? url : "");
    if (canonical.size() >= kCanonicalLimit || !Crack(canonical, parts))
        g_pDebugConsole->Printf("%s: %s\n", "InternetCanonicalizeUrl", "The URL is invalid.");
}

void HttpUrlParts_Free(HttpUrlParts* parts)
{
    std::free(parts->host);
    std::free(parts->path);
    std::free(parts->userName);
    std::free(parts->password);
    *parts = HttpUrlParts{};
}
