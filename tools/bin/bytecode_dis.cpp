// bytecode_dis FILE.win: lists every code entry of a game data file as assembler text.
// bytecode_dis --raw FILE: disassembles a file of bare bytecode.
#include "Disassembler.h"
#include "GameDataListing.h"
#include "Program.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

int main(int argc, char** argv)
{
    bool raw = argc == 3 && std::strcmp(argv[1], "--raw") == 0;
    if (argc != 2 && !raw) {
        std::fprintf(stderr, "usage: bytecode_dis FILE.win | bytecode_dis --raw FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "bytecode_dis: cannot read %s\n", path);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        std::string text = raw ? tools::Disassemble(bytes.data(), bytes.size()) : tools::ListGameData(bytes);
        std::fputs(text.c_str(), stdout);
    } catch (const tools::ToolError& error) {
        std::fprintf(stderr, "bytecode_dis: %s\n", error.what());
        return 1;
    }
    return 0;
}
