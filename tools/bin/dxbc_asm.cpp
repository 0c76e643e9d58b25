// dxbc_asm SOURCE.txt OUTPUT.dxbc: writes the shader container a test shader's text gives.
#include "Dxbc.h"
#include "Program.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// Reads the whole source text, assembles it in memory and writes the resulting bytes. Failures to
// open or write are thrown as ToolError too, so one handler prints them all and returns 1, while a
// wrong argument count returns 2.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: dxbc_asm SOURCE.txt OUTPUT.dxbc\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1]);
        if (!in)
            throw tools::ToolError(std::string("cannot read ") + argv[1]);
        std::stringstream text;
        text << in.rdbuf();
        const std::vector<uint8_t> bytes = tools::AssembleDxbc(text.str(), argv[1]);
        // Opened only after assembly has succeeded, so a faulty source leaves an existing output
        // as it was.
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            throw tools::ToolError(std::string("cannot write ") + argv[2]);
    } catch (const tools::ToolError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
