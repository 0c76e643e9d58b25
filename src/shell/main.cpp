// The executable is a thin entry; the engine lives in the runner_engine library.
#include "shell/Runner_Entry.h"

int main(int argc, char** argv)
{
    return Runner_Main(argc, argv);
}
