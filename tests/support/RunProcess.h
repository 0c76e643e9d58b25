#pragma once
// Running a program to its end, within its deadline (support/Child_Process.h).
#include "support/Child_Process.h"

#include <string>
#include <vector>

// Runs a program with an argument vector (never through a shell) in the given folder, with the
// headless video and audio drivers, and waits for it.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir = {});

// Runs the real runner executable.
ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& workingDir = {});
