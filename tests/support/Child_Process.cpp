/*
 * Starts a child process with its output sent to two files, and watches it from the test until it
 * ends or is killed. Both constructors hand Start what the copy does after the fork; the waits
 * then alternate between asking Reap whether it has ended and PastDeadline whether its time is up.
 * Once the child is reaped, or could not be started, m_ended is set and nothing signals or waits
 * for its id any more. Out and Err read on in the files at each call, so output can be examined
 * while the child runs.
 */
#include "support/Child_Process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace {

// A file no other process can open by name; it goes when its last descriptor closes.
int UnnamedFile()
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = folder + "/child-output-XXXXXX";
    fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(name.c_str());
    return fd;
}

// Appends what the file holds past what text has.
void ReadOn(int fd, std::string& text)
{
    char buffer[8192];
    for (;;) {
        // The child writes through the same open file description, so pread is used: it takes its
        // own offset and leaves the one the child writes at alone. Starting at the length of text
        // makes repeated calls pick up just the new bytes.
        const ssize_t n = pread(fd, buffer, sizeof buffer, off_t(text.size()));
        if (n <= 0)
            return;
        text.append(buffer, size_t(n));
    }
}

std::string Quote(const std::string& text)
{
    constexpr size_t kMost = 16384;
    if (text.empty())
        return "(nothing)\n";
    if (text.size() <= kMost)
        return text;
    return "[" + std::to_string(text.size() - kMost) + " bytes before]\n" + text.substr(text.size() - kMost);
}

std::string RunningCase()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    return info == nullptr ? "no case" : std::string(info->test_suite_name()) + "." + info->name();
}

std::string Describe(const std::string& program, const std::vector<std::string>& args)
{
    constexpr size_t kLongest = 80;
    std::string name = program;
    for (const std::string& arg : args)
        name += " " + (arg.size() <= kLongest ? arg : arg.substr(0, kLongest - 3) + "...");
    return name;
}

