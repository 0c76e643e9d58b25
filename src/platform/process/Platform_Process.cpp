/*
 * Starts child programs with posix_spawn, collects their standard output through a pipe and reaps
 * them. PlatformProcess_Start fills a PlatformChild; after that, repeated polling or one blocking
 * wait brings in the output and the exit code, while detaching or killing gives up further output.
 * These calls share the state in that struct: outFd is -1 when there is no pipe to read, and pid
 * is -1 when there is no child left to wait for.
 */
#include "platform/process/Platform_Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void CloseOutput(PlatformChild* child)
{
    if (child->outFd >= 0)
        close(child->outFd);
    // With -1 stored, a second call cannot close a descriptor number that has since been reused.
    child->outFd = -1;
}

// Reads until the pipe would block or is closed by the child.
void Drain(PlatformChild* child)
{
    char chunk[4096];
    while (child->outFd >= 0) {
        const ssize_t got = read(child->outFd, chunk, sizeof chunk);
        if (got > 0) {
            child->output.append(chunk, static_cast<size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            // Zero means that no write end is open any more; on an error such as EAGAIN the pipe
            // stays open for a later call.
            if (got == 0)
                CloseOutput(child);
            return;
        }
    }
}

void Reaped(PlatformChild* child, int status)
{
    child->ended = true;
    child->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Keeps a later detach or kill from acting on a number the system may have given to another
    // process.
    child->pid = -1;
}

} // namespace

std::string PlatformProcess_Find(const char* program)
{
    if (program == nullptr || program[0] == '\0')
        return "";
    if (std::strchr(program, '/') != nullptr)
        return access(program, X_OK) == 0 ? program : "";
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    // The <= lets an empty last entry count: with "/bin:" the second round starts at 5, the
    // length, finds an empty folder and tries ".", the meaning an empty PATH entry has.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty())
            folder = ".";
        const std::string candidate = folder + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}

bool PlatformProcess_Start(const std::string& path, const std::vector<std::string>& argv, bool capture,
                           PlatformChild* child)
{
    *child = PlatformChild{};
    if (path.empty() || argv.empty())
        return false;
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps both pipe ends out of the child; the copy made by dup2 as its standard
    // output lacks that flag and stays open.
    if (capture && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (capture)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the parent kept its write end, the read end would never report the end of the output.
    if (capture)
        close(pipeEnds[1]);
    if (failed != 0) {
        if (capture)
            close(pipeEnds[0]);
        return false;
    }
    child->pid = pid;
    if (capture) {
        child->outFd = pipeEnds[0];
        // Drain relies on this to return when the pipe is empty. The child's end is not affected,
        // so its writes still block.
        fcntl(child->outFd, F_SETFL, fcntl(child->outFd, F_GETFL) | O_NONBLOCK);
    }
    return true;
}

bool PlatformProcess_Poll(PlatformChild* child)
{
    if (child->ended)
        return true;
    Drain(child);
    // No pid although not ended: the child was detached or never started, so the result is false.
    if (child->pid < 0)
        return child->ended;
    int status = 0;
    if (waitpid(child->pid, &status, WNOHANG) != child->pid)
        return false;
    // Picks up what the child wrote between the first Drain and its exit.
    Drain(child);
    CloseOutput(child);
    Reaped(child, status);
    return true;
}

int PlatformProcess_Wait(PlatformChild* child)
{
    while (!child->ended) {
        // The output is read until the pipe closes before the exit is waited for; a child that
        // writes more than the pipe holds would otherwise block, and this wait with it.
        if (child->outFd >= 0) {
            pollfd watch{child->outFd, POLLIN, 0};
            poll(&watch, 1, 50);
            Drain(child);
            continue;
        }
        if (child->pid < 0)
            break;
        int status = 0;
        const pid_t got = waitpid(child->pid, &status, 0);
        if (got == child->pid)
            Reaped(child, status);
        else if (got < 0 && errno != EINTR)
            break;
    }
    return child->exitCode;
}

void PlatformProcess_Detach(PlatformChild* child)
{
    CloseOutput(child);
    if (child->pid > 0) {
        const pid_t pid = child->pid;
        // The thread has its own copy of the pid, so the PlatformChild may be destroyed right
        // away.
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
    child->pid = -1;
}

// Sends SIGTERM and blocks until the child has exited. exitCode is -1 if the signal ended it, or
// the child's own status if it handled the signal and exited.
void PlatformProcess_Kill(PlatformChild* child)
{
    CloseOutput(child);
    if (child->pid > 0) {
        kill(child->pid, SIGTERM);
        int status = 0;
        while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
        }
        Reaped(child, status);
    }
}
