#include "rollback/Rollback_Address.h"

#include "core/Hex_Digit.h"
#include "platform/udp/Platform_Udp.h"
#include "rollback/Rollback_Log.h"

#include <cstdio>
#include <cstring>
#include <regex>

bool ParseAddress(const char* host, uint32_t* address)
{
    static const std::regex pattern(R"(^(\d{1,3}(?:\.\d{1,3}){3}|.+)$)");
    std::cmatch match;
    if (host == nullptr || !std::regex_match(host, match, pattern)) {
        RollbackLog("Error parsing address: %s\n", host != nullptr ? host : "");
        return false;
    }
    const std::string name = match[1].str();
    int error = 0;
    uint32_t resolved = 0;
    if (!PlatformUdp_ResolveIPv4(name.c_str(), &resolved, &error)) {
        RollbackLog("Failed getting address info for: %s. Error code: %d\n", name.c_str(), error);
        return false;
    }
    *address = resolved;
    RollbackLog("ParseAddress r - addr: %d, port: %d\n", static_cast<int>(resolved), -1);
    return true;
}

// The token is a credential: the refusals name what is wrong, never the text itself.
bool ValidateUserToken(const char* text, uint8_t token[16])
{
    static const std::regex pattern("^[A-Fa-f0-9-]{36}$");
    if (text == nullptr || !std::regex_match(text, pattern)) {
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
