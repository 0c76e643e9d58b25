// bytecode_asm SOURCE.asm [-o OUTPUT.win]: assembles a text, prints the listing with byte offsets
// and, with -o, writes a game data file holding the program under a default header.
#include "Disassembler.h"
#include "GameDataBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

int main(int argc, char** argv)
{
    const char* source = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc)
            output = argv[++i];
        else if (!source)
            source = argv[i];
        else
            source = nullptr, i = argc;
    }
    if (!source) {
        std::fprintf(stderr, "usage: bytecode_asm SOURCE.asm [-o OUTPUT.win]\n");
        return 2;
    }
    std::ifstream file(source, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "bytecode_asm: cannot read %s\n", source);
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    try {
        tools::GameDataBuilder builder;
        builder.AddAssembly(text.str(), source);
        for (const tools::CodeBlock& block : builder.GetProgram().blocks)
            std::fputs(tools::DisassembleBlock(block, true).c_str(), stdout);
        if (output)
            builder.WriteFile(output);
    } catch (const tools::ToolError& error) {
        std::fprintf(stderr, "bytecode_asm: %s\n", error.what());
        return 1;
    }
    return 0;
}
