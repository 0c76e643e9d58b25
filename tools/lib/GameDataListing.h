#pragma once
// Lists the code of a built game data file as assembler text, with function, variable and text
// names recovered from the FUNC and VARI chains and the string table (for test failure messages
// and for looking into a file by hand).
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Raises ToolError when the file is not a container this builder's layout can read.
std::string ListGameData(const std::vector<uint8_t>& file);

} // namespace tools
