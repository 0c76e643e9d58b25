#pragma once
// The address of a WebSocket client: "ws://host:port/path", the scheme and port optional.
#include <cstdint>
#include <string>

struct WebSocketUrl
{
    int32_t secure = 0; // 0 "ws", 1 "wss"
    std::string host;
    int32_t port = 0;
    std::string path;

    // Throws std::runtime_error "Invalid WebSocket URL '<address>'" when the address is not one.
    static WebSocketUrl Parse(const std::string& address, bool defaultSecure);
};
