#pragma once
#include <string>
#include <vector>

// Result of running a program to its end.
struct ProcessResult
{
    int exitCode = -1;
    std::string out; // standard output
    std::string err; // standard error
};

// While one lives, a program RunProcess starts on this thread that has not ended after the given
// seconds is killed (SIGKILL: a runner busy in a loop hears no other signal), and its exit code is
// 128 + SIGKILL. A case whose fault would hang the program then fails instead; the limit is meant
// to be generous, never a measure of speed.
class ProcessTimeLimit
{
public:
    explicit ProcessTimeLimit(int seconds);
    ~ProcessTimeLimit();
    ProcessTimeLimit(const ProcessTimeLimit&) = delete;
    ProcessTimeLimit& operator=(const ProcessTimeLimit&) = delete;

private:
    int m_previous;
};

// Runs a program with an argument vector (never through a shell) in the given folder, with the
// headless video and audio drivers, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir = {});

// Runs the real runner executable.
ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& workingDir = {});
