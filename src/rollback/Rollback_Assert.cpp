#include "rollback/Rollback_Log.h"

#include "core/Console.h"
#include "platform/window/Platform_MessageBox.h"

#include <cstdlib>
#include <unistd.h>

void RollbackAssertFailed(const char* condition, const char* file, int line)
{
    char text[1024];
    FormatTextSafe(text, sizeof text, "Assertion: %s @ %s:%d (pid:%d)", condition, file, line,
                   static_cast<int>(getpid()));
    RollbackLog("%s\n\n\n\n", text);
    // The process is about to end: the text goes to the error stream whether or not a box shows.
    g_pErrorConsole->Printf("%s\n", text);
    static const char* const buttons[] = {"OK"};
    const PlatformMessageBox box{"Rollback Assertion Failed", text, buttons, 1, 0, -1, true};
    PlatformMessageBox_Show(box);
    std::exit(1);
}
