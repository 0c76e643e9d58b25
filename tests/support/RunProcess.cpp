#include "support/RunProcess.h"
#include "support/Test_Paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>

namespace {

thread_local int t_timeLimitSeconds = 0;

// Reads both pipes to their ends; past the deadline (when there is one) the child is killed,
// which closes them.
void DrainPipes(int outFd, int errFd, ProcessResult& result, pid_t pid)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    const int limit = t_timeLimitSeconds;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit);
    bool killed = false;
    while (open > 0) {
        int wait = -1;
        if (limit > 0 && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                kill(pid, SIGKILL);
                killed = true;
            } else {
                wait = int(std::min<long long>(left.count(), 1000));
            }
        }
        const int ready = poll(fds, 2, wait);
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
        }
    }
}

} // namespace

ProcessTimeLimit::ProcessTimeLimit(int seconds) : m_previous(t_timeLimitSeconds)
{
    t_timeLimitSeconds = seconds;
}

ProcessTimeLimit::~ProcessTimeLimit()
{
    t_timeLimitSeconds = m_previous;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir)
{
    ProcessResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        close(outPipe[0]);
        close(errPipe[0]);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // The system GL driver is unloaded before exit and its own allocations then show as
        // leaks of no module; leaks of engine code are checked in-process by the unit tests.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    DrainPipes(outPipe[0], errPipe[0], result, pid);
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& workingDir)
{
    return RunProcess(RunnerExePath(), args, workingDir);
}
