#pragma once
// The rollback library's log, its environment settings and its assertion report.
#include <cstdint>

// printf-style; written only when "rollback_log" is on, to the process's output or, with
// "rollback_log_file" on, to "log-<pid>.log" in the working folder. Each line is prefixed with the
// seconds and milliseconds since the first line.
void RollbackLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A setting is on when set to a non-zero decimal integer or to "true" in any case.
bool RollbackSetting_On(const char* name);
// A decimal integer; 0 when unset.
int RollbackSetting_Int(const char* name);

// Logs "Assertion: <condition> @ <file>:<line> (pid:<pid>)", shows it in a box captioned
// "Rollback Assertion Failed" (the error console when no box can be shown) and ends the process
// with code 1: a broken invariant is a failure.
[[noreturn]] void RollbackAssertFailed(const char* condition, const char* file, int line);

#define ROLLBACK_ASSERT(condition)                                    \
    do {                                                              \
        if (!(condition))                                             \
            RollbackAssertFailed(#condition, __FILE__, __LINE__);     \
    } while (0)

// The library's millisecond clock: 32 bits of a monotonic count, wrapping.
uint32_t RollbackClock();
