/*
 * Runs a temporary ChildProcess and waits for it in one expression; RunRunner only fills in the
 * runner's path.
 */
#include "support/RunProcess.h"
#include "support/Test_Paths.h"

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& workingDir)
{
    return ChildProcess(program, args, workingDir).Wait();
}

ProcessResult RunRunner(const std::vector<std::string>& args, const std::string& workingDir)
{
    return RunProcess(RunnerExePath(), args, workingDir);
}
