#pragma once
// A process a test starts: a program, or a forked copy of the test that runs a function. It has a
// deadline from its start (support/Deadline.h): a wait for it past the deadline kills it and fails
// the running case, naming the case and the process and quoting what the process wrote. What it
// writes to its standard output and error goes into unnamed files rather than pipes, so that a
// process it starts and leaves behind (a dialog program, say) cannot hold a read up.
#include "support/Deadline.h"

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// What a process wrote, and how it ended: its exit code, or 128 + the signal that ended it.
struct ProcessResult
{
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

class ChildProcess
{
public:
    // Runs a program with an argument vector (never through a shell), with the headless video and
    // audio drivers, in workingDir when one is given. With input, its standard input is a stream
    // the test writes (Write) and closes (CloseInput); a peer reads its closing as "no longer
    // wanted". Without, it shares the test's.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& workingDir = {},
                 bool input = false);
    // A forked copy of the test that runs body, then ends with code 0 unless body ended it. name
    // is how a failure names it.
    ChildProcess(const std::string& name, const std::function<void()>& body);
    // One that still runs is killed: the test no longer wants it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Running();
    // Waits for its end.
    ProcessResult Wait();
    // Checks done every few milliseconds, running each (when given) before every check after the
    // first, while it runs; answers done.
    bool WaitUntil(const std::function<bool()>& done, const std::function<void()>& each = {});
    // Its next whole line of standard output, once one has come.
    bool TryLine(std::string* line);
    // Waits for its next line, running each meanwhile; empty, and the case fails, when it ended
    // without one.
    std::string Line(const std::function<void()>& each = {});
    // Ends it now, as the test means to.
    void Kill();
    // Sends it a signal, as a user or the system would; nothing once it has ended.
    void Signal(int signal);

    bool Write(const std::string& bytes);
    void CloseInput();

    const std::string& Out();
    const std::string& Err();

private:
    // Waits up to the time given for it to end; answers whether it has.
    bool Reap(std::chrono::milliseconds wait);
    // Kills it and fails the case, once its deadline has passed.
    bool PastDeadline();
    void Start(const std::function<void()>& inChild, bool input);

    std::string m_name;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::seconds m_allowed;
    pid_t m_pid = -1;
    int m_pidFd = -1;
    int m_input = -1;
    int m_outFile = -1, m_errFile = -1;
    bool m_ended = false;
    bool m_killedAtDeadline = false;
    int m_exitCode = -1;
    std::string m_out, m_err;
    size_t m_lineStart = 0;
};
