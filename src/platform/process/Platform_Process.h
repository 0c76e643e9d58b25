#pragma once
// Child programs (the desktop's URL opener, the dialog program), started from an argument vector
// and never through a shell, so no argument is split, expanded or read as shell syntax.
#include <string>
#include <vector>

#include <sys/types.h>

struct PlatformChild
{
    pid_t pid = -1;
    int outFd = -1;     // the read end of the child's standard output, when captured
    std::string output; // what the child has written so far
    bool ended = false;
    int exitCode = -1;  // the exit status once ended; -1 when a signal ended it
};

// The program's path on PATH (a name with a '/' is taken as a path); empty when there is none
// that may be run.
std::string PlatformProcess_Find(const char* program);

// Starts the program at path with argv (argv[0] first). With capture, the child's standard output
// is collected; its standard input is always the null device. False when it cannot start.
bool PlatformProcess_Start(const std::string& path, const std::vector<std::string>& argv, bool capture,
                           PlatformChild* child);
// Reads the output that is ready and reaps the child once it has ended; true when it has ended.
// Never blocks.
bool PlatformProcess_Poll(PlatformChild* child);
// Blocks until the child ends; its exit code.
int PlatformProcess_Wait(PlatformChild* child);
// Leaves the child running; it is reaped in the background when it ends.
void PlatformProcess_Detach(PlatformChild* child);
// Ends the child and reaps it.
void PlatformProcess_Kill(PlatformChild* child);
