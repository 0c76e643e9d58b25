/*
 * Cuts an address into security, host, port and path from left to right, each stage starting where
 * the one before stopped. A stage that cannot accept its text throws with the whole address, so
 * the caller gets a complete result or none. A missing scheme, port or path takes a default.
 */
#include "net/WebSocket_Url.h"

#include <stdexcept>

WebSocketUrl WebSocketUrl::Parse(const std::string& address, bool defaultSecure)
{
    const auto fail = [&]() -> WebSocketUrl { throw std::runtime_error("Invalid WebSocket URL '" + address + "'"); };
    WebSocketUrl url;
    url.secure = defaultSecure ? 1 : 0;
    size_t hostStart = 0;
    const size_t scheme = address.size() >= 3 ? address.find("://") : std::string::npos;
    if (scheme != std::string::npos) {
        const std::string name = address.substr(0, scheme);
        if (name == "ws")
            url.secure = 0;
        else if (name == "wss")
            url.secure = 1;
        else
            return fail();
        hostStart = scheme + 1;
        while (hostStart < address.size() && address[hostStart] == '/')
            ++hostStart;
    }
    size_t at = address.find_first_of(":/", hostStart);
    if (at == std::string::npos)
        at = address.size();
    url.host = address.substr(hostStart, at - hostStart);
    if (url.host.empty())
        return fail();
    url.port = url.secure ? 443 : 80;
    if (at < address.size() && address[at] == ':') {
        ++at;
        const size_t digits = at;
        // The limit is tested after each digit, so a long run fails before the value can overflow.
        int64_t port = 0;
        while (at < address.size() && address[at] >= '0' && address[at] <= '9') {
            port = port * 10 + (address[at] - '0');
            if (port > 65535)
                return fail();
            ++at;
        }
        if (at == digits)
            return fail();
        url.port = int32_t(port);
    }
    if (at == address.size()) {
        url.path = "/";
        return url;
    }
    if (address[at] != '/')
        return fail();
    url.path = address.substr(at);
    return url;
}
