#include "vm/VM_StackGuard.h"

#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "core/Message_Box.h"
#include "vm/RuntimeError.h"
#include "vm/VM_Exec.h"

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kOverflowLine[] = "Stack Overflow detected!!! exiting...\n";
// The handler formats and writes its report on this stack, and a chained handler may run on it.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this far below the lowest stack address still counts as an overflow: one large frame
// can step over the guard pages.
constexpr uintptr_t kBelowReach = 256 * 1024;
// And this far above it: the fault lands in the last pages that are still mapped as the stack.
constexpr uintptr_t kAboveReach = 16 * 1024;

struct ThreadGuard {
    bool armed = false;
    uintptr_t low = 0;
    void* altStack = nullptr;

    ~ThreadGuard()
    {
        if (!altStack)
            return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(altStack, kAltStackSize);
    }
};

thread_local ThreadGuard t_guard;
struct sigaction s_previous;
bool s_installed = false;

void ChainToPrevious(int sig, siginfo_t* info, void* context)
{
    if ((s_previous.sa_flags & SA_SIGINFO) && s_previous.sa_sigaction) {
        s_previous.sa_sigaction(sig, info, context);
        return;
    }
    if (s_previous.sa_handler != SIG_DFL && s_previous.sa_handler != SIG_IGN) {
        s_previous.sa_handler(sig);
        return;
    }
    // The default action: the faulting instruction runs again and ends the process with the signal.
    signal(sig, SIG_DFL);
}

void OnFault(int sig, siginfo_t* info, void* context)
{
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const ThreadGuard& guard = t_guard;
    const bool nearGuard = guard.armed && address + kBelowReach >= guard.low && address < guard.low + kAboveReach;
    if (!nearGuard || !g_pCurrentVMFrame) {
        ChainToPrevious(sig, info, context);
        return;
    }
    // The native stack is gone: nothing can unwind it, so the report ends the process whatever
    // the mode. Only the alternate stack is used from here on.
    const char* name = VM_FrameName(g_pCurrentVMFrame) ? VM_FrameName(g_pCurrentVMFrame) : "<unknown>";
    ssize_t written = write(STDOUT_FILENO, kOverflowLine, sizeof kOverflowLine - 1);
    (void)written;
    if (g_Headless) {
        if (!g_SuppressErrors)
            g_pErrorConsole->Printf("ERROR!!! :: Stack overflow detected - %s\n", name);
    } else {
        ShowMessage(name);
    }
    _exit(1);
}

void InstallHandler()
{
    struct sigaction action {};
    action.sa_sigaction = OnFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &s_previous);
    s_installed = true;
}

} // namespace

void VM_ArmStackGuard()
{
    ThreadGuard& guard = t_guard;
    if (guard.armed)
        return;
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    const bool known = pthread_attr_getstack(&attributes, &low, &size) == 0 && low;
    pthread_attr_destroy(&attributes);
    if (!known)
        return;
    void* altStack = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (altStack == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(altStack, kAltStackSize);
        return;
    }
    guard.altStack = altStack;
    guard.low = reinterpret_cast<uintptr_t>(low);
    guard.armed = true;
    if (!s_installed)
        InstallHandler();
}

void VM_StackOverflow(const char* name)
{
    std::fputs(kOverflowLine, stdout);
    std::fflush(stdout);
    if (g_Headless) {
        RuntimeError("Stack overflow detected - %s", name);
        return;
    }
    ShowMessage(name);
    std::exit(1);
}
