/*
 * Rebuilds one command line from an argument array: double quotes are stripped first, then each
 * argument is wrapped where needed and joined by single spaces.
 */
#include "shell/CommandLine.h"

std::string BuildCommandLineFromArgv(int argc, const char* const* argv)
{
    std::string commandLine;
    for (int i = 0; i < argc; ++i)
    {
        std::string argument;
        for (const char* p = argv[i] != nullptr ? argv[i] : ""; *p != '\0'; ++p)
        {
            if (*p != '"')
                argument += *p;
        }
        // Tested after the stripping, so an argument of nothing but double quotes also becomes "".
        bool quoted = argument.empty();
        for (char c : argument)
            quoted = quoted || IsCommandLineSeparator(static_cast<unsigned char>(c));

        if (i > 0)
            commandLine += ' ';
        if (quoted)
            commandLine += '"';
        commandLine += argument;
        if (quoted)
            commandLine += '"';
    }
    return commandLine;
}
