#include "shell/Runner_Entry.h"

int Runner_Main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    return 0;
}
