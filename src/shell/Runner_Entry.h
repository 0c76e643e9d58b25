#pragma once

// Process entry of the runner: the restart loop around one run of a game. Returns the exit code.
int Runner_Main(int argc, char** argv);
