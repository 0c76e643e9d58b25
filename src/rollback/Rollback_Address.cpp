#include "rollback/Rollback_Address.h"

#include "core/Hex_Digit.h"
#include "platform/udp/Platform_Udp.h"
#include "rollback/Rollback_Log.h"

#include <cstdio>
#include <cstring>

namespace
{
// A host is one line of text: a dotted address or a name to resolve.
bool IsHostText(const char* host)
{
    return host != nullptr && *host != '\0' && std::strpbrk(host, "\r\n") == nullptr;
}

// The 36 characters of a UUID's text: hexadecimal digits and dashes.
bool IsUuidText(const char* text)
{
    if (text == nullptr || std::strlen(text) != 36)
        return false;
    for (const char* at = text; *at != '\0'; ++at)
        if (*at != '-' && HexDigitValue(*at) < 0)
            return false;
    return true;
}
} // namespace

bool ParseAddress(const char* host, uint32_t* address)
{
    if (!IsHostText(host)) {
        RollbackLog("Error parsing address: %s\n", host != nullptr ? host : "");
        return false;
    }
    int error = 0;
    uint32_t resolved = 0;
    if (!PlatformUdp_ResolveIPv4(host, &resolved, &error)) {
        RollbackLog("Failed getting address info for: %s. Error code: %d\n", host, error);
        return false;
    }
    *address = resolved;
    RollbackLog("ParseAddress r - addr: %d, port: %d\n", static_cast<int>(resolved), -1);
    return true;
}

// The token is a credential: the refusals name what is wrong, never the text itself.
bool ValidateUserToken(const char* text, uint8_t token[16])
{
    if (!IsUuidText(text)) {
        std::printf("User token should be a valid UUID string. Uuid contains wrong symbols or has invalid length\n");
        std::fflush(stdout);
        return false;
    }
    uint8_t bytes[18] = {};
    int digits = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at == '-')
            continue;
        const int value = HexDigitValue(*at);
        bytes[digits / 2] = static_cast<uint8_t>(digits % 2 == 0 ? value << 4 : bytes[digits / 2] | value);
        ++digits;
    }
    if (digits != 32) {
        std::printf("User token should be a valid UUID string. Wrong format\n");
        std::fflush(stdout);
        return false;
    }
    std::memcpy(token, bytes, 16);
    return true;
}