// The test's environment with the drivers every started program uses: no window and no sound
// device, and no leak check at exit (the system GL driver is unloaded before exit and its own
// allocations then show as leaks of no module; the unit tests check the engine's in-process).
std::vector<std::string> ChildEnvironment()
{
    const std::pair<const char*, const char*> set[] = {
        {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        // Compares the whole name up to the equals sign, so a longer name with the same start is
        // kept. Dropping the inherited entry avoids passing the name twice.
        const bool replaced = std::any_of(std::begin(set), std::end(set), [&](const auto& pair) {
            const size_t length = std::strlen(pair.first);
            return std::strncmp(*entry, pair.first, length) == 0 && (*entry)[length] == '=';
        });
        if (!replaced)
            environment.emplace_back(*entry);
    }
    for (const auto& [name, value] : set)
        environment.push_back(std::string(name) + "=" + value);
    return environment;
}

// Builds the null-terminated array execve takes. The pointers lead into the strings of texts, so
// that vector must outlive the result and stay unchanged.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::string& workingDir, bool input)
    : m_name(Describe(program, args))
{
    // Everything the copy needs is made before the fork: between fork and exec only calls that
    // take no lock another thread could hold.
    std::vector<std::string> argTexts{program};
    argTexts.insert(argTexts.end(), args.begin(), args.end());
    std::vector<std::string> environment = ChildEnvironment();
    std::vector<char*> argv = Pointers(argTexts);
    std::vector<char*> envp = Pointers(environment);
    Start(
        [&] {
            // The directory changes first, so a relative program path is resolved from workingDir.
            // execve returns only on failure; either failure ends the copy with 127, the code a
            // shell gives for a command it cannot find.
            if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
                _exit(127);
            execve(program.c_str(), argv.data(), envp.data());
            _exit(127);
        },
        input);
}

ChildProcess::ChildProcess(const std::string& name, const std::function<void()>& body) : m_name(name)
{
    Start(
        [&] {
            body();
            // _exit does not flush stdio buffers, so what body printed could be lost without this.
            // _exit in turn keeps the copy from running the test program's exit handlers.
            std::fflush(stdout);
            _exit(0);
        },
        false);
}

void ChildProcess::Start(const std::function<void()>& inChild, bool input)
{
    m_allowed = DeadlineOfWaits();
    m_deadline = std::chrono::steady_clock::now() + m_allowed;
    m_outFile = UnnamedFile();
    m_errFile = UnnamedFile();
    int pair[2] = {-1, -1};
    // On failure m_pid stays -1 and m_ended is set, so later waits return without blocking and the
    // exit code stays -1.
    if (m_outFile < 0 || m_errFile < 0 || (input && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)) {
        ADD_FAILURE() << "cannot start " << m_name << ": " << std::strerror(errno);
        m_ended = true;
        return;
    }
    // Text still buffered here would be copied by the fork and could be written a second time,
    // into the child's files.
    std::fflush(stdout);
    std::fflush(stderr);
    m_pid = fork();
    if (m_pid == 0) {
        // dup2 leaves close-on-exec off on the copies, so the standard descriptors survive execve
        // while the originals close there.
        dup2(m_outFile, 1);
        dup2(m_errFile, 2);
        if (input)
            dup2(pair[1], 0);
        inChild();
        _exit(127);
    }
    if (input) {
        close(pair[1]);
        m_input = pair[0];
    }
    if (m_pid < 0) {
        ADD_FAILURE() << "cannot start " << m_name << ": " << std::strerror(errno);
        m_ended = true;
        return;
    }
    m_pidFd = int(syscall(SYS_pidfd_open, m_pid, 0));
}

ChildProcess::~ChildProcess()
{
    Kill();
    CloseInput();
    for (int fd : {m_pidFd, m_outFile, m_errFile})
        if (fd >= 0)
            close(fd);
}

bool ChildProcess::Reap(std::chrono::milliseconds wait)
{
    if (m_ended)
        return true;
    if (wait.count() > 0) {
        // A pidfd turns readable when the process ends, so poll returns at once then. Where none
        // could be had, short sleeps stand in and the caller's loop does the waiting.
        if (m_pidFd >= 0) {
            pollfd ended{m_pidFd, POLLIN, 0};
            poll(&ended, 1, int(wait.count()));
        } else {
            std::this_thread::sleep_for(std::min(wait, std::chrono::milliseconds(2)));
        }
    }
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid)
        return false;
    m_ended = true;
    // An exit with 3 gives 3; an end by SIGTERM, signal 15, gives 143.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::Running()
{
    return !Reap(std::chrono::milliseconds(0));
}

void ChildProcess::Kill()
{
    if (m_ended || m_pid <= 0)
        return;
    kill(m_pid, SIGKILL);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_ended = true;
    m_exitCode = 128 + SIGKILL;
}

void ChildProcess::Signal(int signal)
{
    // Until it is reaped its id cannot name another process.
    if (!m_ended && m_pid > 0)
        kill(m_pid, signal);
}

bool ChildProcess::PastDeadline()
{
    if (m_ended || std::chrono::steady_clock::now() < m_deadline)
        return false;
    // Killed before its output is quoted, so the message holds all it wrote. The flag keeps Line
    // from reporting a second failure.
    Kill();
    m_killedAtDeadline = true;
    ADD_FAILURE() << "In " << RunningCase() << ", " << m_name << " was still running " << m_allowed.count()
                  << " s after its start and was killed.\nIts standard output:\n"
                  << Quote(Out()) << "\nIts standard error:\n"
                  << Quote(Err());
    return true;
}

ProcessResult ChildProcess::Wait()
{
    while (!Reap(std::chrono::milliseconds(1000)) && !PastDeadline()) {
    }
    return {m_exitCode, Out(), Err()};
}

bool ChildProcess::WaitUntil(const std::function<bool()>& done, const std::function<void()>& each)
{
    while (!done()) {
        // done is asked once more after the end, since the last output may have come between the
        // check above and the exit.
        if (!Running())
            return done();
        if (PastDeadline())
            return false;
        if (each)
            each();
        Reap(std::chrono::milliseconds(2));
    }
    return true;
}

bool ChildProcess::TryLine(std::string* line)
{
    const std::string& out = Out();
    // With "ab\ncd" in the output the first call gives "ab" and moves m_lineStart to 3; "cd" waits
    // for its newline.
    const size_t end = out.find('\n', m_lineStart);
    if (end == std::string::npos)
        return false;
    *line = out.substr(m_lineStart, end - m_lineStart);
    m_lineStart = end + 1;
    return true;
}

std::string ChildProcess::Line(const std::function<void()>& each)
{
    std::string line;
    if (WaitUntil([&] { return TryLine(&line); }, each))
        return line;
    if (!m_killedAtDeadline)
        ADD_FAILURE() << "In " << RunningCase() << ", " << m_name << " ended (exit code " << m_exitCode
                      << ") without another line.\nIts standard output:\n"
                      << Quote(Out()) << "\nIts standard error:\n"
                      << Quote(Err());
    return "";
}

bool ChildProcess::Write(const std::string& bytes)
{
    size_t at = 0;
    while (m_input >= 0 && at < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error result, where SIGPIPE would by default end the test program.
        const ssize_t n = send(m_input, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        at += size_t(n);
    }
    return at == bytes.size();
}

void ChildProcess::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    // Marks it closed, so a later call does not close a descriptor number that may by then belong
    // to something else.
    m_input = -1;
}

const std::string& ChildProcess::Out()
{
    if (m_outFile >= 0)
        ReadOn(m_outFile, m_out);
    return m_out;
}

const std::string& ChildProcess::Err()
{
    if (m_errFile >= 0)
        ReadOn(m_errFile, m_err);
    return m_err;
}
