/*
 * Reads the library's settings from environment variables and writes its log. RollbackLog checks
 * the switch, then sends prefix and message to the file or to standard output. The switch, the
 * file and the start time are each settled on first use, so later changes to the environment don't
 * affect them.
 */
#include "rollback/Rollback_Log.h"

#include "core/Environment.h"
#include "game/Instance_Commands.h"
#include "platform/timer/Platform_Timer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <unistd.h>

namespace {

// The value as read into the fixed buffer of the settings' reader.
constexpr size_t SETTING_CAPACITY = 1024;

// out must hold SETTING_CAPACITY bytes; longer values are cut to 1023, and an unset variable
// leaves out untouched.
bool SettingText(const char* name, char* out)
{
    const std::optional<std::string> value = GetEnvironmentVariableUtf8(name);
    if (!value)
        return false;
    std::snprintf(out, SETTING_CAPACITY, "%s", value->c_str());
    return true;
}

bool LogEnabled()
{
    static const bool enabled = RollbackSetting_On("rollback_log");
    return enabled;
}

FILE* LogFile()
{
    // Null when the setting is off or the file can't be opened; RollbackLog then uses standard
    // output.
    static FILE* const file = [] {
        if (!RollbackSetting_On("rollback_log_file"))
            return static_cast<FILE*>(nullptr);
        char name[64];
        std::snprintf(name, sizeof name, "log-%d.log", static_cast<int>(getpid()));
        return std::fopen(name, "w");
    }();
    return file;
}

uint32_t LogStart()
{
    static const uint32_t start = RollbackClock();
    return start;
}

} // namespace

bool RollbackSetting_On(const char* name)
{
    char text[SETTING_CAPACITY];
    if (!SettingText(name, text))
        return false;
    // atoi gives 0 for text without leading digits, so "true" needs its own test: "1" and "TRUE"
    // are on, "0" and "yes" are off.
    return std::atoi(text) != 0 || strcasecmp(text, "true") == 0;
}

int RollbackSetting_Int(const char* name)
{
    char text[SETTING_CAPACITY];
    return SettingText(name, text) ? std::atoi(text) : 0;
}

uint32_t RollbackClock()
{
    return static_cast<uint32_t>(PlatformTimer_NowMicroseconds() / 1000);
}

void RollbackLog(const char* format, ...)
{
    if (!LogEnabled())
        return;
    FILE* const file = LogFile();
    // Unsigned subtraction stays right when the clock wraps; 1234 ms prints as "1.234 : ".
    const uint32_t elapsed = RollbackClock() - LogStart();
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%d.%03d : ", static_cast<int>(elapsed / 1000),
                  static_cast<int>(elapsed % 1000));
    va_list args;
    va_start(args, format);
    if (file != nullptr) {
        std::fputs(prefix, file);
        std::vfprintf(file, format, args);
        std::fflush(file);
    } else {
        ConsolePrintf("%s", prefix);
        std::vprintf(format, args);
        std::fflush(stdout);
    }
    va_end(args);
}
