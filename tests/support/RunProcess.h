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

// Runs a program with an argument vector (never through a shell) in the given folder, with the
// headless video and audio drivers, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir = {});

// Runs the real runner executable.
ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& workingDir = {});
