// A process a test starts that outlives its deadline is killed, and the case fails naming itself
// and the process and quoting what the process wrote, instead of holding the test program up.
#include "support/RunProcess.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>

TEST(ProcessDeadline, AProcessPastItsDeadlineIsKilledAndTheCaseFailsNamingItAndQuotingItsOutput)
{
    const ScopedDeadline deadline(std::chrono::seconds(1));
    ProcessResult result;
    EXPECT_NONFATAL_FAILURE(result = RunProcess("/bin/sh", {"-c", "echo started; exec sleep 600"}),
                            "In ProcessDeadline.AProcessPastItsDeadlineIsKilledAndTheCaseFailsNamingItAndQuotingItsOutput, "
                            "/bin/sh -c echo started; exec sleep 600 was still running 1 s after its start and was "
                            "killed.\nIts standard output:\nstarted\n");
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
}
