/*
 * Catches fatal signals and passes them to one registered handler, and supplies the raw
 * system-call helpers that handler writes its report with. PlatformCrash_Install does the
 * preparation ahead of time and leaves the handler in file-level state, where OnSignal finds it.
 * The write helpers share only a file descriptor, which PlatformCrash_CreateFile can provide.
 */
#include "platform/crash/Platform_Crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

PlatformFaultHandler s_handler = nullptr;
void* s_altStack = nullptr;
constexpr size_t ALT_STACK_SIZE = 256 * 1024;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void OnSignal(int signal, siginfo_t* info, void*)
{
    const void* address = info != nullptr ? info->si_addr : nullptr;
    if (s_handler != nullptr)
        s_handler(signal, address);
    // Reached when no handler is set or it came back. Returning instead would run the faulting
    // instruction again, and exit() would run cleanup code in a broken process.
    _exit(1);
}

} // namespace

bool PlatformCrash_Install(PlatformFaultHandler handler)
{
    s_handler = handler;
    // A later call keeps the first stack and only replaces the handler.
    if (s_altStack == nullptr) {
        s_altStack = malloc(ALT_STACK_SIZE);
        if (s_altStack == nullptr)
            return false;
        // The unwinder loads on its first use; that must not happen inside the handler.
        void* frames[2];
        backtrace(frames, 2);
    }
    stack_t stack{};
    stack.ss_sp = s_altStack;
    stack.ss_size = ALT_STACK_SIZE;
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action{};
    action.sa_sigaction = OnSignal;
    // SA_RESETHAND restores the default action on entry, so the same fault inside the handler ends
    // the process instead of looping.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    bool ok = true;
    // sigaction stands before ok so that one failure does not skip the signals after it.
    for (int signal : kSignals)
        ok = sigaction(signal, &action, nullptr) == 0 && ok;
    return ok;
}

void PlatformCrash_Write(int fd, const char* text)
{
    size_t length = strlen(text);
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR)
            continue;
        // Any other error, or no progress, drops the rest of the text rather than spinning.
        if (written <= 0)
            return;
        text += written;
        length -= static_cast<size_t>(written);
    }
}

void PlatformCrash_WriteDecimal(int fd, uint64_t value)
{
    // Filled from the end backwards; the largest value has 20 digits, which fit with the
    // terminator. The do loop makes 0 print as "0".
    char digits[24];
    int at = sizeof digits - 1;
    digits[at] = '\0';
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    PlatformCrash_Write(fd, digits + at);
}

void PlatformCrash_WriteHex(int fd, uint64_t value, int minDigits)
{
    static const char kDigits[] = "0123456789abcdef";
    // Room for 19 digits and the terminator, so minDigits must not exceed 19. 0x1f with minDigits
    // 4 gives "001f".
    char digits[20];
    int at = sizeof digits - 1;
    digits[at] = '\0';
    int count = 0;
    do {
        digits[--at] = kDigits[value & 15];
        value >>= 4;
        ++count;
    } while (value != 0 || count < minDigits);
    PlatformCrash_Write(fd, digits + at);
}

void PlatformCrash_WriteBacktrace(int fd)
{
    void* frames[128];
    int count = backtrace(frames, 128);
    backtrace_symbols_fd(frames, count, fd);
}

bool PlatformCrash_MakeFolders(const char* path)
{
    char folder[4096];
    size_t length = strlen(path);
    if (length == 0)
        return true;
    if (length >= sizeof folder)
        return false;
    memcpy(folder, path, length + 1);
    // Cuts the path at each slash in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 keeps a
    // leading slash from leaving an empty name.
    for (size_t i = 1; i <= length; ++i) {
        if (i == length || folder[i] == '/') {
            char kept = folder[i];
            folder[i] = '\0';
            if (mkdir(folder, 0777) != 0 && errno != EEXIST)
                return false;
            folder[i] = kept;
        }
    }
    // EEXIST is also what mkdir gives for a plain file, so the last word is whether path is a
    // directory.
    struct stat info;
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

int PlatformCrash_CreateFile(const char* path, int* error)
{
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    *error = fd < 0 ? errno : 0;
    return fd;
}

void PlatformCrash_Close(int fd)
{
    close(fd);
}

void PlatformCrash_Exit(int code)
{
    _exit(code);
}

void PlatformCrash_NewUuid(char out[37])
{
    uuid_t id;
    uuid_generate_random(id);
    uuid_unparse_upper(id, out);
}
